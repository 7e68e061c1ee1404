/*
 * Turns a run's header, events and end state into lines of text, and reads such lines back under
 * strict limits. Writing goes through header_text, event_line and end_line. Reading goes from fill
 * to next_line, which splits a line into words, and on to read_header and peek, which throw
 * Refused with a line number at the first thing that does not fit. read_header has to run before
 * peek, since it leaves the first event's line pending for it. The words are views into the
 * current line and hold only until the next one is read.
 */
#include "format.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/seed.h"
#include "storage/save_file.h"

namespace replay {

namespace {

using Kind = Event::Kind;

constexpr char kHex[] = "0123456789abcdef";

std::string hex_bytes(std::span<const Byte> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (Byte b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// A name as one word: spaces, control bytes, bytes past ASCII and "%" as %XX.
std::string escape(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto b = static_cast<Byte>(c);
    // A space becomes %20 and "%" itself %25, so an escaped word never holds the space that
    // split_words cuts at, and unescape cannot take a plain percent sign for an escape.
    if (b > 0x20 && b < 0x7F && b != '%') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out.push_back(word[i]);
      continue;
    }
    // Both digits have to lie inside the word: for "%4" 0 + 2 >= 2 holds and the word is refused,
    // while "%41" has three characters, passes and gives "A".
    if (i + 2 >= word.size()) return std::nullopt;
    int hi = hex_digit(word[i + 1]), lo = hex_digit(word[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return out;
}

// The words of `line` into `out`, which keeps its room from line to line.
void split_words(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t pos = 0;
  // Two spaces in a row give an empty word between them, which the exact word counts of the field
  // parsers then refuse. A single space at the end of the line adds no word, as pos is then
  // already at the size.
  while (pos < line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
}

template <class T>
std::optional<T> number(std::string_view word, int base = 10) {
  T v{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, base);
  // from_chars stops at the first character that is no digit, so the end has to be the word's end:
  // "12x" yields 12 but is refused. A value too large for T comes back in ec, and an unsigned T
  // takes no minus sign.
  if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return v;
}

std::optional<console::TimeOfDay> time_of_day(std::string_view w) {
  // HH:MM:SS.CC
  if (w.size() != 11 || w[2] != ':' || w[5] != ':' || w[8] != '.') return std::nullopt;
  auto h = number<int>(w.substr(0, 2)), m = number<int>(w.substr(3, 2)), s = number<int>(w.substr(6, 2)),
       c = number<int>(w.substr(9, 2));
  if (!h || !m || !s || !c || *h > 23 || *m > 59 || *s > 59 || *c > 99) return std::nullopt;
  return console::TimeOfDay{static_cast<Byte>(*h), static_cast<Byte>(*m), static_cast<Byte>(*s),
                            static_cast<Byte>(*c)};
}

std::string time_text(const console::TimeOfDay& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds, t.hundredths);
  return text;
}

// The position of a word here is cast to console::Mouse::Kind when reading and used as the index
// when writing, so the order has to stay that of the enum.
constexpr std::array<std::string_view, 3> kMouseKinds = {"click", "up", "down"};

// A file's name and what it held, as a file event and a resume line give them.
std::string file_words(std::string_view name, std::span<const Byte> bytes) {
  // Three bytes 01 02 ff in a.dat give "a.dat 3 0102ff". An empty file gives "a.dat 0" with no
  // third word, which is the shape file_fields asks for.
  return escape(name) + " " + std::to_string(bytes.size()) + (bytes.empty() ? "" : " " + hex_bytes(bytes));
}

// event_line writes these words and parse_event compares against them, so both directions take a
// kind's spelling from here.
std::string_view kind_name(Kind k) {
  switch (k) {
    case Kind::key: return "key";
    case Kind::mouse: return "mouse";
    case Kind::idle: return "idle";
    case Kind::quit: return "quit";
    case Kind::clock: return "clock";
    case Kind::file: return "file";
    case Kind::wrote: return "wrote";
    case Kind::handle: return "handle";
    case Kind::waiting: return "waiting";
  }
  return "?";
}

// What a line of a hostile file shows in a message: its printable ASCII, "?" for the rest.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<Byte>(c) < 0x20 || static_cast<Byte>(c) > 0x7E) c = '?';
  return out;
}

// The fields of one kind of event line, its kind word first; false when they are not.
using Words = std::span<const std::string_view>;

// The ms first and the screen's checksum last, in a line of `count` words.
bool timed(Words w, std::size_t count, Event& e) {
  // For "key 1500 0d 1a2b3c4d" count is 4: w[1] gives 1500 ms, w[3] the checksum, and w[2] is left
  // to the caller. Checking the size first is what keeps these indexes, and the caller's own,
  // inside the line.
  if (w.size() != count || w[count - 1].size() != 8) return false;
  auto ms = number<std::uint64_t>(w[1]);
  auto screen = number<std::uint32_t>(w[count - 1], 16);
  if (!ms || !screen) return false;
  e.ms = *ms;
  e.screen = *screen;
  return true;
}

bool key_fields(Words w, Event& e) {
  // timed goes first because only its word count makes w[2] certain to exist. Two hex digits
  // cannot exceed FF, so the cast to a byte loses nothing.
  auto b = timed(w, 4, e) && w[2].size() == 2 ? number<unsigned>(w[2], 16) : std::nullopt;
  if (b) e.input = static_cast<Byte>(*b);
  return b.has_value();
}

bool mouse_fields(Words w, Event& e) {
  if (!timed(w, 6, e)) return false;
  auto kind = std::find(kMouseKinds.begin(), kMouseKinds.end(), w[2]);
  auto row = number<unsigned>(w[3]), col = number<unsigned>(w[4]);
  // Rows and columns count from 0, so kRows and kCols themselves are already outside the screen.
  if (kind == kMouseKinds.end() || !row || !col || *row >= console::kRows || *col >= console::kCols) return false;
  e.input = console::Mouse{static_cast<console::Mouse::Kind>(kind - kMouseKinds.begin()), static_cast<int>(*row),
                           static_cast<int>(*col)};
  return true;
}

bool idle_fields(Words w, Event& e) { return timed(w, 3, e); }

bool quit_fields(Words w, Event& e) {
  auto sig = timed(w, 4, e) ? number<unsigned>(w[2]) : std::nullopt;
  if (!sig || *sig > 64) return false;
  e.signal = static_cast<int>(*sig);
  return true;
}

bool clock_fields(Words w, Event& e) {
  auto t = w.size() == 2 || w.size() == 3 ? time_of_day(w[1]) : std::nullopt;
  if (!t) return false;
  e.time = *t;
  // Without a third word the reading stands for one, the default of repeat. A count starts at
  // "*2", because event_line writes none for a single reading, and "*1" is refused.
  if (w.size() == 2) return true;
  auto n = w[2].size() > 1 && w[2][0] == '*' ? number<std::uint32_t>(w[2].substr(1)) : std::nullopt;
  if (n) e.repeat = *n;
  return n && *n >= 2 && *n <= kMaxClockRepeat;
}

bool file_fields(Words w, Event& e) {
  auto name = w.size() >= 3 ? unescape(w[1]) : std::nullopt;
  if (!name) return false;
  e.name = std::move(*name);
  if (w[2] == "missing" || w[2] == "unreadable") {
    e.state = w[2] == "missing" ? Event::FileState::missing : Event::FileState::unreadable;
    return w.size() == 3;
  }
  // The length of the hex is compared, never twice the size, which could wrap.
  auto size = number<std::size_t>(w[2]);
  const std::string_view hex = w.size() == 4 ? w[3] : std::string_view();
  // A size of 0 comes without a hex word and any other size with exactly one. For "a.dat 3 0102ff"
  // the hex has 6 digits, and 6 / 2 matches the 3.
  if (!size || w.size() != (*size ? 4u : 3u) || hex.size() % 2 || hex.size() / 2 != *size) return false;
  // Room is made only after the size has matched the hex really present, so a short line that
  // claims a huge size cannot cause a huge allocation.
  e.bytes.resize(*size);
  for (std::size_t i = 0; i < *size; ++i) {
    int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    e.bytes[i] = static_cast<Byte>(hi << 4 | lo);
  }
  return true;
}

bool wrote_fields(Words w, Event& e) {
  if (w.size() != 4 || w[3].size() != 8) return false;
  auto name = unescape(w[1]);
  auto size = number<std::uint64_t>(w[2]);
  auto crc = number<std::uint32_t>(w[3], 16);
  if (!name || !size || !crc) return false;
  e.name = std::move(*name);
  e.size = *size;
  e.crc = *crc;
  return true;
}

bool handle_fields(Words w, Event& e) {
  auto n = w.size() == 2 ? number<unsigned>(w[1]) : std::nullopt;
  if (!n || *n > 65535) return false;
  e.handle = static_cast<int>(*n);
  return true;
}

// A line of the main menu (80 bytes), or the comfort mode's list of the saved games: 17 lines
// of a name, a level, a board and a time.
constexpr std::size_t kMaxShownText = 2048;

bool waiting_fields(Words w, Event& e) {
  auto text = w.size() == 2 ? unescape(w[1]) : std::nullopt;
  // The bound is on the text after unescaping; the word in the line may be up to three times as
  // long.
  if (!text || text->empty() || text->size() > kMaxShownText) return false;
  e.name = std::move(*text);
  return true;
}

struct EventParser {
  Kind kind;
  bool (*fields)(Words, Event&);
};
// parse_event searches this table, so a kind without a row here could be written by event_line but
// would be refused on reading.
constexpr EventParser kParsers[] = {
    {Kind::key, key_fields},     {Kind::mouse, mouse_fields}, {Kind::idle, idle_fields},
    {Kind::quit, quit_fields},   {Kind::clock, clock_fields}, {Kind::file, file_fields},
    {Kind::wrote, wrote_fields}, {Kind::handle, handle_fields}, {Kind::waiting, waiting_fields},
};

// One event line into `e`, which starts afresh; false when it is not one.
bool parse_event(Words w, Event& e) {
  // Looks at w[0] without a check: the caller has to rule out an empty line first, as peek does.
  for (const auto& p : kParsers)
    if (kind_name(p.kind) == w[0]) {
      e.kind = p.kind;
      return p.fields(w, e);
    }
  return false;
}

std::optional<EndState> parse_end(Words w) {
  // end purse P found F clock H:MM:SS screen CRC
  if (w.size() != 9 || w[1] != "purse" || w[3] != "found" || w[5] != "clock" || w[7] != "screen" ||
      w[8].size() != 8)
    return std::nullopt;
  auto purse = number<unsigned>(w[2]), found = number<unsigned>(w[4]);
  auto screen = number<std::uint32_t>(w[8], 16);
  const std::string_view c = w[6];
  auto colon = c.find(':');
  // Only the hours vary in length; the first colon fixes the rest. In "1:02:03" it stands at 1,
  // the size is 1 + 6 = 7 and the second colon is at 1 + 3 = 4. The size is compared before
  // c[colon + 3] is read, which keeps that index in range.
  if (!purse || !found || !screen || *purse > 255 || *found > 255 || colon == std::string_view::npos ||
      c.size() != colon + 6 || c[colon + 3] != ':')
    return std::nullopt;
  auto h = number<unsigned>(c.substr(0, colon)), m = number<unsigned>(c.substr(colon + 1, 2)),
       s = number<unsigned>(c.substr(colon + 4, 2));
  if (!h || !m || !s || *h > 255 || *m > 255 || *s > 255) return std::nullopt;  // each a byte of the game's
  return EndState{static_cast<int>(*purse), static_cast<int>(*found), static_cast<int>(*h),
                  static_cast<int>(*m),     static_cast<int>(*s),     *screen};
}

// CRC-32 of zip and PNG, eight bytes at a time ("slicing by 8"): table k gives the CRC of a
// byte followed by k zero bytes. Every event checks a screen of 4,002 bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables kCrc = [] {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // The subtraction gives all ones when the low bit of c is set and zero when it is not, so the
    // polynomial, in its reflected form, is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][i] = c;
  }
  // Each table is made from the one before it and from table 0, so k has to go upwards.
  for (std::size_t k = 1; k < t.size(); ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}();

std::uint32_t crc_step(std::uint32_t crc, Byte b) { return (crc >> 8) ^ kCrc[0][(crc ^ b) & 0xFFu]; }

// Put together byte by byte, so the result does not depend on the machine's byte order and p needs
// no alignment.
std::uint32_t le32(const Byte* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Without the inversions at the start and the end.
std::uint32_t crc_run(std::uint32_t crc, std::span<const Byte> bytes) {
  const Byte* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    // The running CRC is folded into the first four bytes. The first of the eight bytes has seven
    // after it and so looks in table 7, the last has none and looks in table 0; the XOR of the
    // eight entries equals eight calls of crc_step.
    const std::uint32_t lo = le32(p) ^ crc, hi = le32(p + 4);
    crc = kCrc[7][lo & 0xFFu] ^ kCrc[6][lo >> 8 & 0xFFu] ^ kCrc[5][lo >> 16 & 0xFFu] ^ kCrc[4][lo >> 24] ^
          kCrc[3][hi & 0xFFu] ^ kCrc[2][hi >> 8 & 0xFFu] ^ kCrc[1][hi >> 16 & 0xFFu] ^ kCrc[0][hi >> 24];
  }
  // The up to seven bytes left over go one at a time.
  for (; n > 0; ++p, --n) crc = crc_step(crc, *p);
  return crc;
}

}  // namespace

// The result of one call can be passed as `crc` to the next to go on with more bytes: ~crc undoes
// the last inversion of the earlier call. The default of 0 becomes the all-ones start of a new
// CRC.
std::uint32_t crc32(std::span<const Byte> bytes, std::uint32_t crc) {
  return ~crc_run(~crc, bytes);
}

std::string hex8(std::uint32_t v) {
  char text[9];
  // Padded with zeros to the width that timed, wrote_fields and parse_end insist on: 255 gives
  // 000000ff. The ninth char of the buffer is for the terminating null.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

std::string name_in(const std::filesystem::path& root, const std::filesystem::path& path) {
  // Worked out from the text of the paths alone, without looking at the disk or following links:
  // /d/a/b below /d gives a/b. Both paths therefore have to be spelled from the same starting
  // point.
  return path.lexically_relative(root).generic_string();
}

std::uint32_t screen_checksum(const console::Screen& screen) {
  // The cells as they lie in memory, each character then its attribute, without a copy.
  static_assert(sizeof(console::Cell) == 2 && offsetof(console::Cell, ch) == 0 && offsetof(console::Cell, attr) == 1);
  static_assert(sizeof(screen.cells) == console::kRows * console::kCols * sizeof(console::Cell));
  const std::span<const Byte> cells(reinterpret_cast<const Byte*>(screen.cells.data()), sizeof(screen.cells));
  const Byte cursor[] = {static_cast<Byte>(screen.row), static_cast<Byte>(screen.col)};
  // The second run goes on from the first without an inversion between them, so this is one CRC
  // over the cells followed by the cursor's row and column.
  return ~crc_run(crc_run(~0u, cells), cursor);
}

EndState end_state(const sumgrid::App& app) {
  return EndState{app.game.gs.reserve,         app.game.gs.found_count,     app.game.clock_hours,
                  app.game.gs.elapsed_minutes, app.game.gs.elapsed_seconds, screen_checksum(app.con.screen)};
}

// Settings at their defaults get no line, and a reader then keeps the same defaults. Only the
// first line has a fixed place: read_header takes the others in any order.
std::string header_text(const Header& h) {
  std::string out = std::string(kMagic) + " " + std::to_string(h.version) + "\n";
  out += "program " + h.program + "\n";
  if (h.seed) out += (h.seed->daily ? "daily " : "seed ") + h.seed->text + "\n";
  if (h.term_cols > 0 && h.term_rows > 0)
    out += "terminal " + std::to_string(h.term_cols) + "x" + std::to_string(h.term_rows) + "\n";
  if (h.reader) out += "reader\n";
  if (h.comfort) out += "comfort\n";
  if (h.resumed) out += "resume " + file_words(h.resumed->name, h.resumed->bytes) + "\n";
  return out;
}

std::string event_line(const Event& e) {
  std::string out(kind_name(e.kind));
  // Puts a kind's own words between the ms and the checksum, where the parser's timed expects
  // them. `middle` brings its own leading space, so the empty one of an idle event leaves no
  // double space, which would read back as an empty word.
  auto timed = [&](std::string_view middle) {
    out += ' ';
    out += std::to_string(e.ms);
    out += middle;
    out += ' ';
    out += hex8(e.screen);
  };
  switch (e.kind) {
    case Kind::key: {
      // kind and input have to agree: std::get throws when the variant holds the other type.
      const Byte b = std::get<Byte>(e.input);
      const char hex[] = {' ', kHex[b >> 4], kHex[b & 0xF], '\0'};
      timed(hex);
      break;
    }
    case Kind::mouse: {
      const auto& m = std::get<console::Mouse>(e.input);
      timed(" " + std::string(kMouseKinds[static_cast<std::size_t>(m.kind)]) + " " + std::to_string(m.row) + " " +
            std::to_string(m.col));
      break;
    }
    case Kind::idle: timed(""); break;
    case Kind::quit: timed(" " + std::to_string(e.signal)); break;
    case Kind::clock:
      out += " " + time_text(e.time);
      if (e.repeat > 1) out += " *" + std::to_string(e.repeat);
      break;
    case Kind::file:
      if (e.state == Event::FileState::content)
        out += " " + file_words(e.name, e.bytes);
      else
        out += " " + escape(e.name) + (e.state == Event::FileState::missing ? " missing" : " unreadable");
      break;
    case Kind::wrote: out += " " + escape(e.name) + " " + std::to_string(e.size) + " " + hex8(e.crc); break;
    case Kind::handle: out += " " + std::to_string(e.handle); break;
    case Kind::waiting: out += " " + escape(e.name); break;
  }
  return out + "\n";
}

std::string end_line(const EndState& end) {
  char clock[32];
  std::snprintf(clock, sizeof clock, "%d:%02d:%02d", end.hours, end.minutes, end.seconds);
  return "end purse " + std::to_string(end.purse) + " found " + std::to_string(end.found) + " clock " + clock +
         " screen " + hex8(end.screen) + "\n";
}

void RecordingReader::refuse(int line, const std::string& why) const {
  throw Refused("line " + std::to_string(line) + ": " + why);
}

bool RecordingReader::fill() {
  // A reader over text has no descriptor; held_ was the whole input from the start, so once it is
  // used up the input is over.
  if (fd_ < 0) return false;
  buf_.resize(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(line_no_ + 1, std::strerror(errno));
    // held_ points into buf_, so a refill is allowed only when held_ is empty, which next_line
    // checks before it calls. A read of 0 bytes leaves it empty and reports the end.
    held_ = std::string_view(buf_.data(), static_cast<std::size_t>(n));
    return n > 0;
  }
}

bool RecordingReader::next_line() {
  // Hands out the line read_header read one too far; line_, words_ and line_no_ still describe it.
  if (pending_) {
    pending_ = false;
    return true;
  }
  line_.clear();
  for (;;) {
    if (held_.empty() && !fill()) {
      // With nothing gathered the input ended cleanly after a line end; with part of a line in
      // hand it was cut off. The number is one higher because a line is counted only once it is
      // complete.
      if (line_.empty()) return false;
      refuse(line_no_ + 1, "cut off in the middle");
    }
    const std::size_t nl = held_.find('\n');
    // Without a line end in this piece nl is npos, the largest size there is, so the whole piece
    // is taken and the loop goes on to the next one.
    const std::size_t take = std::min(nl, held_.size());
    // Tested before the append, so line_ never outgrows the bound. The bound counts the line end
    // too, so the longest text that passes is kMaxLineBytes - 1 characters.
    if (line_.size() + take >= kMaxLineBytes)
      refuse(line_no_ + 1, "a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    line_.append(held_.substr(0, take));
    held_.remove_prefix(nl == std::string_view::npos ? take : take + 1);
    if (nl != std::string_view::npos) {
      ++line_no_;
      // Split only when the line is complete, since an append can move line_'s storage and leave
      // earlier views dangling.
      split_words(line_, words_);
      return true;
    }
  }
}

const Header& RecordingReader::read_header() {
  if (!next_line()) refuse(1, "empty, not a sumgrid recording");
  if (words_.size() != 2 || words_[0] != kMagic || !number<int>(words_[1])) refuse(1, "not a sumgrid recording");
  if (*number<int>(words_[1]) != kFormatVersion)
    refuse(1, "a recording of format version " + shown(words_[1]) + "; this program reads version " +
                  std::to_string(kFormatVersion));
  while (next_line()) {
    const std::string_view line = line_;
    auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (word == "program") {
      header_.program = rest;
    } else if (word == "seed" || word == "daily") {
      if (!console::seed_problem(rest).empty()) refuse(line_no_, "not a seed that can be played");
      if (word == "daily" && !console::is_day_text(rest)) refuse(line_no_, "not a day the calendar has");
      header_.seed = run::RunSeed{std::string(rest), word == "daily"};
    } else if (word == "terminal") {
      auto x = rest.find('x');
      // "80x25" has its x at 2 and gives 80 and 25. Without an x the whole rest is tried as the
      // columns, rows stays empty and the line is refused.
      auto cols = number<unsigned>(rest.substr(0, x));
      auto rows = x == std::string_view::npos ? std::nullopt : number<unsigned>(rest.substr(x + 1));
      if (!cols || !rows || *cols < 1 || *rows < 1 || *cols > 9999 || *rows > 9999)
        refuse(line_no_, "not a terminal size");
      header_.term_cols = static_cast<int>(*cols);
      header_.term_rows = static_cast<int>(*rows);
    } else if (word == "reader" && rest.empty()) {
      header_.reader = true;
    } else if (word == "comfort" && rest.empty()) {
      header_.comfort = true;
    } else if (word == "resume") {
      // Read as a file line is; the game in it is checked as --resume checks a kept file.
      Event file;
      // file_fields never looks at the first word, so it reads a resume line unchanged. A second
      // resume line is refused before it is parsed.
      if (header_.resumed || !file_fields(words_, file) || file.state != Event::FileState::content ||
          !storage::is_kept_name(file.name))
        refuse(line_no_, "not a kept game's file that can be read");
      std::string problem;
      if (!storage::parse_kept_image(file.bytes, &problem)) refuse(line_no_, shown(file.name) + ": " + problem);
      header_.resumed = Resumed{std::move(file.name), std::move(file.bytes)};
    } else {
      // Anything that is no header line ends the header, "reader" with a word after it included;
      // peek then refuses what is no event either.
      pending_ = true;  // the first event
      break;
    }
  }
  return header_;
}

const Event* RecordingReader::peek() {
  // Gives the same event until pop clears have_. The pointer is to event_, which the next peek
  // after a pop overwrites, so a caller that keeps an event has to copy it.
  if (have_) return &event_;
  if (ended_) return nullptr;
  if (!next_line()) refuse(line_no_ + 1, "incomplete: it has no end line (was it cut short?)");
  if (words_.empty()) refuse(line_no_, "an empty line");
  if (words_[0] == "end") {
    auto end = parse_end(words_);
    if (!end) refuse(line_no_, "not an end line that can be read");
    end_ = *end;
    ended_ = true;
    // next_line has already counted the extra line, so line_no_ names that one and not the end
    // line.
    if (next_line()) refuse(line_no_, "more after the end line");
    return nullptr;
  }
  // parse_event sets only the fields its kind has, so the others have to be reset here, or a clock
  // line without a count would inherit the repeat of an earlier one.
  event_ = Event{};
  if (!parse_event(words_, event_))
    refuse(line_no_, "not an event that can be read: " + shown(std::string_view(line_).substr(0, 40)));
  event_.line = line_no_;
  have_ = true;
  return &event_;
}

Parsed parse_recording(std::string_view text) {
  Parsed out;
  try {
    RecordingReader reader(text);
    Recording r;
    r.header = reader.read_header();
    // The loop ends only when peek has met the end line, which is what makes end() valid below.
    // Any failure before that leaves `recording` empty and fills in `problem`.
    for (const Event* e; (e = reader.peek()); reader.pop()) r.events.push_back(*e);
    r.end = reader.end();
    out.recording = std::move(r);
  } catch (const Refused& e) {
    out.problem = e.what();
  }
  return out;
}

std::string describe(const Event& e) {
  std::string what;
  switch (e.kind) {
    case Kind::key: what = "a key"; break;
    case Kind::mouse: what = "a mouse event"; break;
    case Kind::idle: what = "a wait without a key"; break;
    case Kind::quit: what = "the end of the run"; break;
    case Kind::clock: what = "a clock reading"; break;
    case Kind::file: what = "a read of " + e.name; break;
    case Kind::wrote: what = "a write of " + e.name; break;
    case Kind::handle: what = "the handle of a file"; break;
    case Kind::waiting: what = "the main menu's line on kept games"; break;
  }
  return what + " (line " + std::to_string(e.line) + ")";
}

std::string describe(const EndState& end) {
  std::string line = end_line(end);
  // Removes the line end that end_line adds, then the four characters in front of the purse.
  line.pop_back();
  return line.substr(4);  // without "end "
}

}  // namespace replay
