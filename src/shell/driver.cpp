/*
 * Each step's function does its part on the shared App and returns the step that follows, so the
 * program runs as a state machine until Step::quit. The loop copies the game's record before a
 * step of a running game, so that a quit request thrown inside it can still hand over a whole
 * record. A kept game enters the same machine at Step::loaded.
 */
#include "driver.h"

#include "files/files.h"
#include "files/save_file.h"
#include "game/game.h"
#include "main_menu.h"
#include "settings/options.h"

namespace shell {

using sumgrid::Step;

Step run(sumgrid::App& app, Step step) {
  switch (step) {
    case Step::start: return startup(app);
    case Step::menu_start: return menu_start(app);
    case Step::menu: return main_menu(app);
    case Step::new_game: return game::new_game(app);
    case Step::setup_level: return game::setup_level(app);
    case Step::refresh_totals: return game::refresh_totals(app);
    case Step::play: return game::play_loop(app);
    case Step::end_round: return game::end_round(app);
    case Step::ask_continue: return game::ask_continue(app);
    case Step::game_over: return game::game_over(app);
    case Step::write_points: return files::write_points(app);
    case Step::save_game: return files::save_game(app);
    case Step::load_from_menu: return files::load_game(app, Step::menu);
    case Step::load_from_play: return files::load_game(app, Step::play);
    case Step::loaded:
      game::draw_board(app);
      return Step::refresh_totals;
    case Step::options: return settings::options_menu(app);
    case Step::best_results:
      files::show_scores(app);
      return Step::menu;
    case Step::quit: return Step::quit;
  }
  // With no default above, compilers can warn of an unhandled step; a value outside the
  // enumeration ends the program.
  return Step::quit;
}

bool game_running_at(Step step, bool was_running) {
  switch (step) {
    case Step::new_game:
    case Step::loaded:
      return true;
    case Step::start:
    case Step::menu_start:
    case Step::menu:
    case Step::write_points:  // the game is over; only its result is left to write
    case Step::quit:
      return false;
    default:
      // Steps reached both ways keep the earlier answer: options opened from the menu stays false.
      return was_running;
  }
}

Step drive(sumgrid::App& app, Step from, const KeepGame& keep, const StopAt& stop) {
  bool running = false;
  game::GameState at_step{};
  Step s = from;
  // An empty `stop` must not be called: std::function would throw.
  while (s != Step::quit && !(stop && stop(s))) {
    running = game_running_at(s, running);
    // A step may be left half done (a round counted before its growth question, a guess half
    // typed); the record from before it is one the game can go on from.
    if (running) at_step = app.gs;
    try {
      s = run(app, s);
    } catch (const console::QuitRequested&) {
      if (running && keep) {
        // A step begun at 3:10 and cut off at 5:42 is kept as it began, but with 5:42 on the
        // clock.
        at_step.elapsed_minutes = app.gs.elapsed_minutes;
        at_step.elapsed_seconds = app.gs.elapsed_seconds;
        at_step.last_minutes = app.gs.last_minutes;
        keep(at_step);
      }
      throw;
    }
  }
  return s;
}

Step start_resumed(sumgrid::App& app, const game::GameState& loaded) {
  // The steps these two calls return are dropped. A quit request here is outside drive, so no
  // `keep` is called.
  startup(app);
  menu_start(app);
  files::install_game(app, loaded);
  return Step::loaded;
}

}  // namespace shell
