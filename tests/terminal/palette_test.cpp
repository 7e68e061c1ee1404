/*
 * Checks how a PC attribute byte becomes the colours and styles a terminal is asked for. The tests
 * follow the steps of that path: the PC colour number turned into an ANSI number or a 256-colour
 * entry, the depth chosen from the terminal's colours and the player's palette, and the pen that
 * pen_for builds from an attribute at that depth. The later tests sweep attributes to hold pen_for
 * to wider promises, that text stays visible and that different attributes look different. No
 * state passes between tests.
 */
#include "terminal/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using terminal::Colour;
using terminal::ColourDepth;
using terminal::Palette;
using terminal::Pen;
using terminal::pen_for;

// ANSI colour numbers
enum { black, red, green, yellow, blue, magenta, cyan, white };

Colour index(int n) { return {Colour::Kind::index, static_cast<std::uint32_t>(n)}; }

// The two numberings swap the lowest and third bits, which are blue and red: PC 1 is ANSI 4 and PC
// 4 is ANSI 1. The bright bit, 8, stays where it is, so PC 12 becomes 9.
TEST(Palette, PcColoursInAnsiOrder) {
  const int expected[16] = {black, blue, green, cyan, red, magenta, yellow, white,
                            8 + black, 8 + blue, 8 + green, 8 + cyan, 8 + red, 8 + magenta, 8 + yellow, 8 + white};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminal::ansi_colour(pc), expected[pc]) << "PC colour " << pc;
}

// The colour count alone does not settle the depth: 256 colours give fixed or sixteen depending on
// the palette, and a direct-colour terminal drops to eight when the player wants the terminal's
// own palette.
TEST(Palette, DepthFromWhatTheTerminalOffersAndWhatThePlayerAsked) {
  const struct {
    int colours;
    bool direct;
    Palette palette;
    ColourDepth depth;
  } rows[] = {
      {256, false, Palette::pc, ColourDepth::fixed},            // xterm-256color, tmux-256color
      {256, false, Palette::terminal, ColourDepth::sixteen},
      {88, false, Palette::pc, ColourDepth::sixteen},           // rxvt-unicode: no fixed 256 table
      {16, false, Palette::pc, ColourDepth::sixteen},
      {8, false, Palette::pc, ColourDepth::eight},              // xterm, screen, linux
      {8, false, Palette::terminal, ColourDepth::eight},
      {0x1000000, true, Palette::pc, ColourDepth::direct},      // xterm-direct
      {0x1000000, true, Palette::terminal, ColourDepth::eight}, // its palette has only 8 numbers
      {0, false, Palette::pc, ColourDepth::none},               // vt100, xterm-mono
  };
  for (const auto& r : rows)
    EXPECT_EQ(terminal::depth_for(r.colours, r.direct, r.palette), r.depth)
        << r.colours << " colours" << (r.direct ? ", direct" : "") << ", palette " << static_cast<int>(r.palette);
}

TEST(Palette, EveryPcColourHasAFixedEntryWithinTenStepsOfEachChannel) {
  for (int pc = 0; pc < 16; ++pc) {
    int entry = terminal::nearest_fixed_entry(terminal::pc_rgb(pc));
    // Entries 0 to 15 follow the user's theme, so only 16 and up have a colour that can be relied
    // on.
    EXPECT_GE(entry, 16) << "a themed colour for PC colour " << pc;
    std::uint32_t want = terminal::pc_rgb(pc), got = terminal::fixed_entry_rgb(entry);
    // Red, green and blue are compared one at a time. The limit of 10 is reached by brown:
    // 0xAA5500 goes to entry 130, 0xAF5F00, whose green is 95 against 85.
    for (int shift : {16, 8, 0})
      EXPECT_LE(std::abs(static_cast<int>(want >> shift & 0xFF) - static_cast<int>(got >> shift & 0xFF)), 10)
          << "PC colour " << pc << " as entry " << entry;
  }
  // The table itself: the cube's corners and the grey ramp's ends.
  EXPECT_EQ(terminal::fixed_entry_rgb(16), 0x000000u);
  EXPECT_EQ(terminal::fixed_entry_rgb(231), 0xFFFFFFu);
  // In the cube an entry is 16 + 36 * red + 6 * green + blue, each a level from 0 to 5: 130 is 16
  // + 108 + 6, so red level 3 (0xAF), green level 1 (0x5F) and no blue.
  EXPECT_EQ(terminal::fixed_entry_rgb(130), 0xAF5F00u);
  EXPECT_EQ(terminal::fixed_entry_rgb(232), 0x080808u);
  // The ramp climbs by 10 a step from 8, so its last entry is 8 + 23 * 10 = 238, or 0xEE.
  EXPECT_EQ(terminal::fixed_entry_rgb(255), 0xEEEEEEu);
}

