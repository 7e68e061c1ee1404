#include "main_menu.h"

#include <array>
#include <string_view>

#include "game/menu.h"

namespace shell {

using game::App;
using game::Step;

namespace {

constexpr game::MenuLines<4> kLines = {"BEGIN ", "OPTIN", "LOAD  GAME ", "BEST RESUL"};
constexpr std::array<Step, 4> kStarts = {Step::new_game, Step::options, Step::load_from_menu,
                                         Step::best_results};

}  // namespace

Step startup(App& app) {
  app.con.record_startup_facts();
  return Step::menu_start;
}

Step menu_start(App& app) {
  app.con.clear_area(0, 0, 25, 80);
  game::select_menu_line(app, 0);
  return Step::menu;
}

Step main_menu(App& app) {
  auto& con = app.con;
  game::draw_menu(app, kLines, 0, 0);
  con.set_cursor(4, 0);
  switch (game::read_menu_input(app, kLines, 0, 0)) {
    case game::MenuInput::choose:
      // Whatever starts here comes back to Step::menu, which draws the lines again as they are.
      return kStarts[static_cast<std::size_t>(app.menu_choice)];
    case game::MenuInput::leave:
      return exit_program(app);
    case game::MenuInput::redraw:
      break;
  }
  return Step::menu;
}

Step exit_program(App& app) {
  auto& con = app.con;
  for (int row = 0; row < 4; ++row) con.blank_at(row, 0, 15);
  con.set_video_mode(con.facts.saved_video_mode);
  return Step::quit;
}

}  // namespace shell
