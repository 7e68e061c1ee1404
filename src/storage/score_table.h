#pragma once
// High-score tables in files: reading one, and putting a result into the one it belongs to.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "storage/file_ops.h"
#include "storage/score_entry.h"

namespace storage {

using game::Byte;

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
Tables tables_for(const sumgrid::FilePlace& files, const sumgrid::RandomSide& random, bool seeded);

// The table in `dir` under the record field `name`, read through the files a recording sees.
// Its open fault when there is none; its read fault when it cannot be read or is larger than
// kMaxTableBytes.
Outcome<ScoreTable> read_score_table(const sumgrid::FilePlace& files, const std::filesystem::path& dir,
                                     std::span<const Byte> name);

// What became of a result put into a table: whether it is there, and the faults met on the
// way, in their order (a missing table's open fault comes before the table is made).
struct TableWrite {
  bool recorded = false;
  std::vector<Fault> faults;
  std::optional<ScoreTable> table;      // the table with the result in it, once it was inserted
  std::optional<std::uint16_t> handle;  // the handle of the new file, once it was made
  explicit operator bool() const { return recorded; }
};

// Inserts `e` into the table in `dir` named `name` (gs.score_file_name): read, insert and write
// under the table's lock, so that two games ending at once both keep their result. `area` is
// the table area as the record holds it, which the file's bytes are read over.
TableWrite write_result(const sumgrid::FilePlace& files, const std::filesystem::path& dir,
                         std::span<const Byte> name, std::span<const Byte> area, const ScoreEntry& e);

// What became of the result of the game that ended.
enum class ResultFate { shared_table, own_table, seed_table, declined, not_recorded };
struct ResultWrite {
  ResultFate fate = ResultFate::not_recorded;
  Tables shown;              // the tables that hold the result (or would have), shown next
  bool below_table = false;  // the machine-wide table keeps only its best entries
  bool fell_back = false;    // the machine-wide table failed: the player's own was tried
  TableWrite write;          // the write into a table of the player's, when there was one
};
// Puts `e` into `tables`, the table of the class in `name`. A result the machine-wide table
// cannot take goes into the player's own table, so that none is lost.
ResultWrite put_result(const sumgrid::FilePlace& files, const Tables& tables, std::span<const Byte> name,
                       std::span<const Byte> area, const ScoreEntry& e);

}  // namespace storage
