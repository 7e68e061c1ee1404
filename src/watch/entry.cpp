/*
 * Turns a game's facts and screen into a fixed-size byte record and back, and words some of those
 * facts for display. encode() fills a whole record in memory. decode() and decode_head() share
 * decode_facts(), which tests the marks, then the two sequence numbers, then the facts; decode()
 * alone goes on to the screen cells, once the facts are accepted. A result holds an entry, the
 * torn flag or a problem, so callers test which one they got.
 */
#include "entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/seed.h"

namespace watch {

namespace {

// Eight bytes with no terminating zero, so sizeof is the exact length that encode() copies and
// decode_facts() compares.
constexpr char kMagicText[8] = {'S', 'G', 'W', 'A', 'T', 'C', 'H', '\n'};

// Lowest byte first whatever the machine's own order: 0x0102 in 4 bytes becomes 02 01 00 00. get()
// walks back from the highest byte to undo it.
void put_le(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Text longer than the field is cut. Text that fills it exactly has no zero after it, which
// get_text() accepts by stopping at `room`.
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
  // Bytes from 0x80 up pass, so UTF-8 seed text survives.
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A login name as useradd allows it, so that a list shows no escape sequence.
bool plain_name(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s) {
    // isalnum() is undefined for negative values, which a plain char above 0x7F may have.
    const auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '$')) return false;
  }
  return true;
}

}  // namespace

void encode(const Entry& e, std::uint64_t seq, Record& out) {
  // Clears the spare bytes too: decode_facts() refuses a record where they are not zero. It also
  // makes equal entries give equal bytes, on which the publisher's comparison with its last record
  // relies.
  out.fill(0);
  put_le(&out[kSeqFront], seq, 8);
  std::memcpy(&out[kMagic], kMagicText, sizeof kMagicText);
  put_le(&out[kVersionAt], kVersion, 4);
  put_le(&out[kPid], e.facts.pid, 4);
  put_le(&out[kUid], e.facts.uid, 4);
  put_le(&out[kBegan], static_cast<std::uint64_t>(e.facts.began), 8);
  put_le(&out[kStarted], e.facts.started, 8);
  out[kDifficulty] = e.facts.difficulty;
  out[kLevel] = e.facts.level;
  out[kPurse] = e.facts.purse;
  out[kRow] = static_cast<std::uint8_t>(e.screen.row);
  out[kCol] = static_cast<std::uint8_t>(e.screen.col);
  out[kMode] = e.screen.mode;
  out[kSeedKind] = static_cast<std::uint8_t>(e.facts.seed_kind);
  const auto clock = e.facts.clock.value_or(Facts::Clock{0xFF, 0xFF, 0xFF});
  out[kClockHours] = clock.hours;
  out[kClockMinutes] = clock.minutes;
  out[kClockSeconds] = clock.seconds;
  put_text(&out[kName], kNameBytes, e.facts.player);
  put_text(&out[kSeedText], kSeedBytes, e.facts.seed);
  // Row by row, two bytes a cell, character before attribute; decode() walks the same order.
  std::uint8_t* cell = &out[kCells];
  for (const auto& line : e.screen.cells)
    for (const auto& c : line) {
      *cell++ = c.ch;
      *cell++ = c.attr;
    }
  put_le(&out[kSeqBack], seq, 8);
}

