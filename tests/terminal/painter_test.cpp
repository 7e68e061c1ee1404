// The presenter's output for each kind of terminal: the screens the game draws in, the bytes out,
// and what a terminal shows after them.
#include "terminal/painter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "curses_reference.h"
#include "floor.h"
#include "screens.h"
#include "terminal/terminfo.h"
#include "terminal_model.h"

namespace {

using bench::utf8_glyphs;
using terminal::ColourDepth;
using Kind = model::Colour::Kind;

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI numbers of the PC's 8 base colours
// The nearest entries of the 256-colour table's fixed part, worked out by hand.
constexpr int kFixed[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr std::uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The terminal types the tests draw on; the direct-colour one comes from tests/terminal/direct.ti.
std::optional<terminal::Caps> caps(const char* term) {
  if (std::string(term) != "sumgrid-direct") return terminal::caps_of(term);
  setenv("TERMINFO", SUMGRID_TEST_TERMINFO, 1);
  auto c = terminal::caps_of(term);
  unsetenv("TERMINFO");
  return c;
}

model::Colour index(int n) { return {Kind::index, static_cast<std::uint32_t>(n)}; }

// How a cell of the game's screen must look on a terminal that draws at `depth`.
model::Cell expected(const console::Cell& c, ColourDepth depth, bool blink_shows) {
  model::Cell m;
  m.ch = console::mik_to_unicode(c.ch);
  int fg = c.attr & 0x0F, bg = c.attr >> 4 & 7;
  bool blink = (c.attr & 0x80) != 0;
  m.blink = blink && blink_shows;
  switch (depth) {
    case ColourDepth::none:
      m.bold = fg >= 8;
      m.reverse = bg != 0;
      m.underline = blink;
      break;
    case ColourDepth::eight: {
      m.bold = fg >= 8;
      int base = fg & 7;
      if (fg >= 8 && base == bg) base = bg == 7 ? 0 : 7;  // text that would vanish into its background
      m.fg = index(kAnsi[base]);
      m.bg = index(kAnsi[bg]);
      break;
    }
    case ColourDepth::sixteen:
      m.fg = index(kAnsi[fg & 7] + (fg & 8));
      m.bg = index(kAnsi[bg]);
      break;
    case ColourDepth::fixed:
      m.fg = index(kFixed[fg]);
      m.bg = index(kFixed[bg]);
      break;
    case ColourDepth::direct: {
      // 0-7 name palette colours in direct colour: black goes as the nearest value past them
      auto rgb = [](int pc) { return model::Colour{Kind::rgb, kPcRgb[pc] == 0 ? 8u : kPcRgb[pc]}; };
      m.fg = rgb(fg);
      m.bg = rgb(bg);
      break;
    }
  }
  return m;
}

// What shows of a cell: of a blank, only its background (its foreground when reversed) and an
// underline.
model::Cell seen(const model::Cell& c) {
  if (c.ch != U' ') return c;
  model::Cell b;
  b.bg = c.reverse ? c.fg : c.bg;
  b.underline = c.underline;
  return b;
}

std::string describe(const model::Cell& c) {
  std::ostringstream os;
  auto colour = [&](const model::Colour& k) {
    if (k.kind == Kind::standard) os << "default";
    else if (k.kind == Kind::index) os << k.value;
    else os << "#" << std::hex << k.value << std::dec;
  };
  os << "U+" << std::hex << static_cast<unsigned>(c.ch) << std::dec << " fg ";
  colour(c.fg);
  os << " bg ";
  colour(c.bg);
  os << (c.bold ? " bold" : "") << (c.blink ? " blink" : "") << (c.reverse ? " reverse" : "")
     << (c.underline ? " underline" : "");
  return os.str();
}

// The differences between what the model shows and `want` placed at (top, left) of it, with
// every cell around it a plain blank; empty when there are none.
std::string differences(const model::Terminal& t, const console::Screen& want, ColourDepth depth,
                        bool blink_shows, int top = 0, int left = 0, int rows = console::kRows) {
  std::string out;
  int found = 0;
  for (int r = 0; r < t.lines(); ++r)
    for (int c = 0; c < t.cols(); ++c) {
      bool inside = r >= top && r < top + rows && c >= left && c < left + console::kCols;
      console::Cell w = inside ? want.at(r - top, c - left) : console::Cell{' ', 0x07};
      model::Cell e = seen(expected(w, depth, blink_shows)), got = seen(t.at(r, c));
      if (e != got && found++ < 5)
        out += "at " + std::to_string(r) + "," + std::to_string(c) + ": " + describe(got) + ", not " + describe(e) + "\n";
    }
  int row = top + (want.row < rows ? want.row : rows - 1), col = left + want.col;
  if (t.row() != row || t.col() != col)
    out += "cursor at " + std::to_string(t.row()) + "," + std::to_string(t.col()) + ", not " +
           std::to_string(row) + "," + std::to_string(col) + "\n";
  for (const auto& u : t.unknown()) out += "unknown sequence: " + u + "\n";
  return out;
}

struct TermRow {
  const char* term;
  ColourDepth depth;
  bool blink_shows = true;  // xterm-mono has no blink
};

const TermRow kTerminals[] = {
    {"xterm-256color", ColourDepth::sixteen}, {"xterm-256color", ColourDepth::fixed},
    {"xterm-256color", ColourDepth::none},    {"xterm", ColourDepth::eight},
    {"screen", ColourDepth::eight},           {"tmux-256color", ColourDepth::sixteen},
    {"tmux-256color", ColourDepth::fixed},    {"linux", ColourDepth::eight},
    {"vt100", ColourDepth::none},             {"xterm-mono", ColourDepth::none, false},
    {"sumgrid-direct", ColourDepth::direct},
};

class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PainterTest, EveryScreenShowsOnEveryTerminal) {
  // From an unknown terminal to each screen in turn: each drawn over the one before.
  const console::Screen sequence[] = {screens::menu(0), screens::menu(1), screens::board(1), screens::board(2),
                                      screens::board(0), screens::viewer(), screens::attributes(),
                                      screens::menu(3)};
  for (const TermRow& row : kTerminals) {
    SCOPED_TRACE(std::string(row.term) + " at depth " + std::to_string(static_cast<int>(row.depth)));
    auto c = caps(row.term);
    ASSERT_TRUE(c) << "no terminfo entry";
    terminal::Painter painter(*c, row.depth, utf8_glyphs());
    terminal::Shown shown;
    model::Terminal t(console::kRows, console::kCols, c->bce);
    int step = 0;
    for (const console::Screen& s : sequence) {
      t.feed(painter.paint(shown, s, console::kRows, console::kCols));
      EXPECT_EQ(differences(t, s, row.depth, row.blink_shows), "") << "screen " << step;
      EXPECT_EQ(painter.paint(shown, s, console::kRows, console::kCols), "") << "sent again, screen " << step;
      ++step;
    }
  }
}

TEST_F(PainterTest, ShowsWhatCursesShows) {
  // The same screens through ncurses, the way the program drew before, in the colours it had.
  const console::Screen shots[] = {screens::menu(1), screens::board(2), screens::viewer(), screens::attributes()};
  const struct {
    const char* term;
    ColourDepth depth;
  } rows[] = {
      {"xterm-256color", ColourDepth::sixteen}, {"xterm", ColourDepth::eight}, {"screen", ColourDepth::eight},
      {"tmux-256color", ColourDepth::sixteen},  {"linux", ColourDepth::eight}, {"vt100", ColourDepth::none},
      {"xterm-mono", ColourDepth::none},
  };
  for (const auto& row : rows) {
    auto c = caps(row.term);
    ASSERT_TRUE(c) << row.term;
    terminal::Painter painter(*c, row.depth, utf8_glyphs());
    int shot = 0;
    for (const console::Screen& s : shots) {
      SCOPED_TRACE(std::string(row.term) + ", screen " + std::to_string(shot++));
      model::Terminal ours(console::kRows, console::kCols, c->bce), theirs(console::kRows, console::kCols, c->bce);
      terminal::Shown shown;
      ours.feed(painter.paint(shown, s, console::kRows, console::kCols));
      theirs.feed(reference::curses_bytes(s, row.term, row.depth != ColourDepth::none));
      EXPECT_EQ(theirs.unknown(), std::vector<std::string>{});
      int different = 0;
      for (int r = 0; r < console::kRows; ++r)
        for (int col = 0; col < console::kCols; ++col) {
          console::Attr a = s.at(r, col).attr;
          // On 8 colours a bright colour on its own base one is drawn apart, on purpose.
          bool apart = row.depth == ColourDepth::eight && (a & 8) && (a & 7) == (a >> 4 & 7);
          if (apart || seen(ours.at(r, col)) == seen(theirs.at(r, col))) continue;
          if (different++ < 3)
            ADD_FAILURE() << "at " << r << "," << col << ": " << describe(ours.at(r, col)) << ", curses "
                          << describe(theirs.at(r, col));
        }
      EXPECT_EQ(ours.row(), theirs.row());
      EXPECT_EQ(ours.col(), theirs.col());
    }
  }
}

TEST_F(PainterTest, BytesOfSmallChanges) {
  // Each move comes after one like it, so that the terminal holds the pen a move leaves.
  const struct {
    const char* what;
    const char* term;
    ColourDepth depth;
    console::Screen before, from, to;
    std::string bytes;
  } rows[] = {
      // The bar's pen is held from the move before: the plain line goes first, then the bar.
      {"menu move", "xterm-256color", ColourDepth::sixteen, screens::menu(1), screens::menu(0), screens::menu(1),
       "\x1b[HBEGIN \n\r\x1b[30;47mOPTIN\n\n\n\r"},
      {"menu move", "xterm-256color", ColourDepth::fixed, screens::menu(1), screens::menu(0), screens::menu(1),
       "\x1b[HBEGIN \n\r\x1b[38;5;16;48;5;248mOPTIN\n\n\n\r"},
      {"menu move", "screen", ColourDepth::eight, screens::menu(1), screens::menu(0), screens::menu(1),
       "\x1b[HBEGIN \n\r\x1b[30;47mOPTIN\n\n\n\r"},
      // Here the bar (reverse video) is held: it goes first.
      {"menu move", "vt100", ColourDepth::none, screens::menu(1), screens::menu(0), screens::menu(1),
       "\x1b[3AOPTIN\x1b[H\x1b[0mBEGIN \x1b[4B\r"},
      // The cell cursor's pen is held; the cell it leaves turns plain, which takes blink off
      // and so needs a whole sequence. It goes before the move, so that the two plain blanks
      // on the way up can be written again instead of a move across.
      {"cell move", "xterm-256color", ColourDepth::sixteen, screens::board(0), screens::board(1),
       screens::board(2), "\x1b[8;6H00\x1b[0;37;40m\x1b[A  00\x1b[24;70H"},
      {"cell move", "xterm-256color", ColourDepth::fixed, screens::board(0), screens::board(1),
       screens::board(2), "\x1b[8;6H00\x1b[0;38;5;248;48;5;16m\x1b[A  00\x1b[24;70H"},
      {"cell move", "linux", ColourDepth::eight, screens::board(0), screens::board(1), screens::board(2),
       "\x1b[8;6H00\x1b[0;10;37;40m\x1b[A  00\x1b[24;70H"},
      {"cell move", "sumgrid-direct", ColourDepth::direct, screens::board(0), screens::board(1),
       screens::board(2), "\x1b[8;6H00\x1b[0;38:2::170:170:170;48:2::0:0:8m\x1b[A  00\x1b[24;70H"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.what) + " on " + r.term);
    auto c = caps(r.term);
    ASSERT_TRUE(c);
    terminal::Painter painter(*c, r.depth, utf8_glyphs());
    terminal::Shown shown;
    painter.paint(shown, r.before, console::kRows, console::kCols);
    painter.paint(shown, r.from, console::kRows, console::kCols);
    EXPECT_EQ(testing::PrintToString(painter.paint(shown, r.to, console::kRows, console::kCols)),
              testing::PrintToString(r.bytes));
  }
}

