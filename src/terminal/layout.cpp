/*
 * Centres the game's screen on the terminal, words the notice painted instead when it does not
 * fit, and picks a character to draw for each byte.
 */
#include "layout.h"

#include "console/codepage.h"

namespace terminal {

Layout layout_for(int lines, int cols) {
  Layout l;
  l.fits = lines >= kMinLines && cols >= console::kCols;
  if (!l.fits) return l;
  l.rows = lines >= console::kRows ? console::kRows : kMinLines;
  // An odd spare line goes below: 30 lines leave 5 spare, so top is 2.
  l.top = (lines - l.rows) / 2;
  l.left = (cols - console::kCols) / 2;
  return l;
}

std::string size_notice(int lines, int cols) {
  return "sumgrid needs a terminal of at least " + std::to_string(console::kCols) + " x " +
         std::to_string(kMinLines) + "; this one is " + std::to_string(cols) + " x " +
         std::to_string(lines) +
         ": enlarge the window, or press q or Esc to leave";
}

GlyphTable glyph_table(const std::function<bool(char32_t)>& shows) {
  GlyphTable t{};
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<console::Byte>(b);
    char32_t c = console::mik_to_unicode(byte);
    t[static_cast<std::size_t>(b)] = c < 0x80 || shows(c) ? c : static_cast<char32_t>(console::ascii_standin(byte));
  }
  return t;
}

}  // namespace terminal
