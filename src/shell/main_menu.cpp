#include "main_menu.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace shell {

using game::App;
using game::Step;
namespace key = console::key;

namespace {

constexpr std::array<std::string_view, 4> kLines = {"BEGIN ", "OPTIN", "LOAD  GAME ", "BEST RESUL"};
constexpr std::array<Step, 4> kStarts = {Step::new_game, Step::options, Step::load_from_menu,
                                         Step::best_results};

void highlight(App& app) {
  std::fill(app.menu_attrs.begin(), app.menu_attrs.begin() + 16, console::kPlainAttr);
  app.menu_attrs[static_cast<std::size_t>(app.menu_choice)] = app.con.facts.bar();
}

}  // namespace

Step startup(App& app) {
  app.con.record_startup_facts();
  return Step::menu_start;
}

Step menu_start(App& app) {
  app.con.clear_area(0, 0, 25, 80);
  app.menu_attrs.fill(console::kPlainAttr);
  app.menu_choice = 0;
  app.menu_attrs[0] = app.con.facts.bar();
  return Step::menu;
}

Step main_menu(App& app) {
  auto& con = app.con;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    con.set_cursor(static_cast<int>(i), 0);
    con.write_attr_text(kLines[i], app.menu_attrs[i]);
    con.new_line();
  }
  con.set_cursor(4, 0);
  switch (con.read_key()) {
    case key::enter:
      // Whatever starts here comes back to Step::menu, which draws the lines again as they are.
      return kStarts[static_cast<std::size_t>(app.menu_choice)];
    case key::esc:
      return exit_program(app);
    case key::extended: {
      console::Byte scan = con.read_key();
      if (scan == key::down) ++app.menu_choice;
      if (scan == key::up) --app.menu_choice;
      break;
    }
    default:
      break;
  }
  app.menu_choice = std::clamp<std::int8_t>(app.menu_choice, 0, 3);
  highlight(app);
  return Step::menu;
}

Step exit_program(App& app) {
  auto& con = app.con;
  for (int row = 0; row < 4; ++row) {
    con.set_cursor(row, 0);
    con.fill_cells(' ', con.facts.normal_attr, 15);
  }
  con.set_video_mode(con.facts.saved_video_mode);
  return Step::quit;
}

}  // namespace shell