// The board with the clock on the row the cursor rests on, as in play: "00:0" and `second`,
// the cursor right after it.
console::Screen ticking(int selected, char second) {
  console::Screen s = screens::board(selected);
  screens::put(s, 23, 64, std::string("00:0") + second);
  return s;
}

TEST_F(PainterTest, AClockTickDuringACellMoveIsDrawnFromTheCursorOutward) {
  // The clock's digit lies beside the cursor: it goes first, one step back, in the plain pen
  // the cell left behind needs too; the selected cell only adds blink to that pen.
  const struct {
    const char* what;
    bool focus;  // the cursor ends on the selected cell instead of after the clock
    std::string bytes;
  } rows[] = {
      {"cursor after the clock", false, "\b3\x1b[7;10H00\n\x1b[6G\x1b[5;38;5;63;48;5;19m00\x1b[24;70H"},
      {"cursor on the selected cell", true, "00\x1b[24;69H3\x1b[8;6H\x1b[5;38;5;63;48;5;19m00\b\b"},
  };
  auto c = caps("xterm-256color");
  ASSERT_TRUE(c);
  terminal::Painter painter(*c, ColourDepth::fixed, utf8_glyphs());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto at_focus = [&](console::Screen s, int cell) {
      if (r.focus) s.row = 6 + cell / 2, s.col = 5 + 4 * (cell % 2);
      return s;
    };
    terminal::Shown shown;
    model::Terminal t(console::kRows, console::kCols, c->bce);
    // A move, then a tick alone: the terminal holds the clock's plain pen.
    t.feed(painter.paint(shown, at_focus(ticking(0, '1'), 0), console::kRows, console::kCols));
    t.feed(painter.paint(shown, at_focus(ticking(1, '1'), 1), console::kRows, console::kCols));
    t.feed(painter.paint(shown, at_focus(ticking(1, '2'), 1), console::kRows, console::kCols));
    console::Screen to = at_focus(ticking(2, '3'), 2);
    std::string bytes = painter.paint(shown, to, console::kRows, console::kCols);
    t.feed(bytes);
    EXPECT_EQ(differences(t, to, ColourDepth::fixed, true), "");
    EXPECT_EQ(testing::PrintToString(bytes), testing::PrintToString(r.bytes));
  }
}

