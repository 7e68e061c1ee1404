#pragma once
// Start-up, the main menu and the end of the program.
#include "app/app.h"
#include "console/menu.h"

namespace run {

inline constexpr console::MenuLines<4> kMainMenuLines = {"BEGIN ", "OPTIN", "LOAD  GAME ", "BEST RESUL"};

// What the main menu says of itself.
const sumgrid::TextView& main_menu_view();

sumgrid::Step startup(sumgrid::App& app);
sumgrid::Step menu_start(sumgrid::App& app);
sumgrid::Step main_menu(sumgrid::App& app);     // draws the lines, takes one key
sumgrid::Step exit_program(sumgrid::App& app);  // blanks the menu, restores the video mode

}  // namespace run
