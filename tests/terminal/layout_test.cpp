/*
 * Pins down where the 80-column, 25-row game screen lands on terminals of various sizes, what is
 * said when it cannot fit, and which characters replace those the terminal refuses. The tests call
 * plain functions with sizes or a predicate, so no terminal is needed.
 */
#include "terminal/layout.h"

#include <gtest/gtest.h>

#include "console/codepage.h"

namespace {

TEST(Layout, PlacesTheScreen) {
  const struct {
    int lines, cols;
    bool fits;
    // Margins are half the spare space, rounded down: 30 lines by 100 columns leave 5 and 20,
    // giving 2 and 10.
    int top, left, rows;
  } rows[] = {
      {25, 80, true, 0, 0, 25},
      {24, 80, true, 0, 0, 24},
      {30, 100, true, 2, 10, 25},
      {26, 81, true, 0, 0, 25},
      {24, 120, true, 0, 20, 24},
      {23, 80, false, 0, 0, 0},
      {25, 79, false, 0, 0, 0},
      {1, 1, false, 0, 0, 0},
  };
  for (const auto& r : rows) {
    terminal::Layout l = terminal::layout_for(r.lines, r.cols);
    EXPECT_EQ(l.fits, r.fits) << r.cols << " x " << r.lines;
    // The zeros in rows that do not fit are fillers, never compared.
    if (!r.fits) continue;
    EXPECT_EQ(l.top, r.top) << r.cols << " x " << r.lines;
    EXPECT_EQ(l.left, r.left) << r.cols << " x " << r.lines;
    EXPECT_EQ(l.rows, r.rows) << r.cols << " x " << r.lines;
  }
}

TEST(Layout, CursorOnTheMissingBottomRowShowsOneRowUp) {
  auto short_term = terminal::layout_for(24, 80);
  // With 24 rows shown the last is 23, so row 24 is clamped to it.
  EXPECT_EQ(short_term.cursor(24, 40), std::make_pair(23, 40));
  EXPECT_EQ(short_term.cursor(23, 5), std::make_pair(23, 5));
  EXPECT_EQ(short_term.cursor(4, 0), std::make_pair(4, 0));
  auto big = terminal::layout_for(30, 100);
  // The margins are added: 24 + 2 and 40 + 10.
  EXPECT_EQ(big.cursor(24, 40), std::make_pair(26, 50));
}

TEST(Layout, SizeNotice) {
  // Arguments go lines first, but the text puts columns first.
  EXPECT_EQ(terminal::size_notice(20, 70), "sumgrid needs a terminal of at least 80 x 24; this one is 70 x 20: enlarge the window, or "
            "press q or Esc to leave");
}

TEST(Layout, GlyphsTheTerminalCannotShowUseStandIns) {
  auto none = terminal::glyph_table([](char32_t) { return false; });
  auto all = terminal::glyph_table([](char32_t) { return true; });
  for (std::size_t b = 0; b < 256; ++b) {
    auto byte = static_cast<console::Byte>(b);
    EXPECT_EQ(all[b], console::mik_to_unicode(byte));
    EXPECT_EQ(none[b], static_cast<char32_t>(console::ascii_standin(byte)));
  }
  // Only what the terminal refuses is replaced.
  auto no_box = terminal::glyph_table([](char32_t c) { return c < 0x2500 || c > 0x257F; });
  // 0xC4 maps into the refused box-drawing range; 0x87, a Cyrillic letter, lies outside it and
  // stays.
  EXPECT_EQ(no_box[0xC4], U'-');
  EXPECT_EQ(no_box[0x87], U'З');
}

}  // namespace
