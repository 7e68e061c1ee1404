#pragma once
// The options menu and the editors of LIMIT, LOW BORDER, VERTICAL and HORIZONTAL.
#include "app/app.h"

namespace settings {

sumgrid::Step options_menu(sumgrid::App& app);  // ends on Esc; the main menu then starts afresh

void edit_limit(sumgrid::App& app);
void edit_low_border(sumgrid::App& app);
void edit_vertical(sumgrid::App& app);
void edit_horizontal(sumgrid::App& app);

}  // namespace settings
