#include "main_menu.h"

#include <array>
#include <string_view>

#include "console/menu.h"

namespace shell {

using sumgrid::App;
using sumgrid::Step;

namespace {

constexpr const auto& kLines = kMainMenuLines;
// Indexed by app.menu.choice, so the order must follow kMainMenuLines: choice 2 gives
// Step::load_from_menu.
constexpr std::array<Step, 4> kStarts = {Step::new_game, Step::options, Step::load_from_menu,
                                         Step::best_results};

}  // namespace

Step startup(App& app) {
  app.con.record_startup_facts();
  return Step::menu_start;
}

Step menu_start(App& app) {
  app.con.clear_area(0, 0, 25, 80);
  console::select_menu_line(app.con, app.menu, kLines, 0);
  return Step::menu;
}

Step main_menu(App& app) {
  auto& con = app.con;
  console::draw_menu(con, app.menu, kLines, 0, 0);
  con.set_cursor(4, 0);
  app.waiting = {sumgrid::WaitingAt::Place::main_menu, app.menu.choice, app.menu.choice, 0};
  switch (console::read_menu_input(con, app.menu, kLines, 0, 0)) {
    case console::MenuInput::choose:
      // Whatever starts here comes back to Step::menu, which draws the lines again as they are.
      return kStarts[static_cast<std::size_t>(app.menu.choice)];
    case console::MenuInput::leave:
      return exit_program(app);
    case console::MenuInput::redraw:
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
