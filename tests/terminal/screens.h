#pragma once
// Screens as the game draws them, for the presenter's tests.
#include <string>
#include <string_view>

#include "console/screen.h"

namespace screens {

inline void put(console::Screen& s, int row, int col, std::string_view bytes, console::Attr attr = 0x07) {
  for (char c : bytes) s.at(row, col++) = console::Cell{static_cast<console::Byte>(c), attr};
}

// The main menu with the bar on line `bar`; the cursor under the menu.
inline console::Screen menu(int bar = 0) {
  console::Screen s;
  const char* lines[] = {"BEGIN ", "OPTIN", "LOAD  GAME ", "BEST RESUL"};
  for (int i = 0; i < 4; ++i) put(s, i, 0, lines[i], i == bar ? 0x70 : 0x07);
  s.row = 4;
  s.col = 0;
  return s;
}

// The play screen of a 2 x 2 board: open totals and line totals in cyan on blue, the first
// cell found (white on red), the cell cursor on cell `selected` (0x99 over an open cell, 0x51
// over the found one), the status lines at the bottom; the cursor after the clock.
inline console::Screen board(int selected) {
  console::Screen s;
  put(s, 0, 11, "RUND  00");
  put(s, 0, 50, "000 FINDED:    RESERV=022");
  put(s, 3, 5, "007", 0x13);
  put(s, 3, 9, "007", 0x13);
  for (int r = 0; r < 2; ++r) {
    put(s, 6 + r, 0, r == 0 ? "006" : "008", 0x13);
    for (int j = 0; j < 2; ++j) {
      int cell = r * 2 + j;
      console::Attr a = cell == 0 ? 0x4F : 0x07;
      if (cell == selected) a = static_cast<console::Attr>(0xA0 - a);
      put(s, 6 + r, 5 + 4 * j, cell == 0 ? "02" : "00", a);
    }
    put(s, 6 + r, 12, r == 0 ? "006" : "008", 0x13);
  }
  put(s, 10, 5, "007", 0x13);
  put(s, 10, 9, "007", 0x13);
  put(s, 22, 20, "CONTINIUE    (y/n) ?", 0x2C);
  put(s, 23, 0, "LIMIT");
  put(s, 23, 46, "LEVEL 01");
  put(s, 24, 0, "01  05                NORMAL                                    00:02");
  s.row = 23;
  s.col = 69;
  return s;
}

// A page of the high-score viewer: a double frame, the Bulgarian heading, a blinking message.
inline console::Screen viewer() {
  console::Screen s;
  put(s, 1, 10, "\xC9" + std::string(40, '\xCD') + "\xBB");
  for (int r = 2; r < 8; ++r) {
    put(s, r, 10, "\xBA");
    put(s, r, 51, "\xBA");
  }
  put(s, 8, 10, "\xC8" + std::string(40, '\xCD') + "\xBC");
  put(s, 3, 12, "\x88\x8C\x85   FINDED   LEVEL   TIME");  // ИМЕ
  put(s, 4, 12, "01 Ann        1       1  1\xB7. 05:09");  // ч
  put(s, 12, 0, "score1.dat -- CAN'T OPEN FILE  --");
  put(s, 14, 10, "SORRY THERE ISN'T WRITED RESULTTS ", 0x84);
  put(s, 22, 20, "<------->TO CONTINIUE");
  s.row = 22;
  s.col = 41;
  return s;
}

// Every attribute on a letter (rows 0-15, 16 a row) and every byte's glyph in 0x07 (rows
// 17-24, 32 a row); the blank bottom-right cell stays as it is.
inline console::Screen attributes() {
  console::Screen s;
  for (int a = 0; a < 256; ++a) s.at(a / 16, 2 * (a % 16)) = console::Cell{'A', static_cast<console::Attr>(a)};
  for (int b = 0; b < 256; ++b) s.at(17 + b / 32, 40 + b % 32) = console::Cell{static_cast<console::Byte>(b), 0x07};
  s.row = 16;
  s.col = 0;
  return s;
}

}  // namespace screens
