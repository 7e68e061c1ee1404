/*
 * Checks the list of numbers still hidden, which show_hidden_list writes from row 19, column 1.
 * Each test sets up a board, often fills rows with a marker to see what gets blanked, draws the
 * list and reads it back with listed(). The order is random except that cell 0's number comes
 * last, so the tests compare sorted copies and check the last number separately. Some tests also
 * look at the random state, since the list picks its cells through the same recent window and
 * running values as other draws.
 */
#include <algorithm>
#include <numeric>

#include "game_fixture.h"

namespace game_testing {
namespace {

struct HiddenListTest : GameTest {
  // The numbers listed from row 19, column 1, in order; each must be followed by its comma.
  std::vector<int> listed() {
    std::vector<int> out;
    // Counts positions through the screen as one run of 80-column rows, so a number split across
    // two rows is read like any other. Each takes three places, two digits and a comma, and the
    // first place without a digit ends the list.
    for (int pos = 19 * 80 + 1; pos + 2 < 25 * 80; pos += 3) {
      auto at = [&](int p) { return h.screen.at(p / 80, p % 80); };
      if (at(pos).ch < '0' || at(pos).ch > '9') break;
      EXPECT_EQ(at(pos + 2).ch, ',') << "after number " << out.size();
      EXPECT_EQ(at(pos + 2).attr, kNormal);
      out.push_back((at(pos).ch - '0') * 10 + (at(pos + 1).ch - '0'));
    }
    return out;
  }

  // Fills whole rows with a character and attribute the list doesn't use, so untouched places can
  // be told from blanked ones.
  void mark_rows(int from, int to) {
    for (int r = from; r <= to; ++r)
      for (int c = 0; c < 80; ++c) h.screen.at(r, c) = console::Cell{'#', 0x13};
  }

  static std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(HiddenListTest, ShownOnlyOnBoardsBigEnoughOrWideEnoughInRange) {
  struct Row {
    int rows, cols, spread;
    bool shown;
  };
  // Nine or more cells show the list at any spread, even 0. The 2 x 3 board needs a spread of at
  // least 5, and 2 x 2 stays without a list even at 255.
  const Row table[] = {
      {2, 2, 255, false}, {2, 3, 4, false}, {2, 3, 5, true}, {3, 2, 5, true},
      {2, 4, 4, false},   {4, 2, 200, true}, {3, 3, 0, true}, {2, 5, 0, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.rows) + "x" + std::to_string(row.cols) + " spread " +
                 std::to_string(row.spread));
    // No numbers are given, so those from setup_level stay and just the length of the list is
    // checked. The call also clears the screen, so the marker rows must be filled after it.
    make_board(row.rows, row.cols, {});
    gs.number_spread = static_cast<Byte>(row.spread);
    mark_rows(19, 20);
    game::show_hidden_list(app);
    if (row.shown) {
      EXPECT_EQ(static_cast<int>(listed().size()), row.rows * row.cols);
    } else {
      EXPECT_EQ(h.text(19, 0, 80), std::string(80, '#'));
      EXPECT_EQ(h.text(20, 0, 80), std::string(80, '#'));
    }
  }
}

TEST_F(HiddenListTest, ListsEveryHiddenNumberOnceWithCellZeroLast) {
  make_board(3, 3, {12, 5, 33, 7, 9, 41, 3, 20, 18});
  gs.cell_entry[4] = 9;   // found
  gs.cell_entry[6] = 50;  // a wrong entry leaves it hidden
  mark_rows(19, 20);
  game::show_hidden_list(app);
  auto numbers = listed();
  EXPECT_EQ(sorted(numbers), (std::vector<int>{3, 5, 7, 12, 18, 20, 33, 41}));
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), 12);
  // Eight numbers fill columns 1 to 24; the marker must be gone from the rest of row 19 and all of
  // row 20.
  EXPECT_EQ(h.text(19, 25, 55), std::string(55, ' '));
  EXPECT_EQ(h.text(20, 0, 80), std::string(80, ' '));
  // A complete list leaves the window empty again for the next pick of any site.
  EXPECT_EQ(h.app.random.state.recent_pos, 0);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(h.app.random.state.recent_numbers[i], 0) << i;
}