TEST_F(PainterTest, AttributesAddedToTheHeldPenShowAsAWholeSequenceWould) {
  // From the pen the terminal holds to one with more attributes: bright, blinking, both, and
  // on a coloured background (reverse in monochrome).
  const console::Attr added[][2] = {{0x07, 0x87}, {0x07, 0x0F}, {0x07, 0x8F}, {0x13, 0x93}, {0x07, 0x17},
                                    {0x0F, 0x8F}, {0x70, 0xF0}, {0x4F, 0xCF}};
  for (const TermRow& row : kTerminals) {
    SCOPED_TRACE(std::string(row.term) + " at depth " + std::to_string(static_cast<int>(row.depth)));
    auto c = caps(row.term);
    ASSERT_TRUE(c);
    terminal::Painter painter(*c, row.depth, utf8_glyphs());
    for (const auto& pair : added) {
      SCOPED_TRACE(testing::Message() << std::hex << int(pair[0]) << " to " << int(pair[1]));
      console::Screen from = screens::menu(0), to = from;
      screens::put(from, 10, 10, "AB", pair[0]);
      screens::put(to, 10, 10, "A", pair[0]);
      screens::put(to, 10, 11, "C", pair[1]);
      terminal::Shown shown;
      model::Terminal t(console::kRows, console::kCols, c->bce);
      t.feed(painter.paint(shown, from, console::kRows, console::kCols));
      std::string bytes = painter.paint(shown, to, console::kRows, console::kCols);
      t.feed(bytes);
      EXPECT_EQ(differences(t, to, row.depth, row.blink_shows), "") << testing::PrintToString(bytes);
    }
  }
}

