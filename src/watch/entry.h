#pragma once
// One shared game as it lies in its file: a fixed-size record of the game's facts, its 80 x 25
// screen and the cursor. A watcher reads it as hostile input: decode() checks every field.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"

namespace watch {

// What a list of shared games shows of one.
struct Facts {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;
  std::string player;           // the login name, at most kNameBytes
  std::int64_t began = 0;       // when the run began, seconds since the epoch
  // When its process started, in clock ticks since boot, which tells it from a later process
  // given the same number; 0 where the game could not tell.
  std::uint64_t started = 0;
  std::uint8_t difficulty = 0;  // class 0-3
  std::uint8_t level = 1;
  std::uint8_t purse = 22;
  enum class Seed : std::uint8_t { none, seed, daily } seed_kind = Seed::none;
  std::string seed;  // the seed text (UTF-8) or the day, YYYY-MM-DD
  // The game clock as the player's screen shows it; none outside a game.
  struct Clock {
    std::uint8_t hours = 0;  // the one digit shown, 0 while the first hour runs
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    bool operator==(const Clock&) const = default;
  };
  std::optional<Clock> clock;
  bool operator==(const Facts&) const = default;
};

struct Entry {
  Facts facts;
  console::Screen screen;  // cells, cursor and mode; the bells are not shared
};

inline constexpr std::size_t kNameBytes = 32;
inline constexpr std::size_t kSeedBytes = 64;
inline constexpr std::uint32_t kVersion = 2;

// Offsets in the record. The sequence number stands at both ends: the publisher writes the
// front one, then the rest up to the back one; a reader takes the back one, the rest, then the
// front one, so that finding both equal means that no write began or ended while it read.
inline constexpr std::size_t kSeqFront = 0;
inline constexpr std::size_t kMagic = 8;
inline constexpr std::size_t kFields = 16;
inline constexpr std::size_t kName = 56;
inline constexpr std::size_t kSeedText = kName + kNameBytes;
inline constexpr std::size_t kCells = kSeedText + kSeedBytes;
inline constexpr std::size_t kSeqBack = kCells + 2 * console::kRows * console::kCols;
inline constexpr std::size_t kRecordSize = kSeqBack + 8;
// The fields from kFields on: the version, pid, uid, began (8), started (8), then one byte
// each (the clock's three are 0xFF outside a game); zeros from kSpare up to kName.
enum : std::size_t {
  kVersionAt = kFields, kPid = kFields + 4, kUid = kFields + 8, kBegan = kFields + 12, kStarted = kFields + 20,
  kDifficulty = kFields + 28, kLevel, kPurse, kRow, kCol, kMode, kSeedKind, kClockHours, kClockMinutes,
  kClockSeconds, kSpare,
};
static_assert(kSpare < kName);

using Record = std::array<std::uint8_t, kRecordSize>;

// The record of `entry` with sequence number `seq` at both ends.
void encode(const Entry& entry, std::uint64_t seq, Record& out);

struct Decoded {
  std::optional<Entry> entry;
  std::uint64_t seq = 0;
  bool torn = false;    // the two sequence numbers differ: read again after the next change
  std::string problem;  // why it is refused, when it is neither an entry nor torn
};
// Reads `bytes` (`size` of them) as a record, refusing anything a publisher would not write.
Decoded decode(const std::uint8_t* bytes, std::size_t size);

// What a watcher needs of an entry for its list: everything before the screen.
inline constexpr std::size_t kHeadSize = kCells;
// Reads the facts alone from `head` (the record's first kHeadSize bytes) and `back`, its last
// sequence number; the screen is left blank.
Decoded decode_head(const std::uint8_t* head, std::uint64_t back);

// "SEED zebra", "DAILY 2027-01-01", "" for none.
std::string seed_label(const Facts& facts);
// "12:05", "1:12:05" as the game's panel shows its clock; "" for none.
std::string clock_label(const Facts& facts);
// The class as the game names it: "NORMAL", "HARD", "VERY HARD", "SUPER HARD".
const char* class_label(std::uint8_t difficulty);
// The clock the play screen shows, read off `screen`; none when its place holds no clock.
std::optional<Facts::Clock> clock_on_screen(const console::Screen& screen);

}  // namespace watch
