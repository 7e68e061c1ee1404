#include "seed.h"

#include <optional>

#include "codepage.h"

namespace console {

namespace {

// One character of UTF-8 from `text` at `pos`, advancing `pos`; nothing for a byte sequence
// that is not one (overlong forms and surrogates included).
std::optional<char32_t> next_char(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4) return std::nullopt;
  char32_t c = lead & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (pos >= text.size()) return std::nullopt;
    const auto b = static_cast<unsigned char>(text[pos]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (b & 0x3F);
    ++pos;
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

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
    auto c = next_char(text, pos);
    if (!c) return "the seed is not UTF-8 text";
    if (is_control(*c)) return "the seed holds a control character";
  }
  return {};
}

std::string seed_as_mik(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = next_char(text, pos);
    auto b = c ? unicode_to_mik(*c) : std::nullopt;
    out.push_back(b ? static_cast<char>(*b) : '?');
  }
  return out;
}

TimeOfDay StreamClock::now() {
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

void SeededDraws::start_board(DrawState& draws, int rows, int cols, int low_border, int limit) {
  // What earlier boards, lists and reveals left behind must not reach into this board.
  draws = DrawState{};
  const int k = static_cast<int>(boards_++);
  stream(DrawSite::board).start(stream_key(seed_, "board", {k, rows, cols, low_border, limit}));
  stream(DrawSite::hidden_list).start(stream_key(seed_, "hidden list", {k}));
  stream(DrawSite::reveal).start(stream_key(seed_, "reveal", {k}));
}

SeededDraws::Position SeededDraws::position() const {
  Position at;
  at.boards = boards_;
  for (std::size_t i = 0; i < streams_.size(); ++i) at.streams[i] = streams_[i].state();
  return at;
}

void SeededDraws::go_to(const Position& at) {
  boards_ = at.boards;
  for (std::size_t i = 0; i < streams_.size(); ++i) streams_[i].start(at.streams[i]);
}

}  // namespace console