TEST_F(PainterTest, TheFirstPenNamesTheCharacterSetTooAndNothingResetsAfterwards) {
  auto c = caps("xterm-256color");
  ASSERT_TRUE(c);
  terminal::Painter painter(*c, ColourDepth::sixteen, utf8_glyphs());
  terminal::Shown shown;
  std::string first = painter.paint(shown, screens::board(1), console::kRows, console::kCols);
  EXPECT_EQ(first.rfind("\x1b(B\x1b[0;37;40m\x1b[H\x1b[2J", 0), 0u) << testing::PrintToString(first.substr(0, 40));
  EXPECT_EQ(first.find("\x1b(B", 1), std::string::npos);
  std::string later = painter.paint(shown, screens::board(2), console::kRows, console::kCols);
  EXPECT_EQ(later.find("\x1b(B"), std::string::npos);
  EXPECT_EQ(later.find("\x1b[m"), std::string::npos) << "reset after an update";
}

TEST_F(PainterTest, OtherSizes) {
  const struct {
    const char* what;
    const char* term;
    int lines, cols;
    int top, left, rows;
  } rows[] = {
      {"centred", "xterm-256color", 30, 100, 2, 10, 25},
      {"centred without bce", "screen", 30, 100, 2, 10, 25},
      {"24 lines: the bottom row left out", "xterm-256color", 24, 80, 0, 0, 24},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto c = caps(r.term);
    ASSERT_TRUE(c);
    ColourDepth depth = c->colours >= 16 ? ColourDepth::sixteen : ColourDepth::eight;
    terminal::Painter painter(*c, depth, utf8_glyphs());
    terminal::Shown shown;
    model::Terminal t(r.lines, r.cols, c->bce);
    for (const console::Screen& s : {screens::menu(0), screens::board(1), screens::board(2)}) {
      t.feed(painter.paint(shown, s, r.lines, r.cols));
      EXPECT_EQ(differences(t, s, depth, true, r.top, r.left, r.rows), "");
    }
  }
}

