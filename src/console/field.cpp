#include "field.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace console {

namespace {
void cursor_by(Console& con, int delta) {
  auto [row, col] = con.get_cursor();
  con.set_cursor(row, col + delta);
}

}  // namespace

void end_field(std::span<Byte> buffer, std::size_t at, std::string_view terminator) {
  for (char c : terminator) {
    if (at < buffer.size()) buffer[at++] = static_cast<Byte>(c);
  }
  if (at < buffer.size()) buffer[at] = 0;
}

namespace {

// Where the terminator of a name typed before stands (at most n), with end_field's zero after
// it, if it does.
std::optional<int> typed_end(std::span<const Byte> buffer, int n, std::string_view terminator) {
  for (int at = 0; at <= n; ++at) {
    const auto from = static_cast<std::size_t>(at);
    if (from + terminator.size() < buffer.size() && buffer[from + terminator.size()] == 0 &&
        std::equal(terminator.begin(), terminator.end(), buffer.begin() + at,
                   [](char c, Byte b) { return static_cast<Byte>(c) == b; }))
      return at;
  }
  return std::nullopt;
}

// Clears `con.typing` when the edit ends, but not when a quit or a failure leaves it: the game
// is then kept with what was typed.
struct Typing {
  Console& con;
  int unwinding = std::uncaught_exceptions();
  ~Typing() {
    if (std::uncaught_exceptions() == unwinding) con.typing.reset();
  }
};

// The field as line editors have it: it starts empty on a blank line, typing stops when it is
// full, Backspace erases the last character, and nothing of an earlier entry can slip in.
FieldResult edit_erasing(Console& con, std::span<Byte> buffer, int n, std::string_view terminator, FieldKind kind) {
  const bool go_on = std::exchange(con.typed_before, false) && kind == FieldKind::name;
  const auto before = go_on ? typed_end(buffer, n, terminator) : std::nullopt;
  int len = before ? std::min(*before, n) : 0;
  std::fill(buffer.begin() + len, buffer.begin() + n, Byte{0});
  const auto [row, col] = con.get_cursor();
  con.fill_cells(' ', con.read_cell().attr, kCols - col);
  // As the entry stood when the game was left: what was typed shown again.
  for (int i = 0; i < len; ++i) {
    const Byte b = buffer[static_cast<std::size_t>(i)] == 0 ? Byte{' '} : buffer[static_cast<std::size_t>(i)];
    con.write_glyphs(std::string_view(reinterpret_cast<const char*>(&b), 1));
  }
  con.set_cursor(row, col + len);
  Typing typing{con};
  for (;;) {
    if (kind == FieldKind::name)
      con.typing = Console::Typing{buffer.data(), buffer.size(), static_cast<std::size_t>(len), terminator};
    Byte k = con.read_key();
    if (k == key::enter) break;
    if (k == key::esc) return FieldResult::cancelled;
    if (k == key::extended) {
      const Byte scan = con.read_key();
      if (scan != key::left) continue;  // nothing to step over: the cursor stays at the end
      k = key::backspace;
    }
    if (k == key::backspace) {
      if (len == 0) continue;
      buffer[static_cast<std::size_t>(--len)] = 0;
      con.set_cursor(row, col + len);
      con.write_text(" ");
    } else if (len < n) {
      buffer[static_cast<std::size_t>(len++)] = k;
      con.set_cursor(row, col + len - 1);
      con.write_glyphs(std::string_view(reinterpret_cast<const char*>(&k), 1));
    }
    con.set_cursor(row, col + len);
  }
  end_field(buffer, kind == FieldKind::number ? static_cast<std::size_t>(n) : static_cast<std::size_t>(len),
            terminator);
  return FieldResult::accepted;
}

}  // namespace

FieldResult edit_field(Console& con, std::span<Byte> buffer, int n, std::string_view terminator,
                       FieldKind kind, FieldStyle style) {
  n = std::clamp(n, 1, static_cast<int>(buffer.size()));
  if (style == FieldStyle::erasing) return edit_erasing(con, buffer, n, terminator, kind);
  int p = 0;
  int furthest = -1;  // furthest position typed into during this entry
  const bool go_on = std::exchange(con.typed_before, false) && kind == FieldKind::name;
  const auto before = go_on ? typed_end(buffer, n, terminator) : std::nullopt;
  if (before) {
    // As the entry stood when the game was left: what was typed shown again, the rest cleared.
    for (; p < *before; ++p) {
      const Byte b = buffer[static_cast<std::size_t>(p)];
      if (b != 0) {
        con.put_char(b);
      } else {
        cursor_by(con, 1);
      }
    }
    furthest = *before - 1;
    std::fill(buffer.begin() + p, buffer.begin() + std::max(p, n - 1), Byte{0});
    if (p >= n) {
      cursor_by(con, -1);
      p = n - 1;
    }
  } else {
    std::fill(buffer.begin(), buffer.begin() + (n - 1), Byte{0});  // the last position keeps its byte
  }
  Typing typing{con};

  for (;;) {
    if (kind == FieldKind::name)
      con.typing = Console::Typing{buffer.data(), buffer.size(), static_cast<std::size_t>(furthest + 1), terminator};
    Byte k = con.read_key();
    if (k == key::enter) break;
    if (k == key::esc) return FieldResult::cancelled;

    bool back = k == key::backspace;
    if (k == key::extended) {
      Byte scan = con.read_key();
      if (scan == key::left) {
        back = true;
      } else if (scan == key::right) {
        cursor_by(con, 1);
        ++p;
      } else {
        continue;  // other arrows and function keys do nothing here
      }
    } else if (!back) {
      buffer[static_cast<std::size_t>(p)] = k;
      con.put_char(k);
      furthest = std::max(furthest, p);
      ++p;
    }

    if (back && p > 0) {
      // Step back onto the previous character; it is shown again, not erased. It is drawn as
      // a glyph, since the kept last position may hold any byte a file brought.
      cursor_by(con, -1);
      --p;
      con.write_glyphs(std::string_view(reinterpret_cast<const char*>(&buffer[static_cast<std::size_t>(p)]), 1));
      cursor_by(con, -1);
    }

    if (p >= n) {
      cursor_by(con, -1);
      p = n - 1;
    }
  }

  end_field(buffer, kind == FieldKind::number ? static_cast<std::size_t>(n) : static_cast<std::size_t>(furthest + 1),
            terminator);
  return FieldResult::accepted;
}

}  // namespace console
