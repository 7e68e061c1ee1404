#pragma once
// Where the 80 x 25 screen goes on a terminal of a given size, and which glyph each byte is
// drawn with.
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "console/screen.h"

namespace terminal {

inline constexpr int kMinLines = 24;  // row 24 stays blank in every screen the game draws

struct Layout {
  bool fits = false;  // at least 80 x 24
  int top = 0;        // terminal row of screen row 0
  int left = 0;       // terminal column of screen column 0
  int rows = 0;       // screen rows shown: 25, or 24 on a 24-line terminal

  // The terminal position for the game's cursor; on a 24-line terminal row 24 shows on row 23.
  std::pair<int, int> cursor(int row, int col) const {
    return {top + (row < rows ? row : rows - 1), left + col};
  }
};

Layout layout_for(int lines, int cols);

std::string size_notice(int lines, int cols);

using GlyphTable = std::array<char32_t, 256>;
// The code page's glyph for every byte, or its ASCII stand-in where `shows` says the terminal
// cannot draw it in one cell.
GlyphTable glyph_table(const std::function<bool(char32_t)>& shows);

}  // namespace terminal