namespace {

// The facts of a record whose head is `p`, its front number and `back` checked first.
Decoded decode_facts(const std::uint8_t* p, std::uint64_t back) {
  Decoded d;
  // Hands back a copy of `d` without an entry, since `d.entry` is set only after the last check.
  auto refuse = [&](const char* why) {
    d.problem = why;
    return d;
  };
  if (std::memcmp(p + kMagic, kMagicText, sizeof kMagicText) != 0) return refuse("not a shared game");
  if (get(p + kVersionAt, 4) != kVersion) return refuse("a shared game of another version");
  d.seq = get(p + kSeqFront, 8);
  // Tested before the facts: a mix of two writes could hold values out of range, and would then be
  // refused for good instead of read again.
  if (d.seq != back) {
    d.torn = true;
    return d;
  }
  Entry e;
  e.facts.pid = static_cast<std::uint32_t>(get(p + kPid, 4));
  e.facts.uid = static_cast<std::uint32_t>(get(p + kUid, 4));
  e.facts.began = static_cast<std::int64_t>(get(p + kBegan, 8));
  e.facts.started = get(p + kStarted, 8);
  e.facts.difficulty = p[kDifficulty];
  e.facts.level = p[kLevel];
  e.facts.purse = p[kPurse];
  if (e.facts.pid == 0 || e.facts.pid > 0x3FFFFFFF) return refuse("a process number out of range");
  if (e.facts.began < 0) return refuse("a start time out of range");
  if (e.facts.difficulty > 3) return refuse("a class out of range");
  if (p[kRow] >= console::kRows || p[kCol] >= console::kCols) return refuse("a cursor off the screen");
  if (p[kSeedKind] > 2) return refuse("a seed kind out of range");
  const std::uint8_t hours = p[kClockHours], minutes = p[kClockMinutes], seconds = p[kClockSeconds];
  // Only all three bytes at 0xFF mean no clock; 0xFF, 5, 0 falls through to the refusal.
  if (hours == 0xFF && minutes == 0xFF && seconds == 0xFF)
    e.facts.clock.reset();
  else if (hours <= 9 && minutes <= 59 && seconds <= 59)
    e.facts.clock = Facts::Clock{hours, minutes, seconds};
  else
    return refuse("a clock out of range");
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
  // Refuses both mismatches: text with kind none, and an empty text with either other kind.
  if ((e.facts.seed_kind == Facts::Seed::none) != seed->empty()) return refuse("a seed that does not fit its kind");
  if (e.facts.seed_kind == Facts::Seed::daily && !console::is_day_text(*seed)) return refuse("a day that is no date");
  if (e.facts.seed_kind == Facts::Seed::seed && !console::seed_problem(*seed).empty()) return refuse("a seed that is not text");
  e.facts.player = *name;
  e.facts.seed = *seed;
  d.entry = std::move(e);
  return d;
}

}  // namespace

Decoded decode_head(const std::uint8_t* head, std::uint64_t back) { return decode_facts(head, back); }

Decoded decode(const std::uint8_t* p, std::size_t size) {
  // Comes before any read through `p`, as the back number lies at the record's end. A caller whose
  // read fell short passes size 0 to end up here.
  if (size != kRecordSize) return Decoded{std::nullopt, 0, false, "not the size of a shared game"};
  Decoded d = decode_facts(p, get(p + kSeqBack, 8));
  if (!d.entry) return d;
  const std::uint8_t* cell = p + kCells;
  for (auto& line : d.entry->screen.cells)
    for (auto& c : line) {
      c.ch = *cell++;
      c.attr = *cell++;
    }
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

std::string clock_label(const Facts& f) {
  if (!f.clock) return "";
  char buf[16];
  // Hours of 0 are left out: 0, 12, 5 gives "12:05", while 1, 12, 5 gives "1:12:05".
  if (f.clock->hours != 0)
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u", unsigned{f.clock->hours}, unsigned{f.clock->minutes},
                  unsigned{f.clock->seconds});
  else
    std::snprintf(buf, sizeof buf, "%02u:%02u", unsigned{f.clock->minutes}, unsigned{f.clock->seconds});
  return buf;
}

const char* class_label(std::uint8_t difficulty) {
  static constexpr const char* kNames[] = {"NORMAL", "HARD", "VERY HARD", "SUPER HARD"};
  return difficulty < 4 ? kNames[difficulty] : "";
}

std::optional<Facts::Clock> clock_on_screen(const console::Screen& s) {
  // Where the play screen's panel draws it: [H:]MM:SS from column 62 of row 23.
  auto digit = [&](int col) -> std::optional<std::uint8_t> {
    const auto ch = s.at(23, col).ch;
    if (ch < '0' || ch > '9') return std::nullopt;
    return static_cast<std::uint8_t>(ch - '0');
  };
  // Minutes stand in columns 64 and 65, a colon in 66, seconds in 67 and 68. One mismatch means no
  // clock, as on a screen showing something else there.
  auto m1 = digit(64), m2 = digit(65), s1 = digit(67), s2 = digit(68);
  if (!m1 || !m2 || !s1 || !s2 || s.at(23, 66).ch != ':') return std::nullopt;
  Facts::Clock c;
  c.minutes = static_cast<std::uint8_t>(*m1 * 10 + *m2);
  c.seconds = static_cast<std::uint8_t>(*s1 * 10 + *s2);
  if (c.minutes > 59 || c.seconds > 59) return std::nullopt;
  // The hour counts only as a digit in column 62 with a colon in 63. Without them the clock still
  // holds, with hours at 0.
  if (auto h = digit(62); h && s.at(23, 63).ch == ':') c.hours = *h;
  return c;
}

}  // namespace watch
