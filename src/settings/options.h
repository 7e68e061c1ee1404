#pragma once
// The options menu and the editors of LIMIT, LOW BORDER, VERTICAL and HORIZONTAL.
#include <string_view>

#include "app/app.h"
#include "console/menu.h"

namespace settings {

inline constexpr console::MenuLines<4> kOptionLines = {"LIMIT", "LOW  BORDER  ", "VERTICAL", "HORIZONTAL"};

// What the options menu and its editors say of themselves.
const sumgrid::TextView& options_menu_view();
const sumgrid::TextView& option_editor_view();

sumgrid::Step options_menu(sumgrid::App& app);  // ends on Esc; the main menu then starts afresh

void edit_limit(sumgrid::App& app);
void edit_low_border(sumgrid::App& app);
void edit_vertical(sumgrid::App& app);
void edit_horizontal(sumgrid::App& app);

}  // namespace settings
