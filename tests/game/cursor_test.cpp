/*
 * Drives the cursor and the F1 reveal by direct calls and checks the returned Step, the game state
 * and the cells on screen. CursorTest covers moving, the highlight and the board check that comes
 * with a cursor press; RevealTest uses a smaller board with numbers of its own to cover which cell
 * is picked, what it costs and when it is refused. The two meet where a reveal completes a board:
 * the reveal returns play, and the next cursor press returns end_round. Tests that need a certain
 * pick script the clock's hundredths before calling reveal_cell.
 */
#include <set>

#include "game_fixture.h"

namespace game_testing {
namespace {

using console::DrawSite;

struct CursorTest : GameTest {
  void SetUp() override { make_board(2, 3, {11, 12, 13, 14, 15, 16}); }
  // The last value drawn at the reveal site; if it stays the same across a call, along with the
  // clock's read count, no pick was made.
  Byte reveal_running() const { return h.app.random.state.running_draw[static_cast<int>(DrawSite::reveal)]; }
};

TEST_F(CursorTest, TheFirstRightSelectsCellZeroAndTheFirstLeftDoesNothing) {
  auto screen_before = h.screen.cells;
  EXPECT_EQ(game::cursor_left(app), Step::play);
  EXPECT_EQ(gs.selected_cell, game::kNoCell);
  EXPECT_EQ(h.screen.cells, screen_before);

  EXPECT_EQ(game::cursor_right(app), Step::play);
  EXPECT_EQ(gs.selected_cell, 0);
  EXPECT_EQ(cell_attr_checked(0, 0), kHighlight);
  EXPECT_EQ(cell_attr_checked(0, 1), kNormal);
}

// On a board three cells wide, index 3 is row 1, column 0, so Right from cell 2 goes to the start
// of the next row.
TEST_F(CursorTest, TheCursorRunsAlongTheCellIndexIntoTheNextRow) {
  select(2);
  EXPECT_EQ(cell_attr(0, 2), kHighlight);
  game::cursor_right(app);
  EXPECT_EQ(gs.selected_cell, 3);
  EXPECT_EQ(cell_attr_checked(0, 2), kNormal);
  EXPECT_EQ(cell_attr_checked(1, 0), kHighlight);
  game::cursor_left(app);
  game::cursor_left(app);
  EXPECT_EQ(gs.selected_cell, 1);
  EXPECT_EQ(cell_attr(0, 1), kHighlight);
  EXPECT_EQ(cell_attr(1, 0), kNormal);
  EXPECT_EQ(cell_attr(0, 2), kNormal);
}

TEST_F(CursorTest, AtEitherEndNothingMovesButTheBoardIsStillChecked) {
  select(5);
  gs.cell_entry[2] = 13;  // matched behind the loop's back: only check_board colours it
  EXPECT_EQ(game::cursor_right(app), Step::play);
  EXPECT_EQ(gs.selected_cell, 5);
  EXPECT_EQ(cell_attr(1, 2), kHighlight);
  EXPECT_EQ(cell_attr(0, 2), kFound);

  // Five presses bring the cursor from cell 5 to cell 0, so the next Left has nowhere to go.
  for (int i = 0; i < 5; ++i) game::cursor_left(app);
  gs.cell_entry[4] = 15;
  EXPECT_EQ(game::cursor_left(app), Step::play);
  EXPECT_EQ(gs.selected_cell, 0);
  EXPECT_EQ(cell_attr(0, 0), kHighlight);
  EXPECT_EQ(cell_attr(1, 1), kFound);

  // With every entry equal to its number, even a press that cannot move the cursor returns
  // end_round.
  for (std::size_t i = 0; i < 6; ++i) gs.cell_entry[i] = gs.cell_value[i];
  EXPECT_EQ(game::cursor_left(app), Step::end_round);
}

// select(1) passes over cell 0, which must get its normal attribute back, while cell 1 keeps the
// found colour both on arrival and on leaving.
TEST_F(CursorTest, AFoundCellNeverShowsTheHighlight) {
  gs.cell_entry[1] = 12;
  game::check_board(app);
  select(1);
  EXPECT_EQ(cell_attr(0, 1), kFound);
  EXPECT_EQ(cell_attr(0, 0), kNormal);
  game::cursor_right(app);
  EXPECT_EQ(cell_attr(0, 1), kFound);
  EXPECT_EQ(cell_attr(0, 2), kHighlight);
}

TEST_F(CursorTest, ToggleHighlightIsItsOwnInverse) {
  struct Row {
    Byte attr, toggled;
  };
  // Each pair adds up to 0xA0 in one byte: 0xA0 - 0x07 = 0x99, and 0xA0 - 0xFF wraps round to
  // 0xA1. Subtracting twice gives the first value back.
  const Row table[] = {{0x07, 0x99}, {0x4F, 0x51}, {0x00, 0xA0}, {0xA0, 0x00}, {0xFF, 0xA1}};
  for (const auto& row : table) {
    gs.cell_attr[7] = row.attr;
    game::toggle_highlight(app.game, 7);
    EXPECT_EQ(gs.cell_attr[7], row.toggled) << int(row.attr);
    game::toggle_highlight(app.game, 7);
    EXPECT_EQ(gs.cell_attr[7], row.attr);
  }
}

// Replaces the 2 x 3 board: cells 0 and 1 form the first row, cells 2 and 3 the second.
struct RevealTest : CursorTest {
  void SetUp() override { make_board(2, 2, {3, 8, 12, 17}); }
};

// Each reveal costs 20, so the purse goes 80, 60, 40. The picks are left to the default clock, so
// the test collects the revealed cells in a set and doesn't rely on their order.
TEST_F(RevealTest, F1RevealsEveryCellButCellZeroAndThenNothingMore) {
  gs.reserve = 100;
  std::set<int> revealed;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(game::reveal_cell(app), Step::play);
    EXPECT_EQ(gs.reveal_count, k + 1);
    EXPECT_EQ(gs.reserve, 100 - 20 * (k + 1));
    for (int i = 0; i < 4; ++i)
      if (gs.revealed(i)) revealed.insert(i);
    EXPECT_EQ(static_cast<int>(revealed.size()), k + 1);
  }
  EXPECT_EQ(revealed, (std::set<int>{1, 2, 3}));

