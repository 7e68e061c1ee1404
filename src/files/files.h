#pragma once
// Saved games and high-score tables.
#include "app/app.h"

namespace files {

using sumgrid::App;
using sumgrid::Step;

Step save_game(App& app);                   // F2; back to the play loop's head
Step load_game(App& app, Step on_cancel);   // Step::loaded once a game was read
Step write_points(App& app);                // name, insert, table; then the main menu
void show_scores(App& app);                 // "BEST RESUL" and after a game

}  // namespace files
