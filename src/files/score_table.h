#pragma once
// High-score tables: one file of 16-byte entries per difficulty class, best first.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/app.h"

namespace files {

using sumgrid::App;
using game::Byte;

struct ScoreEntry {
  Byte found = 0;
  std::array<Byte, 7> player_name{};  // up to six bytes and "$"
  Byte reserved8 = 0;
  Byte hours = 0;
  Byte minutes = 0;
  Byte seconds = 0;
  std::array<Byte, 2> reserved12{};
  Byte level = 0;
  Byte reserved15 = 0;

  bool operator==(const ScoreEntry&) const = default;
};
static_assert(sizeof(ScoreEntry) == 16);
static_assert(offsetof(ScoreEntry, hours) == 9);
static_assert(offsetof(ScoreEntry, level) == 14);

inline constexpr std::size_t kEntrySize = sizeof(ScoreEntry);
inline constexpr std::size_t kShownEntries = 17;  // rows 4 to 20
// A table file larger than this is not read: far more games than anyone plays, and a bound on
// what one look at the table may cost.
inline constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 24;
inline constexpr int kClasses = 4;
// How long a result waits for another game that is writing the same table.
inline constexpr std::chrono::milliseconds kLockPatience{10000};

using ScoreTable = std::vector<ScoreEntry>;

// The whole entries of a file's bytes; a trailing partial entry is left out.
ScoreTable parse_table(std::span<const Byte> bytes);
std::vector<Byte> table_bytes(const ScoreTable& table);
// Where a new result goes: after every entry as good or better.
std::size_t insertion_index(const ScoreTable& table, Byte level, Byte found);
// The result of the game that has just ended, under the name typed into gs.score_name().
ScoreEntry result_entry(const App& app);
// The player_name bytes before the "$" (all seven when there is none).
std::span<const Byte> shown_name(const ScoreEntry& e);

// Puts the digit of class `d` into gs.score_file_name; a class past 3 counts as 3.
void set_score_class(App& app, Byte d);
// Keeps the first bytes of a table in the record's score_buffer, as the saved-game image has
// room for, and their count in score_size.
void keep_in_record(App& app, const ScoreTable& table);

// Inserts `e` into the table named by gs.score_file_name: read, insert and write under the
// table's lock, so that two games ending at once both keep their result. Failures print their
// message; false when nothing was recorded.
bool record_result(App& app, const ScoreEntry& e);

// Draws one page of the viewer (header, lines, prompt) after a successful read.
void draw_score_page(App& app, const ScoreTable& table);

}  // namespace files
