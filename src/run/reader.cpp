#include "reader.h"

#include <utility>

#include "app/bottom_row.h"

namespace run {

sumgrid::Moment moment_of(const sumgrid::App& app) { return {app.waiting, app.game.gs, app.menu.choice}; }

std::string describe(const sumgrid::Waits& waits, const sumgrid::Moment& now, const sumgrid::App& app) {
  return now.at.view ? now.at.view->reading_line(waits, now, app) : std::string();
}

void ReaderKeys::before_wait() {
  auto& screen = app_->con.screen;
  now_ = moment_of(*app_);
  std::string line = describe(waits_, *now_, *app_);
  if (!line.empty()) sumgrid::show_reading_line(screen, line);
  game_row_ = screen.row;
  game_col_ = screen.col;
  const auto& at = app_->waiting;
  if (console::Screen::inside(at.row, at.col)) {
    screen.row = at.row;
    screen.col = at.col;
  }
}

void ReaderKeys::after_wait(const console::Input* got) {
  auto& screen = app_->con.screen;
  screen.row = game_row_;
  screen.col = game_col_;
  if (!got) return;
  waits_.took_key(*now_);
  // An extended key's scan code is read at the same place as its 0.
  const auto* b = std::get_if<console::Byte>(got);
  if (!b || *b != console::key::extended) app_->waiting = {};
}

namespace {
const console::Input* got(const console::Input& in) { return &in; }
const console::Input* got(const std::optional<console::Input>& in) { return in ? &*in : nullptr; }
}  // namespace

template <class Wait>
auto ReaderKeys::around_wait(Wait wait) -> decltype(wait()) {
  if (!app_) return wait();
  before_wait();
  std::optional<decltype(wait())> in;
  try {
    in = wait();
  } catch (...) {
    after_wait(nullptr);
    throw;
  }
  after_wait(got(*in));
  return std::move(*in);
}

std::optional<console::Input> ReaderKeys::poll_input(int wait_ms) {
  return around_wait([&] { return inner_.poll_input(wait_ms); });
}

console::Input ReaderKeys::read_input() {
  return around_wait([&] { return inner_.read_input(); });
}

}  // namespace run