TEST_F(PainterTest, ATerminalTooSmallGetsANoticeUntilTheGameFits) {
  auto c = caps("xterm-256color");
  ASSERT_TRUE(c);
  terminal::Painter painter(*c, ColourDepth::sixteen, utf8_glyphs());
  terminal::Shown shown;
  model::Terminal small(20, 30, c->bce), fits(25, 80, c->bce);  // one terminal, before and after
  std::string notice = painter.paint(shown, screens::board(1), 20, 30);
  small.feed(notice);
  fits.feed(notice);
  EXPECT_EQ(small.text(0), "sumgrid needs a terminal of at");
  EXPECT_EQ(small.text(1), "least 80 x 24; this one is 30 ");
  EXPECT_EQ(small.text(2).substr(0, 7), "x 20: e");
  EXPECT_EQ(painter.paint(shown, screens::board(2), 20, 30), "") << "the notice drawn again";

  fits.feed(painter.paint(shown, screens::board(2), 25, 80));
  EXPECT_EQ(differences(fits, screens::board(2), ColourDepth::sixteen, true), "");
}

TEST_F(PainterTest, TheBottomRightCellOfATerminalThatWrapsAtOnce) {
  // Without xenl the cursor wraps as soon as the last column is written: the corner cell,
  // written plainly, would scroll the screen up a line.
  auto c = caps("xterm-256color");
  ASSERT_TRUE(c);
  c->xenl = false;
  console::Screen s = screens::menu(0);
  s.at(24, 79) = console::Cell{'X', 0x07};
  terminal::Painter painter(*c, ColourDepth::sixteen, utf8_glyphs());
  terminal::Shown shown;
  std::string bytes = painter.paint(shown, s, console::kRows, console::kCols);
  EXPECT_NE(bytes.find("\x1b[?7lX\x1b[?7h"), std::string::npos) << testing::PrintToString(bytes);

  c->rmam.clear();  // no way to stop the wrap: the cell stays as it is
  terminal::Painter plain(*c, ColourDepth::sixteen, utf8_glyphs());
  terminal::Shown other;
  EXPECT_EQ(plain.paint(other, s, console::kRows, console::kCols).find('X'), std::string::npos);
}

}  // namespace