TEST_F(HiddenListTest, TheLastFindBlanksTheRowsAndListsNothing) {
  make_board(3, 3, {12, 5, 33, 7, 9, 41, 3, 20, 18});
  for (std::size_t i = 0; i < 9; ++i) gs.cell_entry[i] = gs.cell_value[i];
  mark_rows(19, 20);
  game::show_hidden_list(app);
  EXPECT_EQ(h.text(19, 0, 80), std::string(80, ' '));
  EXPECT_EQ(h.text(20, 0, 80), std::string(80, ' '));
}

TEST_F(HiddenListTest, ALongListWrapsOntoRow20) {
  std::vector<int> values(36);
  std::iota(values.begin(), values.end(), 40);
  make_board(6, 6, values);
  // Cell 10 holds 40 + 10 = 50, so this entry counts as found.
  gs.cell_entry[10] = 50;  // 35 left hidden
  game::show_hidden_list(app);
  auto numbers = listed();
  EXPECT_EQ(numbers.size(), 35u);
  EXPECT_EQ(numbers.back(), 40);
  // The 27th number starts at the end of row 19 and ends with its comma on row 20.
  EXPECT_NE(h.screen.at(19, 79).ch, ' ');
  EXPECT_NE(h.screen.at(20, 0).ch, ' ');
  EXPECT_EQ(h.screen.at(20, 1).ch, ',');
  // The 35th number starts 34 * 3 = 102 places after column 1, so its comma is at offset 105,
  // which is row 20, column 25.
  EXPECT_EQ(h.screen.at(20, 25).ch, ',');
  EXPECT_EQ(h.screen.at(20, 26).ch, ' ');
}

TEST_F(HiddenListTest, OnlyRows19And20AreBlankedFirst) {
  std::vector<int> values(64);
  std::iota(values.begin(), values.end(), 30);
  make_board(8, 8, values);
  mark_rows(21, 21);
  game::show_hidden_list(app);
  EXPECT_EQ(listed().size(), 64u);
  // The comma is at offset 1 + 63 * 3 + 2 = 192 from the start of row 19, and 192 - 160 = 32. The
  // markers after it show that row 21 was not blanked.
  EXPECT_EQ(h.screen.at(21, 32).ch, ',');  // the 64th number's comma
  EXPECT_EQ(h.text(21, 33, 47), std::string(47, '#'));
}

TEST_F(HiddenListTest, AStaleWindowFromALoadedGameKeepsNoCellOut) {
  make_board(3, 3, {12, 5, 33, 7, 9, 41, 3, 20, 18});
  auto& random = h.app.random.state;
  // i % 9 names every cell of the board, so a list that kept these entries as recent picks would
  // leave cells out.
  for (std::size_t i = 0; i < 20; ++i) random.recent_numbers[i] = static_cast<Byte>(i % 9);
  random.recent_pos = 5;
  game::show_hidden_list(app);
  auto numbers = listed();
  EXPECT_EQ(sorted(numbers), (std::vector<int>{3, 5, 7, 9, 12, 18, 20, 33, 41}));
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), 12);
}

TEST_F(HiddenListTest, PicksFromItsOwnSite) {
  make_board(3, 3, {12, 5, 33, 7, 9, 41, 3, 20, 18});
  auto& running = h.app.random.state.running_draw;
  // Three different values, set after make_board so that its own draws cannot change them; the
  // board and reveal sites must still hold theirs after the list is drawn.
  running = {10, 50, 20};
  game::show_hidden_list(app);
  EXPECT_EQ(running[static_cast<int>(console::DrawSite::board)], 10);
  EXPECT_EQ(running[static_cast<int>(console::DrawSite::reveal)], 20);
  // The list's last pick is cell 0, and a site's running value is its last pick.
  EXPECT_EQ(running[static_cast<int>(console::DrawSite::hidden_list)], 0);
}

}  // namespace
}  // namespace game_testing
