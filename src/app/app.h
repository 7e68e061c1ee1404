#pragma once
// The program-wide types: the steps the driver loop hands between the layers, and the one
// application object they all work on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "console/console.h"
#include "console/field.h"
#include "console/menu.h"
#include "console/random.h"
#include "console/seed.h"
#include "file_tap.h"
#include "record/game_state.h"
#include "text_view.h"

namespace sumgrid {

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

// The game in play: the record, and the running values that go with it but are never saved.
struct GameInPlay {
  game::GameState gs;

  std::uint8_t clock_hours = 0;  // whole hours of the game clock; not part of the record

  bool seeded_game = false;  // the game was begun from the run's seed

  // Cell cursor presses still to come from a click on the board: Right presses when above 0,
  // Left presses when below. The play loop takes one per pass, as if they had been typed.
  int cursor_presses = 0;
};

// The run's random numbers: they live across games, for the whole run, and are never saved.
struct RandomSide {
  console::RandomState state;  // running values of the sites and the window of recent numbers

  // --seed and --daily: every game begun in this run is dealt from the seed; a game loaded
  // into it plays on from the clock. A daily run also starts each game from the first settings.
  std::optional<console::SeededRandom> seed;
  bool daily = false;
};

// Where the run's files are, and who watches them.
struct FilePlace {
  std::filesystem::path dir;  // where saved games and score tables live

  // The high-score tables of every user of the machine, where the build has them and no --dir
  // was given: read in `dir`, written by the setgid program `writer`. Empty when the tables
  // are the player's own, in `FilePlace::dir`.
  struct SharedScores {
    std::filesystem::path dir;
    std::filesystem::path writer;
  } shared_scores;

  FileTap* file_tap = nullptr;  // set while the run is recorded or replayed

  // The command that goes on with a game kept here, as the main menu names it.
  std::string resume_command = "sumgrid --resume";

  // Told when the comfort mode's list of kept games took one to play on here: its name among
  // the kept games and while it is played, so that the run lets it go or gives it back as it
  // does a game of --resume. Unset where the list is not offered (a recorded run).
  std::function<void(const std::filesystem::path& kept_as, const std::filesystem::path& taken_as)> took_kept = nullptr;
};

// Everything the run owns, by role; a function that needs one role takes only that.
struct App {
  App(console::Console& console, std::filesystem::path files_dir)
      : con(console), files{std::move(files_dir), {}, nullptr} {}

  console::Console& con;     // the screen, the keyboard and the clock
  GameInPlay game;
  RandomSide random;
  console::MenuState menu;   // shared by the main menu and the options menu
  std::string menu_notice;   // the main menu's line on kept games, as last found
  bool first_start_told = false;  // the main menu said once how to open the help
  FilePlace files;
  WaitingAt waiting;
  bool reading = false;      // --reader: row 24 is the reading mode's line, which says the rest
  bool comfort = false;      // --comfort: warnings and conveniences that change no rule, price or table

  console::FieldStyle field_style() const {
    return comfort ? console::FieldStyle::erasing : console::FieldStyle::original;
  }
  // What a step did that the state does not show (a save written, a game loaded), for the
  // reading mode to say first at the next wait; `with_board`: the board it is on, in place of
  // the line (a load). Set only while `reading`.
  struct ReadingNote {
    std::string text;
    bool with_board = false;
  } reading_note;

  // Where the random numbers of `site` take their hundredths from: the seed's stream while the
  // game in play was begun from it, else the clock.
  console::Clock& random_clock(console::DrawSite site) {
    return random.seed && game.seeded_game ? random.seed->clock(site) : con.clock;
  }
};

// While it lives, every wait of a field says itself by `view` (its `line`), with the field's
// own cursor: the reading mode can echo what is typed. Without the mode nothing reads it.
class FieldWait {
 public:
  FieldWait(App& app, const TextView& view, int line) : app_(app) { app.waiting = {&view, line, -1, -1, true}; }
  ~FieldWait() { app_.waiting = {}; }
  FieldWait(const FieldWait&) = delete;
  FieldWait& operator=(const FieldWait&) = delete;

 private:
  App& app_;
};

}  // namespace sumgrid
