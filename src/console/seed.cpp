/*
 * Turns a seed text into reproducible hundredths. stream_key hashes the seed, a purpose and some
 * numbers into a 64-bit key; start_board starts one StreamClock per draw site from such keys, and
 * each now() steps that clock's state and yields a value. position() and go_to() carry over the
 * board count and the stream states, but not RandomState, which the caller holds. The other
 * functions check, convert and label seed or day texts.
 */
#include "seed.h"

#include <optional>

#include "codepage.h"
#include "utf8.h"

namespace console {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// SplitMix64's output step: every bit of the state reaches every bit of the result.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// FNV-1a, fed with lengths before texts so that no two inputs run together.
struct Hash {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  void byte(unsigned char b) { h = (h ^ b) * 0x100000001B3ULL; }
  void number(std::uint32_t n) {
    // Taken low byte first by shifting, so the hash does not depend on the machine's byte order.
    for (int k = 0; k < 4; ++k) byte(static_cast<unsigned char>(n >> (8 * k)));
  }
  void text(std::string_view s) {
    number(static_cast<std::uint32_t>(s.size()));
    for (char c : s) byte(static_cast<unsigned char>(c));
  }
};

}  // namespace

std::string seed_problem(std::string_view text) {
  if (text.empty()) return "the seed is empty";
  if (text.size() > kMaxSeedBytes)
    return "the seed is longer than " + std::to_string(kMaxSeedBytes) + " bytes";
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = next_utf8(text, pos);
    if (!c) return "the seed is not UTF-8 text";
    if (is_control(*c)) return "the seed holds a control character";
  }
  return {};
}

std::string seed_as_mik(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    // A bad sequence still moves pos by at least one byte, since a cut comes only after a lead
    // byte was taken; so the loop ends.
    auto c = next_utf8(text, pos);
    auto b = c ? unicode_to_mik(*c) : std::nullopt;
    out.push_back(b ? static_cast<char>(*b) : '?');
  }
  return out;
}

TimeOfDay StreamClock::now() {
  // The step is odd, so the state passes through all 2^64 values before it repeats; only the mixed
  // copy is reduced to 0 to 99.
  state_ += 0x9E3779B97F4A7C15ULL;
  return TimeOfDay{0, 0, 0, static_cast<Byte>(mix(state_) % 100)};
}

std::uint64_t stream_key(std::string_view seed, std::string_view purpose,
                         std::initializer_list<int> numbers) {
  Hash hash;
  hash.text("sumgrid seed 1");  // a new way of dealing gets a new tag, so old seeds stay apart
  hash.text(seed);
  hash.text(purpose);
  for (int n : numbers) hash.number(static_cast<std::uint32_t>(n));
  return mix(hash.h);
}

void SeededRandom::start_board(RandomState& random, int rows, int cols, int low_border, int limit) {
  // What earlier boards, lists and reveals left behind must not reach into this board.
  random = RandomState{};
  // Read before it grows: the first board after restart() is keyed with k = 0, the next with k =
  // 1.
  const int k = static_cast<int>(boards_++);
  stream(DrawSite::board).start(stream_key(seed_, "board", {k, rows, cols, low_border, limit}));
  // The shape is left out of these two keys, so board k has the same list and reveal streams
  // whatever its size or limit.
  stream(DrawSite::hidden_list).start(stream_key(seed_, "hidden list", {k}));
  stream(DrawSite::reveal).start(stream_key(seed_, "reveal", {k}));
}

SeededRandom::Position SeededRandom::position() const {
  Position at;
  at.boards = boards_;
  for (std::size_t i = 0; i < streams_.size(); ++i) at.streams[i] = streams_[i].state();
  return at;
}

void SeededRandom::go_to(const Position& at) {
  boards_ = at.boards;
  for (std::size_t i = 0; i < streams_.size(); ++i) streams_[i].start(at.streams[i]);
}

bool is_day_text(std::string_view text) {
  static constexpr std::string_view kShape = "####-##-##";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == '#' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i]) return false;
  auto number = [&](std::size_t at, std::size_t digits) {
    int v = 0;
    for (std::size_t i = at; i < at + digits; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  // kDays lets February 29 through for any year, so this decides: 2028 and 2000 have the day, 2027
  // and 1900 do not.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return !(month == 2 && day == 29 && !leap);
}

std::string seed_label(std::string_view text, bool daily) {
  return std::string(daily ? "DAILY " : "SEED ") + std::string(text);
}

}  // namespace console
