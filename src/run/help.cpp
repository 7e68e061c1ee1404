#include "help.h"

#include <algorithm>
#include <string_view>
#include <variant>

namespace run {

namespace {

constexpr int kFirstLine = 2;
constexpr int kLastLine = 22;
constexpr std::string_view kBack = "ANY KEY GOES BACK";

// The page of a wait no screen named (a message that waits for any key).
const sumgrid::HelpPage kNoPage = {
    "HELP", {"This message waits for any key.", "", "F5 on any screen shows the keys of that screen."}};

}  // namespace

void draw_help(console::Console& con, const sumgrid::HelpPage& page) {
  con.clear_area(0, 0, 25, 80);
  con.set_cursor(0, 0);
  con.write_attr_text(page.title.substr(0, console::kCols - 1), con.facts.bar());
  int row = kFirstLine;
  for (const auto& line : page.lines) {
    if (row > kLastLine) break;
    con.set_cursor(row++, 0);
    // As bytes of the code page, whatever they are; the last column is left, where writing scrolls.
    con.write_glyphs(std::string_view(line).substr(0, console::kCols - 1));
  }
  con.set_cursor(24, 0);
  con.write_attr_text(kBack, con.facts.bar());
  con.set_cursor(0, static_cast<int>(std::min<std::size_t>(page.title.size(), console::kCols - 1)));
}

void HelpKeys::show_help() {
  auto& screen = app_->con.screen;
  const console::Screen before = screen;
  draw_help(app_->con, view_ ? view_->help_page(*app_, line_) : kNoPage);
  // The key that closes the page is its own, scan code and all.
  for (;;) {
    const console::Input in = inner_.read_input();
    const auto* b = std::get_if<console::Byte>(&in);
    if (b && *b == console::key::extended) inner_.read();
    if (b || std::get<console::Mouse>(in).kind == console::Mouse::Kind::click) break;
  }
  screen = before;
}

console::Input HelpKeys::took(console::Input in) {
  if (!app_) return in;
  const auto* b = std::get_if<console::Byte>(&in);
  // The page opens as the game asks for F5's scan code, with the screen as it was at the 0, so
  // the keys and the clock are read in the order they are without the help.
  if (b && *b == console::key::f5 && after_zero_) show_help();
  after_zero_ = b && *b == console::key::extended;
  return in;
}

void HelpKeys::note_view() {
  // A wait that names no view (a field, a message) is part of the screen whose view came last.
  if (app_ && app_->waiting.view) {
    view_ = app_->waiting.view;
    line_ = app_->waiting.line;
  }
}

std::optional<console::Input> HelpKeys::poll_input(int wait_ms) {
  note_view();
  auto in = inner_.poll_input(wait_ms);
  if (!in) return in;
  return took(*in);
}

console::Input HelpKeys::read_input() {
  note_view();
  return took(inner_.read_input());
}

}  // namespace run