TEST(Palette, AttributesOfTheGame) {
  const struct {
    // The low four bits are the foreground, the next three the background and the top bit blink:
    // 0x84 is red on black, blinking.
    console::Attr attr;
    // fg8 has no bright numbers to use, so it holds a base colour and the brightness moves to
    // bold.
    int fg16, fg8, bg;
    // bright is the bold expected at depths eight and none; at sixteen the colour number already
    // carries it.
    bool bright, blink;
  } rows[] = {
      {0x07, white, white, black, false, false},       // plain text
      {0x70, black, black, white, false, false},       // menu bar
      {0x13, cyan, cyan, blue, false, false},          // totals
      {0x2C, 8 + red, red, green, true, false},        // the questions after a board
      {0x4F, 8 + white, white, red, true, false},      // found cells
      {0x84, red, red, black, false, true},            // blinking message
      {0x99, 8 + blue, white, blue, true, true},       // the cell cursor: not blue on blue
      {0x51, blue, blue, magenta, false, false},       // the cell cursor on a found cell
      {0xF9, 8 + blue, blue, white, true, true},
      {0x60, black, black, yellow, false, false},      // brown background
  };
  for (const auto& r : rows) {
    Pen p16 = pen_for(r.attr, ColourDepth::sixteen);
    EXPECT_EQ(p16.fg, index(r.fg16)) << int{r.attr};
    EXPECT_EQ(p16.bg, index(r.bg)) << int{r.attr};
    EXPECT_FALSE(p16.bold) << int{r.attr};
    EXPECT_EQ(p16.blink, r.blink) << int{r.attr};

    Pen p8 = pen_for(r.attr, ColourDepth::eight);
    EXPECT_EQ(p8.fg, index(r.fg8)) << int{r.attr};
    EXPECT_EQ(p8.bg, index(r.bg)) << int{r.attr};
    EXPECT_EQ(p8.bold, r.bright) << int{r.attr};
    EXPECT_EQ(p8.blink, r.blink) << int{r.attr};

    // With no colours to send, any background other than black turns into reverse video, and a
    // bright foreground into bold.
    Pen mono = pen_for(r.attr, ColourDepth::none);
    EXPECT_EQ(mono.fg.kind, Colour::Kind::none);
    EXPECT_EQ(mono.reverse, r.bg != black) << int{r.attr};
    EXPECT_EQ(mono.bold, r.bright) << int{r.attr};
  }
  Pen fixed = pen_for(0x4F, ColourDepth::fixed);
  // Bright white is in the cube exactly, as 231; red 0xAA0000 is not, and takes 124, which is
  // 0xAF0000.
  EXPECT_EQ(fixed.fg, index(231));
  EXPECT_EQ(fixed.bg, index(124));
  Pen direct = pen_for(0x4F, ColourDepth::direct);
  EXPECT_EQ(direct.fg, (Colour{Colour::Kind::rgb, 0xFFFFFF}));
  EXPECT_EQ(direct.bg, (Colour{Colour::Kind::rgb, 0xAA0000}));
}

TEST(Palette, OnEightColoursTextShowsWithoutBoldWhereItShowsOnThePc) {
  // Where bold does not brighten (xterm with boldColors off), the base colours are all there is.
  for (int a = 0; a < 256; ++a) {
    int fg = a & 0x0F, bg = a >> 4 & 7;
    // fg keeps its bright bit here, so only a plain colour on itself is skipped. Bright blue on
    // blue, 0x19, has fg 9 and bg 1 and is still checked.
    if (fg == bg) continue;  // no text to see on the PC either
    Pen p = pen_for(static_cast<console::Attr>(a), ColourDepth::eight);
    EXPECT_FALSE(p.reverse);
    // Bold is left out of the comparison on purpose: the two colour numbers must differ by
    // themselves.
    EXPECT_NE(p.fg, p.bg) << "attribute " << a;
  }
}

TEST(Palette, MonochromeKeepsTheGamesLooksApartWithoutBlink) {
  // Many terminals draw no blink, so it cannot be what tells two looks apart.
  const auto seen = [](console::Attr a) {
    // Clearing blink on the copy leaves the other fields to tell the looks apart. 0x99 and 0x4F
    // are both bold and reversed in monochrome, so that pair needs a further difference besides
    // those two.
    Pen p = pen_for(a, ColourDepth::none);
    p.blink = false;
    return p;
  };
  const struct {
    console::Attr a, b;
    const char* what;
  } rows[] = {
      {0x70, 0x07, "menu bar / plain line"},
      {0x99, 0x4F, "cursor on an open cell / found cell"},
      {0x99, 0x07, "cursor on an open cell / open cell"},
      {0x4F, 0x07, "found cell / open cell"},
      {0x51, 0x4F, "cursor on a found cell / found cell"},
  };
  for (const auto& r : rows) EXPECT_NE(seen(r.a), seen(r.b)) << r.what;
}

TEST(Palette, EveryAttributeLooksDifferent) {
  // Depth none is not in the list, since without colours many attributes must share a look: every
  // background but black becomes the same reverse video.
  for (ColourDepth depth : {ColourDepth::sixteen, ColourDepth::fixed, ColourDepth::direct, ColourDepth::eight}) {
    std::set<int> apart;
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < a; ++b) {
        if (pen_for(static_cast<console::Attr>(a), depth) != pen_for(static_cast<console::Attr>(b), depth)) continue;
        // On 8 colours, a bright colour on its own base one takes the look of another colour.
        auto redrawn = [](int x) { return (x & 8) && (x & 7) == (x >> 4 & 7); };
        // Reached only when two pens are equal. For example 0x19, bright blue on blue, is drawn in
        // bold white at eight colours, the same as 0x1F, and the pair passes because 0x19 is a
        // redrawn one.
        EXPECT_TRUE(depth == ColourDepth::eight && (redrawn(a) || redrawn(b)))
            << "attributes " << a << " and " << b << " look the same at depth " << static_cast<int>(depth);
      }
  }
}

}  // namespace
