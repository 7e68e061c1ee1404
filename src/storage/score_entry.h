#pragma once
// High-score entries and tables as bytes, shared by the game and the writer of the
// machine-wide tables: one file of 16-byte entries per difficulty class, best first.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/difficulty.h"
#include "record/game_state.h"

namespace storage {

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
// A table file larger than this is not read: far more games than anyone plays, and a bound on
// what one look at the table may cost.
inline constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 24;
// How long a result waits for another game that is writing the same table.
inline constexpr std::chrono::milliseconds kLockPatience{10000};

using ScoreTable = std::vector<ScoreEntry>;

// "score0.dat" to "score3.dat".
std::string table_name(int difficulty);

// The whole entries of a file's bytes; a trailing partial entry is left out.
ScoreTable parse_table(std::span<const Byte> bytes);
std::vector<Byte> table_bytes(const ScoreTable& table);
// Where a new result goes: after every entry as good or better.
std::size_t insertion_index(const ScoreTable& table, Byte level, Byte found);
// Puts `e` at its place. Its bytes 8, 12, 13 and 15 are not the result's: they keep what the
// table area held at that place, the entry that moved on from there or, at the table's end,
// `area`'s bytes there (the table area as the file's bytes left it). A table at the size that
// is read loses its worst entry, since one written past that size would never be read again.
void insert_result(ScoreTable& table, const ScoreEntry& e, std::span<const Byte> area = {});
// The player_name bytes before the "$" (all seven when there is none).
std::span<const Byte> shown_name(const ScoreEntry& e);

// Whether the game can have made this entry: a level of 1 to 9, minutes and seconds of 0 to
// 59, and a name field of typed bytes (or zeros, for positions skipped) ended by a "$".
bool entry_in_range(const ScoreEntry& e);

// What the writer of the machine-wide tables reads on its standard input, and nothing more:
// the class as a digit "0" to "3", then the entry's 16 bytes.
inline constexpr std::size_t kRequestSize = 1 + kEntrySize;
struct ScoreRequest {
  int difficulty = 0;
  ScoreEntry entry;
};
std::array<Byte, kRequestSize> request_bytes(const ScoreRequest& r);
// Nothing unless `bytes` is exactly one request of a class 0 to 3.
std::optional<ScoreRequest> parse_request(std::span<const Byte> bytes);

// The writer's exit statuses; the game shows each as one of its file messages.
enum class WriterStatus {
  recorded = 0,
  refused = 1,      // the request is not one the game makes
  usage = 2,        // arguments were given: it takes none
  cannot_open = 3,  // the directory, the table, its lock or its spare is missing or unusable
  cannot_read = 4,  // the table cannot be read, or is larger than the read limit
  cannot_write = 5,
  busy = 6,         // another writer held the table's lock for longer than kLockPatience
  below_table = 7,  // not among the best kSharedTableEntries: the table stays as it was
};

// How many entries a machine-wide table keeps, the best of them: enough for every player who
// plays well, and a bound on what any one player can make of it.
inline constexpr std::size_t kSharedTableEntries = 100;

}  // namespace storage
