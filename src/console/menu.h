#pragma once
// The main menu and the options menu work alike: a column of lines, one bar that Up and Down
// move and that stops at both ends, Enter to choose the line under the bar.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "console.h"

namespace console {

template <std::size_t N>
using MenuLines = std::array<std::string_view, N>;

// The attribute of every line and the line under the bar.
struct MenuState {
  MenuState() { attrs.fill(kPlainAttr); }
  std::array<Attr, 256> attrs{};
  std::int8_t choice = 0;
};

template <std::size_t N>
void draw_menu(Console& con, const MenuState& menu, const MenuLines<N>& lines, int top, int left) {
  for (std::size_t i = 0; i < N; ++i) {
    con.set_cursor(top + static_cast<int>(i), left);
    con.write_attr_text(lines[i], menu.attrs[i]);
  }
}

// Puts the bar (drawn in `bar`) on line `choice` of a menu of `count` lines, stopping at both
// ends, and plain attributes on every other line.
inline void select_menu_line(MenuState& menu, Attr bar, int choice, int count) {
  menu.choice = static_cast<std::int8_t>(std::clamp(choice, 0, std::clamp(count, 1, 128) - 1));
  menu.attrs.fill(kPlainAttr);
  menu.attrs[static_cast<std::size_t>(menu.choice)] = bar;
}

template <std::size_t N>
void select_menu_line(Console& con, MenuState& menu, const MenuLines<N>&, int choice) {
  select_menu_line(menu, con.facts.bar(), choice, static_cast<int>(N));
}

// What one input did to a menu.
enum class MenuInput {
  redraw,  // the bar may have moved; nothing else happened
  choose,  // Enter, or a click on the line under the bar
  leave,   // Esc
};

// Reads one key or mouse event for a menu drawn by draw_menu at (top, left). Up and Down move
// the bar; a click on a line's text puts the bar there, or chooses the line when the bar is on
// it already.
// `taken`, when given, gets the input as it came (the first byte of an extended key).
template <std::size_t N>
MenuInput read_menu_input(Console& con, MenuState& menu, const MenuLines<N>& lines, int top, int left,
                          Input* taken = nullptr) {
  Input in = con.read_input();
  if (taken) *taken = in;
  if (const auto* m = std::get_if<Mouse>(&in)) {
    const int line = m->row - top;
    if (m->kind != Mouse::Kind::click || line < 0 || line >= static_cast<int>(N) ||
        m->col < left || m->col >= left + static_cast<int>(lines[static_cast<std::size_t>(line)].size()))
      return MenuInput::redraw;
    if (line == menu.choice) return MenuInput::choose;
    select_menu_line(con, menu, lines, line);
    return MenuInput::redraw;
  }
  switch (std::get<Byte>(in)) {
    case key::enter: return MenuInput::choose;
    case key::esc: return MenuInput::leave;
    case key::extended: {
      const Byte scan = con.read_key();
      const int step = scan == key::down ? 1 : scan == key::up ? -1 : 0;
      select_menu_line(con, menu, lines, menu.choice + step);
      return MenuInput::redraw;
    }
    default: return MenuInput::redraw;  // any other key only redraws the menu
  }
}

}  // namespace console
