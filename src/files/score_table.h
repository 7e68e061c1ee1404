#pragma once
// High-score tables on the game's screen.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/app.h"
#include "files/score_entry.h"

namespace files {

using sumgrid::App;
using game::Byte;

inline constexpr std::size_t kShownEntries = 17;  // rows 4 to 20

// The result of the game that has just ended, under the name typed into gs.score_name().
ScoreEntry result_entry(const sumgrid::GameInPlay& game);

// Puts the digit of class `d` into gs.score_file_name; a class past 3 counts as 3.
void set_score_class(sumgrid::GameInPlay& game, Byte d);
// Keeps the first bytes of a table in the record's score_buffer, as the saved-game image has
// room for, and their count in score_size.
void keep_in_record(sumgrid::GameInPlay& game, const ScoreTable& table);

// Inserts `e` into the table named by gs.score_file_name: read, insert and write under the
// table's lock, so that two games ending at once both keep their result. Failures print their
// message; false when nothing was recorded.
bool record_result(App& app, const ScoreEntry& e);

// The directory whose tables a game's result goes to and the viewer shows: the machine-wide
// one when there is one, unless `seeded` holds in a seeded run (its tables are its own).
const std::filesystem::path& tables_dir(const App& app, bool seeded);
// The viewer on the tables in `dir`, with `note` (when not empty) under each page.
void show_tables(App& app, const std::filesystem::path& dir, std::string_view note);

// The viewer's title of class `d` ("NORMAL  " for 0); a class past 3 as 3.
std::string_view class_name(int d);

// Draws one page of the viewer (header, lines, prompt) after a successful read.
void draw_score_page(App& app, const ScoreTable& table);

}  // namespace files
