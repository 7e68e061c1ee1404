#include "format.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "console/seed.h"
#include "files/regular_file.h"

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
    if (i + 2 >= word.size()) return std::nullopt;
    int hi = hex_digit(word[i + 1]), lo = hex_digit(word[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return out;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

template <class T>
std::optional<T> number(std::string_view word, int base = 10) {
  T v{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, base);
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

constexpr std::array<std::string_view, 3> kMouseKinds = {"click", "up", "down"};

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
  }
  return "?";
}

// One event line without its kind word; nothing when it is not one.
std::optional<Event> parse_event(const std::vector<std::string_view>& w) {
  Event e;
  const std::string_view kind = w[0];
  auto timed = [&](std::size_t count) -> bool {
    if (w.size() != count) return false;
    auto ms = number<std::uint64_t>(w[1]);
    auto screen = number<std::uint32_t>(w[count - 1], 16);
    if (!ms || !screen || w[count - 1].size() != 8) return false;
    e.ms = *ms;
    e.screen = *screen;
    return true;
  };
  if (kind == "key") {
    e.kind = Kind::key;
    if (!timed(4) || w[2].size() != 2) return std::nullopt;
    auto b = number<unsigned>(w[2], 16);
    if (!b) return std::nullopt;
    e.input = static_cast<Byte>(*b);
  } else if (kind == "mouse") {
    e.kind = Kind::mouse;
    if (!timed(6)) return std::nullopt;
    console::Mouse m;
    std::size_t k = 0;
    while (k < kMouseKinds.size() && kMouseKinds[k] != w[2]) ++k;
    auto row = number<int>(w[3]), col = number<int>(w[4]);
    if (k == kMouseKinds.size() || !row || !col || *row >= console::kRows || *col >= console::kCols)
      return std::nullopt;
    m.kind = static_cast<console::Mouse::Kind>(k);
    m.row = *row;
    m.col = *col;
    e.input = m;
  } else if (kind == "idle") {
    e.kind = Kind::idle;
    if (!timed(3)) return std::nullopt;
  } else if (kind == "quit") {
    e.kind = Kind::quit;
    if (!timed(4)) return std::nullopt;
    auto sig = number<int>(w[2]);
    if (!sig || *sig > 64) return std::nullopt;
    e.signal = *sig;
  } else if (kind == "clock") {
    e.kind = Kind::clock;
    if (w.size() != 2 && w.size() != 3) return std::nullopt;
    auto t = time_of_day(w[1]);
    if (!t) return std::nullopt;
    e.time = *t;
    if (w.size() == 3) {
      auto n = w[2].size() > 1 && w[2][0] == '*' ? number<std::uint32_t>(w[2].substr(1)) : std::nullopt;
      if (!n || *n < 2) return std::nullopt;
      e.repeat = *n;
    }
  } else if (kind == "file") {
    e.kind = Kind::file;
    if (w.size() < 3) return std::nullopt;
    auto name = unescape(w[1]);
    if (!name) return std::nullopt;
    e.name = *name;
    if (w[2] == "missing" || w[2] == "unreadable") {
      if (w.size() != 3) return std::nullopt;
      e.state = w[2] == "missing" ? Event::FileState::missing : Event::FileState::unreadable;
    } else {
      auto size = number<std::size_t>(w[2]);
      if (!size || w.size() != (*size ? 4u : 3u) || (*size && w[3].size() != 2 * *size)) return std::nullopt;
      e.bytes.resize(*size);
      for (std::size_t i = 0; i < *size; ++i) {
        int hi = hex_digit(w[3][2 * i]), lo = hex_digit(w[3][2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        e.bytes[i] = static_cast<Byte>(hi << 4 | lo);
      }
    }
  } else if (kind == "wrote") {
    e.kind = Kind::wrote;
    if (w.size() != 4 || w[3].size() != 8) return std::nullopt;
    auto name = unescape(w[1]);
    auto size = number<std::uint64_t>(w[2]);
    auto crc = number<std::uint32_t>(w[3], 16);
    if (!name || !size || !crc) return std::nullopt;
    e.name = *name;
    e.size = *size;
    e.crc = *crc;
  } else if (kind == "handle") {
    e.kind = Kind::handle;
    auto n = w.size() == 2 ? number<int>(w[1]) : std::nullopt;
    if (!n || *n > 65535) return std::nullopt;
    e.handle = *n;
  } else {
    return std::nullopt;
  }
  return e;
}

std::optional<EndState> parse_end(const std::vector<std::string_view>& w) {
  // end purse P found F clock H:MM:SS screen CRC
  if (w.size() != 9 || w[1] != "purse" || w[3] != "found" || w[5] != "clock" || w[7] != "screen" ||
      w[8].size() != 8)
    return std::nullopt;
  EndState end;
  auto purse = number<int>(w[2]), found = number<int>(w[4]);
  auto screen = number<std::uint32_t>(w[8], 16);
  const std::string_view c = w[6];
  auto colon = c.find(':');
  if (!purse || !found || !screen || colon == std::string_view::npos || c.size() != colon + 6 ||
      c[colon + 3] != ':')
    return std::nullopt;
  auto h = number<int>(c.substr(0, colon)), m = number<int>(c.substr(colon + 1, 2)),
       s = number<int>(c.substr(colon + 4, 2));
  if (!h || !m || !s) return std::nullopt;
  end = EndState{*purse, *found, *h, *m, *s, *screen};
  return end;
}

}  // namespace

std::uint32_t crc32(std::span<const Byte> bytes, std::uint32_t crc) {
  crc = ~crc;
  for (Byte b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

std::string name_in(const std::filesystem::path& root, const std::filesystem::path& path) {
  return path.lexically_relative(root).generic_string();
}

std::uint32_t screen_checksum(const console::Screen& screen) {
  std::vector<Byte> bytes;
  bytes.reserve(console::kRows * console::kCols * 2 + 2);
  for (const auto& line : screen.cells)
    for (const auto& cell : line) {
      bytes.push_back(cell.ch);
      bytes.push_back(cell.attr);
    }
  bytes.push_back(static_cast<Byte>(screen.row));
  bytes.push_back(static_cast<Byte>(screen.col));
  return crc32(bytes);
}

EndState end_state(const sumgrid::App& app) {
  return EndState{app.game.gs.reserve,         app.game.gs.found_count,     app.game.clock_hours,
                  app.game.gs.elapsed_minutes, app.game.gs.elapsed_seconds, screen_checksum(app.con.screen)};
}

std::string header_text(const Header& h) {
  std::string out = std::string(kMagic) + " " + std::to_string(h.version) + "\n";
  out += "program " + h.program + "\n";
  if (h.seed) out += (h.seed->daily ? "daily " : "seed ") + h.seed->text + "\n";
  if (h.term_cols > 0 && h.term_rows > 0)
    out += "terminal " + std::to_string(h.term_cols) + "x" + std::to_string(h.term_rows) + "\n";
  if (h.reader) out += "reader\n";
  return out;
}

std::string event_line(const Event& e) {
  std::string out(kind_name(e.kind));
  auto timed = [&](const std::string& middle) {
    out += " " + std::to_string(e.ms) + middle + " " + hex8(e.screen);
  };
  switch (e.kind) {
    case Kind::key: {
      const Byte b = std::get<Byte>(e.input);
      timed(std::string(" ") + kHex[b >> 4] + kHex[b & 0xF]);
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
      out += " " + escape(e.name);
      if (e.state == Event::FileState::missing)
        out += " missing";
      else if (e.state == Event::FileState::unreadable)
        out += " unreadable";
      else
        out += " " + std::to_string(e.bytes.size()) + (e.bytes.empty() ? "" : " " + hex_bytes(e.bytes));
      break;
    case Kind::wrote: out += " " + escape(e.name) + " " + std::to_string(e.size) + " " + hex8(e.crc); break;
    case Kind::handle: out += " " + std::to_string(e.handle); break;
  }
  return out + "\n";
}

std::string end_line(const EndState& end) {
  char clock[32];
  std::snprintf(clock, sizeof clock, "%d:%02d:%02d", end.hours, end.minutes, end.seconds);
  return "end purse " + std::to_string(end.purse) + " found " + std::to_string(end.found) + " clock " + clock +
         " screen " + hex8(end.screen) + "\n";
}

Parsed parse_recording(std::string_view text) {
  Parsed out;
  auto fail = [&](int line, const std::string& why) {
    out.recording.reset();
    out.problem = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + why;
    return out;
  };
  Recording r;
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return fail(static_cast<int>(lines.size()) + 1, "cut off in the middle");
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (lines.empty()) return fail(0, "empty, not a sumgrid recording");
  auto first = words(lines[0]);
  if (first.size() != 2 || first[0] != kMagic) return fail(0, "not a sumgrid recording");
  auto version = number<int>(first[1]);
  if (!version) return fail(1, "not a sumgrid recording");
  if (*version != kFormatVersion)
    return fail(0, "a recording of format version " + std::string(first[1]) + "; this program reads version " +
                       std::to_string(kFormatVersion));
  r.header.version = *version;

  std::size_t i = 1;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int n = static_cast<int>(i) + 1;
    auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (word == "program") {
      r.header.program = rest;
    } else if (word == "seed" || word == "daily") {
      if (!console::seed_problem(rest).empty()) return fail(n, "not a seed that can be played");
      r.header.seed = shell::RunSeed{std::string(rest), word == "daily"};
    } else if (word == "terminal") {
      auto x = rest.find('x');
      auto cols = number<int>(rest.substr(0, x)), rows = x == std::string_view::npos ? std::nullopt
                                                                                      : number<int>(rest.substr(x + 1));
      if (!cols || !rows) return fail(n, "not a terminal size");
      r.header.term_cols = *cols;
      r.header.term_rows = *rows;
    } else if (line == "reader") {
      r.header.reader = true;
    } else {
      break;
    }
  }
  bool ended = false;
  for (; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    auto w = words(lines[i]);
    if (ended) return fail(n, "more after the end line");
    if (w.empty()) return fail(n, "an empty line");
    if (w[0] == "end") {
      auto end = parse_end(w);
      if (!end) return fail(n, "not an end line that can be read");
      r.end = *end;
      ended = true;
      continue;
    }
    auto e = parse_event(w);
    if (!e) return fail(n, "not an event that can be read: " + std::string(lines[i].substr(0, 40)));
    e->line = n;
    r.events.push_back(std::move(*e));
  }
  if (!ended) return fail(0, "incomplete: it has no end line (was it cut short?)");
  out.recording = std::move(r);
  return out;
}

Parsed read_recording(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return Parsed{std::nullopt, ec.message()};
  if (!std::filesystem::is_regular_file(status)) return Parsed{std::nullopt, "not a regular file"};
  const auto head = files::read_file_head(path, SIZE_MAX);
  if (head.error) return Parsed{std::nullopt, std::strerror(head.error)};
  return parse_recording(std::string(head.bytes.begin(), head.bytes.end()));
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
  }
  return what + " (line " + std::to_string(e.line) + ")";
}

std::string describe(const EndState& end) {
  std::string line = end_line(end);
  line.pop_back();
  return line.substr(4);  // without "end "
}

}  // namespace replay
