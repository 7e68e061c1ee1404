#pragma once
// Saved games and high-score tables.
#include <string>

#include "app/app.h"
#include "storage/score_table.h"

namespace storage {

using sumgrid::App;
using sumgrid::Step;

Step save_game(App& app);                   // F2; back to the play loop's head
Step load_game(App& app, Step on_cancel);   // Step::loaded once a game was read
// What became of the result of the game that ended, and where it is shown.
enum class ResultFate { shared_table, own_table, seed_table, declined, not_recorded };
struct PointsWritten {
  ResultFate fate;
  Tables shown;      // the tables that hold the result (or would have), shown next
  std::string note;  // under each page when not empty
  Step next = Step::menu;
  // The game is over: its result is in a table, or the player chose to record none.
  bool settled() const { return fate != ResultFate::not_recorded; }
};

PointsWritten record_points(App& app);                          // the name, the result into its table
Step show_points(App& app, const PointsWritten& written);       // those tables; then the main menu
PointsWritten write_points(App& app);                           // both
void show_scores(App& app);                 // "BEST RESUL" and after a game

}  // namespace storage
