#pragma once
// The one application object: the record, the console, and the work variables that are never
// saved.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "console/console.h"
#include "game_state.h"

namespace game {

// States of the program. Every operation that hands over returns the next one to the driver
// loop, so an endless game keeps a flat stack.
enum class Step {
  start,           // record the screen facts, then menu_start
  menu_start,      // clear the screen, bar on the first line
  menu,            // draw the main menu and take a key
  new_game,
  setup_level,
  refresh_totals,
  play,            // the play loop's head
  end_round,
  ask_continue,
  game_over,
  write_points,
  save_game,       // F2
  load_from_menu,  // "LOAD  GAME "
  load_from_play,  // F3
  loaded,          // a game was read: draw it and go on playing
  options,
  best_results,
  quit,
};

struct App {
  App(console::Console& c, std::filesystem::path files_dir) : con(c), dir(std::move(files_dir)) {
    menu_attrs.fill(console::kPlainAttr);
  }

  console::Console& con;
  std::filesystem::path dir;  // where saved games and score tables live
  GameState gs;

  // Menu state, shared by the main menu and the options menu.
  std::array<Byte, 256> menu_attrs{};
  std::int8_t menu_choice = 0;

  Byte clock_hours = 0;  // whole hours of the game clock; not part of the record
};

// The main menu and the options menu work alike: four lines, one bar that Up and Down move
// and that stops at both ends.
template <std::size_t N>
void draw_menu(App& app, const std::array<std::string_view, N>& lines, int top, int left) {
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

}  // namespace game
