#include "field.h"

#include <algorithm>

namespace console {

namespace {
void cursor_by(Console& con, int delta) {
  auto [row, col] = con.get_cursor();
  con.set_cursor(row, col + delta);
}

void terminate(std::span<Byte> buffer, std::size_t at, std::string_view terminator) {
  for (char c : terminator) {
    if (at < buffer.size()) buffer[at++] = static_cast<Byte>(c);
  }
  if (at < buffer.size()) buffer[at] = 0;
}

// The field as line editors have it: it starts empty on a blank line, typing stops when it is
// full, Backspace erases the last character, and nothing of an earlier entry can slip in.
FieldResult edit_erasing(Console& con, std::span<Byte> buffer, int n, std::string_view terminator, FieldKind kind) {
  std::fill(buffer.begin(), buffer.begin() + n, Byte{0});
  const auto [row, col] = con.get_cursor();
  con.fill_cells(' ', con.read_cell().attr, kCols - col);
  int len = 0;
  for (;;) {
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
  terminate(buffer, kind == FieldKind::number ? static_cast<std::size_t>(n) : static_cast<std::size_t>(len),
            terminator);
  return FieldResult::accepted;
}

}  // namespace

FieldResult edit_field(Console& con, std::span<Byte> buffer, int n, std::string_view terminator,
                       FieldKind kind, FieldStyle style) {
  n = std::clamp(n, 1, static_cast<int>(buffer.size()));
  if (style == FieldStyle::erasing) return edit_erasing(con, buffer, n, terminator, kind);
  std::fill(buffer.begin(), buffer.begin() + (n - 1), Byte{0});  // the last position keeps its byte
  int p = 0;
  int furthest = -1;  // furthest position typed into during this entry

  for (;;) {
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

  terminate(buffer, kind == FieldKind::number ? static_cast<std::size_t>(n) : static_cast<std::size_t>(furthest + 1),
            terminator);
  return FieldResult::accepted;
}

}  // namespace console
