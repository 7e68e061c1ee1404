#pragma once
// The screens of files: saving and loading a game, writing the points of a game that ended,
// and the viewer of the high-score tables.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "record/game_state.h"
#include "storage/save_file.h"
#include "storage/score_table.h"

namespace pages {

using sumgrid::App;
using sumgrid::Step;

Step save_game(App& app);                  // F2; back to the play loop's head
Step load_game(App& app, Step on_cancel);  // Step::loaded once a game was read
// Puts a checked record in place of the running game: the window of recent numbers starts
// empty, and the clock runs on from the saved time. clock_hours is kept.
void install_game(App& app, const game::GameState& loaded);

// Keeps `game` as a new kept file beside any others (storage::keep_game): the record takes the
// new file's handle, and a fault is shown on the screen. The new file's path, or nothing.
std::optional<std::filesystem::path> keep_game(App& app, const storage::KeptGame& game,
                                               storage::TakenGame* replaces = nullptr);

// What became of the result of the game that ended, and where it is shown.
struct PointsWritten {
  storage::ResultFate fate;
  storage::Tables shown;  // the tables that hold the result (or would have), shown next
  std::string note;       // under each page when not empty
  // The game is over: its result is in a table, or the player chose to record none.
  bool settled() const { return fate != storage::ResultFate::not_recorded; }
};

PointsWritten write_points(App& app);                     // the name, the result into its table
Step show_points(App& app, const PointsWritten& written);  // those tables; then the main menu
void show_scores(App& app);                                // "BEST RESUL"
// The viewer on `tables`, with `note` (when not empty) under each page; a seed's tables say
// whose they are on the last row.
void show_tables(App& app, const storage::Tables& tables, std::string_view note);

// What a table page and the name entry of a result say of themselves.
const sumgrid::TextView& table_page_view();
const sumgrid::TextView& score_name_view();
const sumgrid::TextView& save_name_view();  // `line` 0: a save's name, 1: a load's

}  // namespace pages
