#pragma once
// The main menu and the options menu work alike: four lines, one bar that Up and Down move
// and that stops at both ends, Enter to choose the line under the bar.
#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include "app.h"

namespace game {

template <std::size_t N>
using MenuLines = std::array<std::string_view, N>;

template <std::size_t N>
void draw_menu(App& app, const MenuLines<N>& lines, int top, int left) {
  for (std::size_t i = 0; i < N; ++i) {
    app.con.set_cursor(top + static_cast<int>(i), left);
    app.con.write_attr_text(lines[i], app.menu_attrs[i]);
  }
}

// Puts the bar on line `choice` and plain attributes on every other line.
inline void select_menu_line(App& app, int choice) {
  app.menu_choice = static_cast<std::int8_t>(std::clamp(choice, 0, 3));
  app.menu_attrs.fill(console::kPlainAttr);
  app.menu_attrs[static_cast<std::size_t>(app.menu_choice)] = app.con.facts.bar();
}

// After the 0 of an extended key: reads its scan code and moves the bar for Up and Down.
inline void move_menu_bar(App& app) {
  Byte scan = app.con.read_key();
  int step = scan == console::key::down ? 1 : scan == console::key::up ? -1 : 0;
  select_menu_line(app, app.menu_choice + step);
}

// What one input did to a menu.
enum class MenuInput {
  redraw,  // the bar may have moved; nothing else happened
  choose,  // Enter, or a click on the line under the bar
  leave,   // Esc
};

// Reads one key or mouse event for a menu drawn by draw_menu at (top, left). A click on a
// line's text puts the bar there, or chooses the line when the bar is on it already.
template <std::size_t N>
MenuInput read_menu_input(App& app, const MenuLines<N>& lines, int top, int left) {
  console::Input in = app.con.read_input();
  if (const auto* m = std::get_if<console::Mouse>(&in)) {
    const int line = m->row - top;
    if (m->kind != console::Mouse::Kind::click || line < 0 || line >= static_cast<int>(N) ||
        m->col < left || m->col >= left + static_cast<int>(lines[static_cast<std::size_t>(line)].size()))
      return MenuInput::redraw;
    if (line == app.menu_choice) return MenuInput::choose;
    select_menu_line(app, line);
    return MenuInput::redraw;
  }
  switch (std::get<Byte>(in)) {
    case console::key::enter: return MenuInput::choose;
    case console::key::esc: return MenuInput::leave;
    case console::key::extended: move_menu_bar(app); return MenuInput::redraw;
    default: return MenuInput::redraw;  // any other key only redraws the menu
  }
}

}  // namespace game