  // The fourth costs nothing and picks nothing, even with an empty purse.
  gs.reserve = 0;
  // Taken before the fourth call, which must return play, not game_over, with a purse of 0: having
  // nothing left to reveal counts before the price does.
  const Byte running = reveal_running();
  const unsigned reads = h.clock.reads;
  EXPECT_EQ(game::reveal_cell(app), Step::play);
  EXPECT_EQ(gs.reserve, 0);
  EXPECT_EQ(reveal_running(), running);
  EXPECT_EQ(h.clock.reads, reads);
  EXPECT_FALSE(gs.revealed(0));
}

TEST_F(RevealTest, ARevealedCellShowsItsNumberButCountsNothingElse) {
  gs.reserve = 50;
  h.clock.hundredths = {2, 37};  // the first pick is cell 2
  EXPECT_EQ(game::reveal_cell(app), Step::play);
  EXPECT_EQ(gs.cell_mark[2], '*');
  EXPECT_EQ(gs.cell_entry[2], 12);
  EXPECT_EQ(gs.cell_attr[2], kFound);
  EXPECT_EQ(cell_text(1, 0), "12");
  EXPECT_EQ(cell_attr_checked(1, 0), kFound);
  EXPECT_EQ(gs.found_count, 0);
  EXPECT_EQ(gs.reserve, 30);
  // Row 1 still shows 12 + 17 = 29, because a reveal doesn't redraw the totals; they change at the
  // next refresh_totals.
  EXPECT_EQ(h.text(7, 0, 3), "029");  // the open totals still count it
  EXPECT_EQ(h.text(3, 5, 3), "015");
  EXPECT_EQ(h.app.random.state.recent_pos, 1);
  EXPECT_EQ(h.app.random.state.recent_numbers[0], 2);
}

TEST_F(RevealTest, PicksThatLandOnRevealedCellsArePaidForOnce) {
  gs.reserve = 50;
  gs.cell_mark[1] = gs.cell_mark[2] = '*';
  // The marks are set by hand, so the count has to be brought into line with them.
  gs.reveal_count = 2;
  h.clock.hundredths = {1, 1, 1, 37};  // candidates 1, 2, then 3
  EXPECT_EQ(game::reveal_cell(app), Step::play);
  EXPECT_TRUE(gs.revealed(3));
  EXPECT_EQ(gs.reserve, 30);
  EXPECT_EQ(gs.reveal_count, 3);
}

TEST_F(RevealTest, F1MayPickACellAlreadyFoundAndCountsItLikeAnyOther) {
  gs.reserve = 50;
  gs.cell_entry[1] = 8;
  gs.found_count = 1;
  h.clock.hundredths = {1, 37};
  EXPECT_EQ(game::reveal_cell(app), Step::play);
  EXPECT_TRUE(gs.revealed(1));
  EXPECT_EQ(gs.reserve, 30);
  EXPECT_EQ(gs.reveal_count, 1);
  EXPECT_EQ(gs.found_count, 1);
}

// One short of the price of 20: the game ends with no cell marked and no reveal counted.
TEST_F(RevealTest, APurseTooSmallForTheRevealEndsTheGame) {
  gs.reserve = 19;
  EXPECT_EQ(game::reveal_cell(app), Step::game_over);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(gs.revealed(i));
  EXPECT_EQ(gs.reveal_count, 0);
}

TEST_F(RevealTest, RevealingTheLastHiddenCellEndsTheBoardOnlyAtTheNextCursorKey) {
  gs.reserve = 100;
  gs.cell_entry[0] = 3;
  gs.cell_entry[1] = 8;
  gs.cell_entry[2] = 12;
  // Moves from no selection to cell 0. Cell 3 is still hidden, so the board check in this press
  // doesn't end the round.
  select(0);
  h.clock.hundredths = {3, 37};
  EXPECT_EQ(game::reveal_cell(app), Step::play);  // cell 3, the last one hidden
  EXPECT_TRUE(gs.revealed(3));
  EXPECT_EQ(game::cursor_right(app), Step::end_round);
}

TEST_F(GameTest, F1ListsTheNumbersStillHiddenOnALargeBoard) {
  make_board(3, 3, {12, 5, 33, 7, 9, 41, 3, 20, 18});
  gs.reserve = 50;
  h.clock.hundredths = {4, 37};  // cell 4
  EXPECT_EQ(game::reveal_cell(app), Step::play);
  EXPECT_TRUE(gs.revealed(4));
  // Eight numbers with their commas, cell 0's 12 last.
  EXPECT_EQ(h.text(19, 22, 3), "12,");
  EXPECT_EQ(h.text(19, 25, 3), "   ");
  EXPECT_EQ(h.text(19, 1, 24).find("09"), std::string::npos);
}

}  // namespace
}  // namespace game_testing
