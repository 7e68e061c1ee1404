#pragma once
// A running game: level setup, the board, the play loop and its commands, the end of boards.
#include "app/app.h"

namespace game {

using sumgrid::App;
using sumgrid::Step;

Step new_game(App& app);        // "BEGIN "
Step setup_level(App& app);     // a fresh board; continues into refresh_totals
Step refresh_totals(App& app);  // line and open totals; continues into the play loop
Step play_loop(App& app);       // one pass: panel and clock, wait for a key, run its command
Step end_round(App& app);       // every cell found
Step ask_continue(App& app);    // Esc in the play loop
Step game_over(App& app);       // a payment the purse cannot make

// What the play loop and the questions at the end of a board say of themselves.
const sumgrid::TextView& play_view();
const sumgrid::TextView& question_view();
const sumgrid::TextView& guess_view();
// A board as the reading mode says it: "3 x 3, numbers 1 to 10; level 3, found 0; purse 22".
std::string board_words(const GameState& gs, const App& app);

void draw_board(App& app);
void draw_solution(App& app);

}  // namespace game
