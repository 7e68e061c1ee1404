#pragma once
// Start-up, the main menu and the end of the program.
#include "game/app.h"

namespace shell {

game::Step startup(game::App& app);
game::Step menu_start(game::App& app);
game::Step main_menu(game::App& app);     // draws the lines, takes one key
game::Step exit_program(game::App& app);  // blanks the menu, restores the video mode

}  // namespace shell
