#include "reader.h"

#include <utility>

#include "app/bottom_row.h"
#include "game/game.h"

namespace run {

bool is_review_key(console::Byte scan) {
  namespace key = console::key;
  return scan >= key::f6 && scan <= key::f9;
}

sumgrid::Moment moment_of(const sumgrid::App& app) { return {app.waiting, app.game.gs, app.menu.choice}; }

std::string describe(const sumgrid::Waits& waits, const sumgrid::Moment& now, const sumgrid::App& app) {
  return now.at.view ? now.at.view->reading_line(waits, now, app) : std::string();
}

void ReaderKeys::before_wait() {
  auto& screen = app_->con.screen;
  now_ = moment_of(*app_);
  // Between an extended key's 0 and its scan code the key is not yet whole: nothing to say.
  std::string line = extended_ ? std::string() : describe(waits_, *now_, *app_);
  // A review key's answer, at the same view: the game gave the key no meaning.
  if (review_ && now_->at.view == review_->second) {
    if (std::string review = now_->at.view->review_line(review_->first, *now_, *app_); !review.empty())
      line = std::move(review);
  }
  review_.reset();
  if (auto& note = app_->reading_note; !note.text.empty()) {
    if (note.with_board)
      line = note.text + ": " + game::board_words(now_->gs, *app_);
    else
      line = line.empty() ? note.text : note.text + "; " + line;
    note = {};
  }
  if (bell_ && line.starts_with("right, ")) screen.bells += 1;
  if (bell_ && line.starts_with("wrong, ")) screen.bells += 2;
  if (!line.empty() && on_line_) on_line_(line);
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
  // An extended key's scan code is read at the same place as its 0; a field keeps its place.
  const auto* b = std::get_if<console::Byte>(got);
  if (b && *b == console::key::extended) {
    extended_ = true;
    return;
  }
  // A review key: the game gives it no meaning, the next wait says what it asked.
  if (b && extended_ && now_->at.view && is_review_key(*b)) review_ = {*b, now_->at.view};
  extended_ = false;
  if (!app_->waiting.field) app_->waiting = {};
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
