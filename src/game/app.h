#pragma once
// The one application object: the record, the console, and the work variables that are never
// saved.
#include <array>
#include <cstdint>
#include <filesystem>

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
  App(console::Console& console, std::filesystem::path files_dir)
      : con(console), dir(std::move(files_dir)) {
    menu_attrs.fill(console::kPlainAttr);
  }

  console::Console& con;
  std::filesystem::path dir;  // where saved games and score tables live
  GameState gs;

  // Menu state, shared by the main menu and the options menu.
  std::array<Byte, 256> menu_attrs{};
  std::int8_t menu_choice = 0;

  Byte clock_hours = 0;  // whole hours of the game clock; not part of the record

  // Cell cursor presses still to come from a click on the board: Right presses when above 0,
  // Left presses when below. The play loop takes one per pass, as if they had been typed.
  int cursor_presses = 0;
};

}  // namespace game
