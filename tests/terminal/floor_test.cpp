// The floor (the fewest bytes for a change) on changes small enough to count by hand, and
// the painter against it on the changes the game makes most.
#include "floor.h"

#include <gtest/gtest.h>

#include <string>

#include "screens.h"
#include "terminal/terminfo.h"

namespace {

using bench::utf8_glyphs;
using terminal::ColourDepth;

// The board in play: the clock on the cursor's row, its last digit `second`; the cursor after
// it, or on the selected cell.
console::Screen play(int selected, char second, bool focus) {
  console::Screen s = screens::board(selected);
  screens::put(s, 23, 64, std::string("00:0") + second);
  if (focus) s.row = 6 + selected / 2, s.col = 5 + 4 * (selected % 2);
  return s;
}

console::Screen menu(int bar, bool focus) {
  console::Screen s = screens::menu(bar);
  if (focus) s.row = bar, s.col = 0;
  return s;
}

TEST(FloorTest, ChangesCountedByHand) {
  auto caps = terminal::caps_of("xterm-256color");
  ASSERT_TRUE(caps);
  auto glyphs = utf8_glyphs();
  terminal::Painter painter(*caps, ColourDepth::eight, glyphs);  // bright: bold
  bench::Floor floor(*caps, painter, glyphs);
  // Plain blanks everywhere, the plain pen held, the cursor at 10,10.
  terminal::Shown blank;
  blank.lines = console::kRows, blank.cols = console::kCols, blank.valid = true;
  for (auto& row : blank.cells) row.fill(console::Cell{' ', console::kPlainAttr});
  blank.row = blank.col = 10;
  blank.pen = console::kPlainAttr;
  auto screen = [](auto&& draw) {
    console::Screen s;
    draw(s);
    s.row = s.col = 10;
    return s;
  };
  const struct {
    const char* what;
    console::Screen want;
    int bytes;
  } rows[] = {
      {"nothing", screen([](console::Screen&) {}), 0},
      {"the cursor one step back", [] { console::Screen s; s.row = 10; s.col = 9; return s; }(), 1},  // BS
      {"a letter under the cursor, and back", screen([](console::Screen& s) { screens::put(s, 10, 10, "A"); }), 2},
      // "A", the blank between written again, "C", then back: BS three times beats ESC [ 3 D
      {"two letters a blank apart", screen([](console::Screen& s) { screens::put(s, 10, 10, "A C"); }), 6},
      // bold alone, without a reset: ESC [ 1 m A, and back
      {"a bright letter", screen([](console::Screen& s) { screens::put(s, 10, 10, "A", 0x0F); }), 6},
      // ESC [ 5 H, which the entry's cup never gives (ESC [ 5 ; 1 H)
      {"the start of another row", [] { console::Screen s; s.row = 4; s.col = 0; return s; }(), 4},
      // HT to the next tab stop
      {"the next tab stop", [] { console::Screen s; s.row = 10; s.col = 16; return s; }(), 1},
      // NEL: the start of the next row
      {"the start of the next row", [] { console::Screen s; s.row = 11; s.col = 0; return s; }(), 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(floor.bytes(blank, r.want), r.bytes);
  }

  // A row of text cleared from its third letter on: ESC [ K beats writing the blanks.
  terminal::Shown text = blank;
  for (int c = 0; c < 40; ++c) text.cells[10][static_cast<std::size_t>(c)] = console::Cell{'x', console::kPlainAttr};
  console::Screen cleared;
  screens::put(cleared, 10, 0, "xx");
  cleared.row = 10, cleared.col = 2;
  text.row = 10, text.col = 2;
  EXPECT_EQ(floor.bytes(text, cleared), 3);
}

// With its entry's moves and its own pen changes the painter sends the fewest bytes; every move
// the terminal takes may save a little more, never less than nothing.
TEST(FloorTest, ThePainterSendsTheFloorOfItsOwnMeansForTheGamesCommonChanges) {
  // Each change after the ones that lead to it, so that the terminal holds what they left.
  const struct {
    const char* what;
    std::vector<console::Screen (*)(bool)> steps;  // the last one is measured
  } changes[] = {
      {"menu move down", {[](bool f) { return menu(0, f); }, [](bool f) { return menu(1, f); }}},
      {"menu move up", {[](bool f) { return menu(1, f); }, [](bool f) { return menu(0, f); }}},
      {"cell move",
       {[](bool f) { return play(0, '1', f); }, [](bool f) { return play(1, '1', f); },
        [](bool f) { return play(2, '1', f); }}},
      {"cell move back",
       {[](bool f) { return play(2, '1', f); }, [](bool f) { return play(1, '1', f); },
        [](bool f) { return play(0, '1', f); }}},
      {"clock tick", {[](bool f) { return play(1, '1', f); }, [](bool f) { return play(1, '2', f); }}},
      {"cell move with a tick, after a tick",
       {[](bool f) { return play(0, '1', f); }, [](bool f) { return play(1, '1', f); },
        [](bool f) { return play(1, '2', f); }, [](bool f) { return play(2, '3', f); }}},
      {"cell move with a tick, after a move",
       {[](bool f) { return play(0, '1', f); }, [](bool f) { return play(1, '1', f); },
        [](bool f) { return play(2, '2', f); }}},
  };
  const struct {
    const char* term;
    ColourDepth depth;
  } terminals[] = {{"xterm-256color", ColourDepth::fixed}, {"xterm-256color", ColourDepth::sixteen},
                   {"screen", ColourDepth::eight},        {"linux", ColourDepth::eight},
                   {"vt100", ColourDepth::none},          {"xterm-mono", ColourDepth::none}};
  auto glyphs = utf8_glyphs();
  for (const auto& term : terminals) {
    auto caps = terminal::caps_of(term.term);
    ASSERT_TRUE(caps) << term.term;
    terminal::Painter painter(*caps, term.depth, glyphs);
    bench::Floor floor(*caps, painter, glyphs);
    bench::Floor own_means(*caps, painter, glyphs, true);
    for (const auto& change : changes)
      for (bool focus : {false, true}) {
        SCOPED_TRACE(std::string(term.term) + " at depth " + std::to_string(static_cast<int>(term.depth)) + ": " +
                     change.what + (focus ? ", cursor on the focus" : ""));
        terminal::Shown shown;
        for (std::size_t i = 0; i + 1 < change.steps.size(); ++i)
          painter.paint(shown, change.steps[i](focus), console::kRows, console::kCols);
        terminal::Shown before = shown;
        console::Screen want = change.steps.back()(focus);
        std::string bytes = painter.paint(shown, want, console::kRows, console::kCols);
        auto own = own_means.bytes(before, want);
        ASSERT_TRUE(own);
        EXPECT_EQ(bytes.size(), static_cast<std::size_t>(*own)) << testing::PrintToString(bytes);
        bench::Floor::Least least = floor.least(before, want);
        EXPECT_TRUE(least.exact);
        EXPECT_LE(least.bytes, *own);
      }
  }
}

// Where no exact search reaches, the figure is still below what a painting sends: the first
// screen (nothing known of the terminal) and a new board (most of the screen changes).
TEST(FloorTest, AFirstScreenAndANewBoardGetABoundBelowThePainter) {
  const struct {
    const char* term;
    ColourDepth depth;
  } terminals[] = {{"xterm-256color", ColourDepth::fixed}, {"xterm-256color", ColourDepth::sixteen},
                   {"linux", ColourDepth::eight}, {"vt100", ColourDepth::none}};
  auto glyphs = utf8_glyphs();
  for (const auto& term : terminals) {
    SCOPED_TRACE(term.term);
    auto caps = terminal::caps_of(term.term);
    ASSERT_TRUE(caps);
    terminal::Painter painter(*caps, term.depth, glyphs);
    bench::Floor floor(*caps, painter, glyphs);
    terminal::Shown shown;
    const std::string first = painter.paint(shown, menu(0, false), console::kRows, console::kCols);
    bench::Floor::Least least = floor.least(terminal::Shown{}, menu(0, false));
    EXPECT_FALSE(least.exact);
    EXPECT_GT(least.bytes, 0);
    EXPECT_LE(least.bytes, static_cast<int>(first.size()));
    terminal::Shown before = shown;
    const std::string board = painter.paint(shown, play(0, '1', false), console::kRows, console::kCols);
    least = floor.least(before, play(0, '1', false));
    EXPECT_GT(least.bytes, 0);
    EXPECT_LE(least.bytes, static_cast<int>(board.size()));
  }
}

}  // namespace
