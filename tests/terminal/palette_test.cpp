#include "terminal/palette.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

using terminal::ColourDepth;
using terminal::Look;
using terminal::look_for;

// curses colour numbers
enum { black, red, green, yellow, blue, magenta, cyan, white };

TEST(Palette, PcColoursInCursesOrder) {
  const int expected[16] = {black, blue, green, cyan, red, magenta, yellow, white,
                            8 + black, 8 + blue, 8 + green, 8 + cyan, 8 + red, 8 + magenta, 8 + yellow, 8 + white};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminal::curses_colour(pc), expected[pc]) << "PC colour " << pc;
}

TEST(Palette, DepthFromWhatTheTerminalOffers) {
  const struct {
    bool has;
    int colours, pairs;
    ColourDepth depth;
  } rows[] = {
      {true, 256, 65536, ColourDepth::sixteen},  // xterm-256color
      {true, 16, 256, ColourDepth::sixteen},
      {true, 88, 7744, ColourDepth::sixteen},    // rxvt-unicode
      {true, 8, 64, ColourDepth::eight},         // xterm, screen, linux
      {true, 16, 64, ColourDepth::eight},        // too few pairs for 16 foregrounds
      {true, 8, 63, ColourDepth::none},
      {false, -1, -1, ColourDepth::none},        // vt100
  };
  for (const auto& r : rows)
    EXPECT_EQ(terminal::depth_for(r.has, r.colours, r.pairs), r.depth) << r.colours << " colours, " << r.pairs << " pairs";
}

// The pair's colours as init_pair gets them; pair 0 is light grey on black.
std::pair<int, int> colours_of(int pair, ColourDepth depth) {
  if (pair == 0) return {white, black};
  for (const auto& p : terminal::pairs_for(depth))
    if (p.pair == pair) return {p.fg, p.bg};
  ADD_FAILURE() << "pair " << pair << " is never set up";
  return {-1, -1};
}

TEST(Palette, AttributesOfTheGame) {
  const struct {
    console::Attr attr;
    int fg16, fg8, bg;
    bool bright, blink;
  } rows[] = {
      {0x07, white, white, black, false, false},       // plain text
      {0x70, black, black, white, false, false},       // menu bar
      {0x13, cyan, cyan, blue, false, false},          // totals
      {0x2C, 8 + red, red, green, true, false},        // the questions after a board
      {0x4F, 8 + white, white, red, true, false},      // found cells
      {0x84, red, red, black, false, true},            // blinking message
      {0x08, 8 + black, black, black, true, false},    // dark grey
      {0xF9, 8 + blue, blue, white, true, true},
      {0x60, black, black, yellow, false, false},      // brown background
  };
  for (const auto& r : rows) {
    Look l16 = look_for(r.attr, ColourDepth::sixteen);
    EXPECT_EQ(colours_of(l16.pair, ColourDepth::sixteen), std::make_pair(r.fg16, r.bg)) << int{r.attr};
    EXPECT_FALSE(l16.bold) << int{r.attr};
    EXPECT_EQ(l16.blink, r.blink) << int{r.attr};

    Look l8 = look_for(r.attr, ColourDepth::eight);
    EXPECT_EQ(colours_of(l8.pair, ColourDepth::eight), std::make_pair(r.fg8, r.bg)) << int{r.attr};
    EXPECT_EQ(l8.bold, r.bright) << int{r.attr};
    EXPECT_EQ(l8.blink, r.blink) << int{r.attr};

    Look mono = look_for(r.attr, ColourDepth::none);
    EXPECT_EQ(mono.pair, 0);
    EXPECT_EQ(mono.reverse, r.bg != black) << int{r.attr};
    EXPECT_EQ(mono.bold, r.bright) << int{r.attr};
  }
}

TEST(Palette, MonochromeKeepsTheGamesLooksApartWithoutBlink) {
  // Many terminals draw no blink, so it cannot be what tells two looks apart.
  const auto seen = [](console::Attr a) {
    Look l = look_for(a, ColourDepth::none);
    l.blink = false;
    return l;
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

TEST(Palette, EveryAttributeLooksDifferentAndFitsThePairs) {
  for (auto [depth, limit] : {std::pair{ColourDepth::sixteen, 128}, std::pair{ColourDepth::eight, 64}}) {
    std::set<std::tuple<int, bool, bool>> seen;
    for (int a = 0; a < 256; ++a) {
      Look l = look_for(static_cast<console::Attr>(a), depth);
      EXPECT_GE(l.pair, 0);
      EXPECT_LT(l.pair, limit) << "attribute " << a;
      EXPECT_TRUE(seen.insert({l.pair, l.bold, l.blink}).second) << "attribute " << a << " looks like another";
    }
    std::set<int> pairs;
    for (const auto& p : terminal::pairs_for(depth)) {
      EXPECT_NE(p.pair, 0) << "init_pair cannot set pair 0";
      EXPECT_LT(p.pair, limit);
      EXPECT_TRUE(pairs.insert(p.pair).second) << "pair " << p.pair << " set twice";
      EXPECT_LT(p.fg, depth == ColourDepth::sixteen ? 16 : 8);
      EXPECT_LT(p.bg, 8);
    }
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(limit - 1));
  }
  EXPECT_TRUE(terminal::pairs_for(ColourDepth::none).empty());
}

}  // namespace
