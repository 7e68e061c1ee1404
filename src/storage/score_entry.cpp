/*
 * Converts score entries, tables and writer requests between structs and raw bytes, and keeps
 * tables in rank order. Entries are copied as they lie in memory, so the layout of ScoreEntry is
 * the file format. insert_result relies on insertion_index for the place, and entry_in_range
 * relies on shown_name for the part of the name that counts.
 */
#include "score_entry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace storage {

namespace {

constexpr Byte kNameEnd = '$';

// A byte that the name prompt stores: a typed character (never a control key) or the zero of
// a position skipped with Right.
bool name_byte(Byte b) { return b == 0 || (b >= 0x20 && b != 0x7F); }

}  // namespace

std::string table_name(int difficulty) { return "score" + std::to_string(difficulty) + ".dat"; }

ScoreTable parse_table(std::span<const Byte> bytes) {
  // The division drops a partial entry: 40 bytes give two entries and leave 8 unread.
  ScoreTable table(bytes.size() / kEntrySize);
  if (!table.empty()) std::memcpy(table.data(), bytes.data(), table.size() * kEntrySize);
  return table;
}

std::vector<Byte> table_bytes(const ScoreTable& table) {
  std::vector<Byte> bytes(table.size() * kEntrySize);
  if (!table.empty()) std::memcpy(bytes.data(), table.data(), bytes.size());
  return bytes;
}

std::size_t insertion_index(const ScoreTable& table, Byte level, Byte found) {
  // A higher level ranks first, then a higher found; a tie is not worse, so the older entry stays
  // ahead. With (level, found) of (6,2), (5,10), (5,7), a new (5,10) goes to index 2.
  auto worse = std::find_if(table.begin(), table.end(), [&](const ScoreEntry& e) {
    return e.level < level || (e.level == level && e.found < found);
  });
  return static_cast<std::size_t>(worse - table.begin());
}

void insert_result(ScoreTable& table, const ScoreEntry& e, std::span<const Byte> area) {
  const std::size_t at = insertion_index(table, e.level, e.found);
  // This may view the table's own storage, which the insert below can move, so the bytes wanted
  // from it are copied into `placed` first.
  std::span<const Byte> held;
  if (at < table.size())
    held = std::span(reinterpret_cast<const Byte*>(&table[at]), kEntrySize);
  else if (area.size() > at * kEntrySize)
    held = area.subspan(at * kEntrySize);
  ScoreEntry placed = e;
  auto* bytes = reinterpret_cast<Byte*>(&placed);
  // Where `held` is empty or ends inside the entry, the bytes it does not reach keep the values
  // from `e`.
  for (std::size_t k : {offsetof(ScoreEntry, reserved8), offsetof(ScoreEntry, reserved12),
                        offsetof(ScoreEntry, reserved12) + 1, offsetof(ScoreEntry, reserved15)})
    if (k < held.size()) bytes[k] = held[k];
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), placed);
  if (table.size() > kMaxTableBytes / kEntrySize) table.resize(kMaxTableBytes / kEntrySize);
}

std::span<const Byte> shown_name(const ScoreEntry& e) {
  auto end = std::find(e.player_name.begin(), e.player_name.end(), kNameEnd);
  return std::span<const Byte>(e.player_name).first(static_cast<std::size_t>(end - e.player_name.begin()));
}

bool entry_in_range(const ScoreEntry& e) {
  if (e.level < 1 || e.level > 9 || e.minutes > 59 || e.seconds > 59) return false;
  // A missing "$" yields all seven bytes, so a shorter length proves the end mark is there. A "$"
  // in first place gives an empty name, which passes.
  auto name = shown_name(e);
  // The bytes after the "$" carry no meaning; the ones before it are shown to every player.
  return name.size() < e.player_name.size() && std::all_of(name.begin(), name.end(), name_byte);
}

std::array<Byte, kRequestSize> request_bytes(const ScoreRequest& r) {
  std::array<Byte, kRequestSize> bytes{};
  bytes[0] = static_cast<Byte>('0' + r.difficulty);
  std::memcpy(bytes.data() + 1, &r.entry, kEntrySize);
  return bytes;
}

std::optional<ScoreRequest> parse_request(std::span<const Byte> bytes) {
  // The size is tested first, so bytes[0] is read only when it exists.
  if (bytes.size() != kRequestSize || bytes[0] < '0' || bytes[0] >= '0' + game::kClassCount) return std::nullopt;
  ScoreRequest r;
  r.difficulty = bytes[0] - '0';
  std::memcpy(&r.entry, bytes.data() + 1, kEntrySize);
  return r;
}

}  // namespace storage
