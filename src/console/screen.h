#pragma once
// The in-memory 80 x 25 text screen the whole game draws on.
#include <array>
#include <cstdint>
#include <string>

namespace console {

using Byte = std::uint8_t;
using Attr = std::uint8_t;  // PC attribute: fg bits 0-3, bg bits 4-6, blink bit 7

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
// The row the original game leaves empty. What it shows in each mode is settled in one place,
// app/bottom_row.h; the terminal's presenter only times how it is sent.
inline constexpr int kBottomRow = kRows - 1;
inline constexpr Attr kPlainAttr = 0x07;  // light grey on black

struct Cell {
  Byte ch = ' ';
  Attr attr = kPlainAttr;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<std::array<Cell, kCols>, kRows> cells{};
  int row = 0;  // cursor
  int col = 0;
  Byte mode = 3;         // current video mode; 3 stands for "whatever the terminal had"
  unsigned bells = 0;    // bells rung so far; the presenter sounds new ones

  static bool inside(int r, int c) { return r >= 0 && r < kRows && c >= 0 && c < kCols; }
  Cell& at(int r, int c) { return cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }
  const Cell& at(int r, int c) const {
    return cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }
  void blank(Attr attr) {
    for (auto& line : cells)
      for (auto& cell : line) cell = Cell{' ', attr};
  }
  // The characters of columns [from, from + count) of a row, for tests and diagnostics.
  std::string text(int r, int from = 0, int count = kCols) const {
    std::string s;
    for (int c = from; c < from + count && c < kCols; ++c) s.push_back(static_cast<char>(at(r, c).ch));
    return s;
  }
};

}  // namespace console
