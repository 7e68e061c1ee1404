/*
 * Checks the play screen's layout by changing the game state, calling one drawing function and
 * reading characters and attributes back. Cell r, c starts at row 6 + r, column 5 + 4c; line
 * totals stand right of and below the board, open totals left of and above it. make_board has
 * already drawn the totals, so a later change to the state shows only after another draw call.
 */
#include "game_fixture.h"

namespace game_testing {
namespace {

struct BoardTest : GameTest {
  // 99 98 97 / 5 7 1 / 10 20 30
  void SetUp() override { make_board(3, 3, {99, 98, 97, 5, 7, 1, 10, 20, 30}); }

  void expect_totals_attr(int row, int col) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(h.attr(row, col + k), game::kTotalsAttr) << row << "," << col + k;
  }
};

// The first row adds up to 99 + 98 + 97 = 294 and the first column to 99 + 5 + 10 = 114. Nothing
// is found yet, so both kinds of total agree.
TEST_F(BoardTest, AFreshBoardShowsEveryOpenTotalEqualToItsLineTotal) {
  const char* rows[] = {"294", "013", "060"};
  const char* cols[] = {"114", "125", "128"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(h.text(6 + r, 18, 3), rows[r]);  // 6 x 3 columns
    expect_totals_attr(6 + r, 18);
    EXPECT_EQ(h.text(6 + r, 0, 3), rows[r]);
    EXPECT_EQ(h.attr(6 + r, 0), kNormal);
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(h.text(11, 5 + 4 * c, 3), cols[c]);  // two empty rows below the board
    expect_totals_attr(11, 5 + 4 * c);
    EXPECT_EQ(h.text(3, 5 + 4 * c, 3), cols[c]);
    EXPECT_EQ(h.attr(3, 5 + 4 * c), kNormal);
  }
  // 294 is more than a byte holds, so the totals need wider entries than the cells.
  EXPECT_EQ(gs.row_total[0], 294);
  EXPECT_EQ(gs.col_open[2], 128);
  EXPECT_EQ(h.text(9, 0, 80), std::string(80, ' '));
  EXPECT_EQ(h.text(10, 0, 80), std::string(80, ' '));
}

// Cell 0 takes 99 out of its lines: 294 - 99 = 195 and 114 - 99 = 15. Cell 4 takes out 7: 13 - 7 =
// 6 and 125 - 7 = 118.
TEST_F(BoardTest, FoundAndRevealedCellsLeaveTheOpenTotalsAndWrongEntriesStay) {
  gs.cell_entry[0] = 99;   // found
  gs.cell_mark[4] = '*';   // revealed (the mark alone decides)
  gs.cell_entry[8] = 31;   // a wrong guess is still open
  gs.row_total[3] = 0x1234;  // entries past the board keep what they hold
  gs.col_open[7] = 0x4321;
  EXPECT_EQ(game::refresh_totals(app), Step::play);

  EXPECT_EQ(h.text(6, 0, 3), "195");
  EXPECT_EQ(h.text(7, 0, 3), "006");
  EXPECT_EQ(h.text(8, 0, 3), "060");
  EXPECT_EQ(h.text(3, 5, 3), "015");
  EXPECT_EQ(h.text(3, 9, 3), "118");
  EXPECT_EQ(h.text(3, 13, 3), "128");
  // The line totals do not change.
  EXPECT_EQ(h.text(6, 18, 3), "294");
  EXPECT_EQ(h.text(11, 9, 3), "125");
  EXPECT_EQ(gs.row_total[3], 0x1234);
  EXPECT_EQ(gs.col_open[7], 0x4321);
  // Nor are the cells redrawn.
  EXPECT_EQ(cell_text(0, 0), "00");
}

TEST_F(BoardTest, DrawBoardShowsTheEntriesInTheCellAttributes) {
  gs.cell_entry[1] = 5;
  gs.cell_entry[4] = 7;
  gs.cell_attr[4] = kFound;
  gs.cell_attr[8] = kHighlight;
  // Puts the cursor away from the board, so that its place at the end is draw_board's doing.
  h.con.set_cursor(0, 0);
  game::draw_board(app);

  EXPECT_EQ(h.text(6, 5, 10), "00  05  00");
  EXPECT_EQ(h.text(7, 5, 10), "00  07  00");
  EXPECT_EQ(cell_attr_checked(1, 1), kFound);
  EXPECT_EQ(cell_attr_checked(2, 2), kHighlight);
  EXPECT_EQ(cell_attr_checked(0, 0), kNormal);
  EXPECT_EQ(h.attr(7, 11), kNormal);  // the gap after a cell is left alone
  EXPECT_EQ(h.screen.row, 9);  // the row below the board
  EXPECT_EQ(h.screen.col, 5);
}

TEST_F(BoardTest, DrawSolutionShowsTheHiddenNumbersInTheCurrentAttributes) {
  gs.cell_entry[0] = 99;
  gs.cell_attr[0] = kFound;
  game::draw_solution(app);
  EXPECT_EQ(h.text(6, 5, 10), "99  98  97");
  EXPECT_EQ(h.text(7, 5, 10), "05  07  01");
  EXPECT_EQ(h.text(8, 5, 10), "10  20  30");
  EXPECT_EQ(cell_attr_checked(0, 0), kFound);
  EXPECT_EQ(cell_attr_checked(0, 1), kNormal);
  EXPECT_EQ(h.screen.row, 9);
  EXPECT_EQ(h.screen.col, 5);
}

// The row totals start at column 6 * cols and the column totals at row 6 + rows + 2, so 3 x 6
// gives column 36 and row 11.
TEST_F(GameTest, RowTotalsStandSixColumnsPerBoardColumn) {
  struct Row {
    int rows, cols, total_col, total_row;
  };
  const Row table[] = {{2, 2, 12, 10}, {3, 6, 36, 11}, {8, 8, 48, 16}};
  for (const auto& row : table) {
    testing_support::Harness fresh;
    auto& g = fresh.app.game.gs;
    g.vertical = static_cast<Byte>(row.rows);
    g.horizontal = static_cast<Byte>(row.cols);
    g.limit = 99;
    game::setup_level(fresh.app);
    // Comes after setup_level so that these numbers stay. With 7 in cell 0 alone, just the first
    // row and first column have a total other than zero.
    g.cell_value.fill(0);
    g.cell_value[0] = 7;
    game::refresh_totals(fresh.app);
    EXPECT_EQ(fresh.text(6, row.total_col, 3), "007") << row.cols;
    EXPECT_EQ(fresh.attr(6, row.total_col), game::kTotalsAttr) << row.cols;
    EXPECT_EQ(fresh.text(row.total_row, 5, 3), "007") << row.rows;
    EXPECT_EQ(fresh.text(6 + row.rows - 1, 0, 3), "000") << row.rows;
    EXPECT_EQ(fresh.text(3, 5 + 4 * (row.cols - 1), 3), "000") << row.cols;
  }
}

}  // namespace
}  // namespace game_testing
