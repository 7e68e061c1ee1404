#include "driver.h"

#include "files/files.h"
#include "game/game.h"
#include "main_menu.h"
#include "settings/options.h"

namespace shell {

using game::Step;

Step run(game::App& app, Step step) {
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
  return Step::quit;
}

void drive(game::App& app, Step from) {
  for (Step s = from; s != Step::quit; s = run(app, s)) {
  }
}

}  // namespace shell
