#pragma once
// The options menu and the editors of LIMIT, LOW BORDER, VERTICAL and HORIZONTAL.
#include "game/app.h"

namespace settings {

game::Step options_menu(game::App& app);  // ends on Esc; the main menu then starts afresh

void edit_limit(game::App& app);
void edit_low_border(game::App& app);
void edit_vertical(game::App& app);
void edit_horizontal(game::App& app);

}  // namespace settings
