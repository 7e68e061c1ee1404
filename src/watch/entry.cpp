#include "entry.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "console/seed.h"

namespace watch {

namespace {

constexpr char kMagicText[8] = {'S', 'G', 'W', 'A', 'T', 'C', 'H', '\n'};

void put_le(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void put_text(std::uint8_t* p, std::size_t room, const std::string& s) {
  std::memset(p, 0, room);
  std::memcpy(p, s.data(), s.size() < room ? s.size() : room);
}

// A zero-padded text field: no zero inside, none but zeros after, and no control character.
std::optional<std::string> get_text(const std::uint8_t* p, std::size_t room) {
  std::size_t n = 0;
  while (n < room && p[n] != 0) ++n;
  for (std::size_t i = n; i < room; ++i)
    if (p[i] != 0) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A login name as useradd allows it, so that a list shows no escape sequence.
bool plain_name(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '$')) return false;
  }
  return true;
}

}  // namespace

void encode(const Entry& e, std::uint64_t seq, Record& out) {
  out.fill(0);
  put_le(&out[kSeqFront], seq, 8);
  std::memcpy(&out[kMagic], kMagicText, sizeof kMagicText);
  put_le(&out[kVersionAt], kVersion, 4);
  put_le(&out[kPid], e.facts.pid, 4);
  put_le(&out[kUid], e.facts.uid, 4);
  put_le(&out[kBegan], static_cast<std::uint64_t>(e.facts.began), 8);
  out[kDifficulty] = e.facts.difficulty;
  out[kLevel] = e.facts.level;
  out[kPurse] = e.facts.purse;
  out[kRow] = static_cast<std::uint8_t>(e.screen.row);
  out[kCol] = static_cast<std::uint8_t>(e.screen.col);
  out[kMode] = e.screen.mode;
  out[kSeedKind] = static_cast<std::uint8_t>(e.facts.seed_kind);
  put_text(&out[kName], kNameBytes, e.facts.player);
  put_text(&out[kSeedText], kSeedBytes, e.facts.seed);
  std::uint8_t* cell = &out[kCells];
  for (const auto& line : e.screen.cells)
    for (const auto& c : line) {
      *cell++ = c.ch;
      *cell++ = c.attr;
    }
  put_le(&out[kSeqBack], seq, 8);
}

Decoded decode(const std::uint8_t* p, std::size_t size) {
  Decoded d;
  auto refuse = [&](const char* why) {
    d.problem = why;
    return d;
  };
  if (size != kRecordSize) return refuse("not the size of a shared game");
  if (std::memcmp(p + kMagic, kMagicText, sizeof kMagicText) != 0) return refuse("not a shared game");
  if (get(p + kVersionAt, 4) != kVersion) return refuse("a shared game of another version");
  d.seq = get(p + kSeqFront, 8);
  if (d.seq != get(p + kSeqBack, 8)) {
    d.torn = true;
    return d;
  }
  Entry e;
  e.facts.pid = static_cast<std::uint32_t>(get(p + kPid, 4));
  e.facts.uid = static_cast<std::uint32_t>(get(p + kUid, 4));
  e.facts.began = static_cast<std::int64_t>(get(p + kBegan, 8));
  e.facts.difficulty = p[kDifficulty];
  e.facts.level = p[kLevel];
  e.facts.purse = p[kPurse];
  if (e.facts.pid == 0 || e.facts.pid > 0x3FFFFFFF) return refuse("a process number out of range");
  if (e.facts.began < 0) return refuse("a start time out of range");
  if (e.facts.difficulty > 3) return refuse("a class out of range");
  if (p[kRow] >= console::kRows || p[kCol] >= console::kCols) return refuse("a cursor off the screen");
  if (p[kSeedKind] > 2) return refuse("a seed kind out of range");
  for (std::size_t i = kSpare; i < kName; ++i)
    if (p[i] != 0) return refuse("unknown fields");
  e.screen.row = p[kRow];
  e.screen.col = p[kCol];
  e.screen.mode = p[kMode];
  e.facts.seed_kind = static_cast<Facts::Seed>(p[kSeedKind]);
  auto name = get_text(p + kName, kNameBytes);
  auto seed = get_text(p + kSeedText, kSeedBytes);
  if (!name || !plain_name(*name)) return refuse("a player name that is no login name");
  if (!seed) return refuse("a seed that is not text");
  if ((e.facts.seed_kind == Facts::Seed::none) != seed->empty()) return refuse("a seed that does not fit its kind");
  if (e.facts.seed_kind == Facts::Seed::daily && !console::is_day_text(*seed)) return refuse("a day that is no date");
  if (e.facts.seed_kind == Facts::Seed::seed && !console::seed_problem(*seed).empty()) return refuse("a seed that is not text");
  e.facts.player = *name;
  e.facts.seed = *seed;
  const std::uint8_t* cell = p + kCells;
  for (auto& line : e.screen.cells)
    for (auto& c : line) {
      c.ch = *cell++;
      c.attr = *cell++;
    }
  d.entry = std::move(e);
  return d;
}

std::string seed_label(const Facts& f) {
  switch (f.seed_kind) {
    case Facts::Seed::seed: return console::seed_label(f.seed, false);
    case Facts::Seed::daily: return console::seed_label(f.seed, true);
    case Facts::Seed::none: break;
  }
  return "";
}

}  // namespace watch
