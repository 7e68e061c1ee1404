#pragma once
// High-score tables on the game's screen.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "storage/file_ops.h"
#include "storage/score_entry.h"

namespace storage {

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

// The tables a result goes to and a page shows.
struct Tables {
  enum class Kind { shared, own, seed };
  Kind kind;
  std::filesystem::path dir;
};
// The one choice of tables: a seeded run's own when `seeded` holds in one, otherwise the
// machine-wide ones when there are, otherwise the player's in the data directory.
Tables tables_for(const App& app, bool seeded);

// What became of a result put into a table: whether it is there, and the faults met on the
// way, in their order (a missing table's open fault comes before the table is made).
struct TableWrite {
  bool recorded = false;
  std::vector<Fault> faults;
  explicit operator bool() const { return recorded; }
};

// Inserts `e` into the table in `dir` named by gs.score_file_name: read, insert and write
// under the table's lock, so that two games ending at once both keep their result.
TableWrite record_result(App& app, const std::filesystem::path& dir, const ScoreEntry& e);

// The viewer on `tables`, with `note` (when not empty) under each page; a seed's tables say
// whose they are on the last row.
void show_tables(App& app, const Tables& tables, std::string_view note);

// What a table page and the name entry of a result say of themselves.
const sumgrid::TextView& table_page_view();
const sumgrid::TextView& score_name_view();

// The viewer's title of class `d` ("NORMAL  " for 0); a class past 3 as 3.
std::string_view class_name(int d);

// Draws one page of the viewer (header, lines, prompt) after a successful read.
void draw_score_page(App& app, const ScoreTable& table);

}  // namespace storage
