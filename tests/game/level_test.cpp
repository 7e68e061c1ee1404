#include <set>

#include "game_fixture.h"

namespace game_testing {
namespace {

using LevelTest = GameTest;

TEST_F(LevelTest, FirstGameAfterStartFitsLimitToTheSmallestBoard) {
  h.con.set_cursor(4, 0);  // where the main menu leaves it
  EXPECT_EQ(run_until(Step::new_game, {Step::play}), Step::play);

  EXPECT_EQ(gs.vertical, 2);
  EXPECT_EQ(gs.horizontal, 2);
  EXPECT_EQ(gs.last_cell, 3);
  EXPECT_EQ(gs.limit, 5);
  EXPECT_EQ(gs.low_border, 1);
  EXPECT_EQ(gs.level, 1);
  EXPECT_EQ(gs.reveal_cost, 20);
  EXPECT_EQ(gs.hint_cost, 11);
  EXPECT_EQ(gs.reserve, 22);
  // With the clock's hundredths standing at 37 the board's picks run 37, 74, 11, ...; the
  // first four of them from 1 to 5 are 3, 2, 5 and 1.
  EXPECT_EQ(std::vector<int>(gs.cell_value.begin(), gs.cell_value.begin() + 4),
            (std::vector<int>{3, 2, 5, 1}));
  EXPECT_TRUE(std::all_of(gs.cell_value.begin() + 4, gs.cell_value.end(), [](Byte b) { return b == 0; }));
}

TEST_F(LevelTest, NewGameStartsTheClockAndResetsTheCountersOfAGame) {
  gs.round = 2;
  gs.last_minutes = 40;
  app.game.clock_hours = 3;
  gs.found_count = 77;
  gs.reserve = 200;
  gs.level = 5;
  gs.difficulty = 2;
  h.clock.set(13, 44, 55);
  h.clock.hundredths = {66};

  EXPECT_EQ(game::new_game(app), Step::setup_level);
  // Minutes, hours, hundredths, seconds: the record's byte order.
  EXPECT_EQ(gs.start_time, (std::array<Byte, 4>{44, 13, 66, 55}));
  EXPECT_EQ(gs.round, 0);
  EXPECT_EQ(gs.last_minutes, 0);
  EXPECT_EQ(app.game.clock_hours, 0);
  EXPECT_EQ(gs.found_count, 0);
  EXPECT_EQ(gs.reserve, 22);
  EXPECT_EQ(gs.level, 5);  // set by the level setup that follows, not here
  EXPECT_EQ(gs.difficulty, 2);
}

TEST_F(LevelTest, NewGameClearsTheScreenInTheAttributeUnderTheCursor) {
  h.con.set_cursor(10, 10);
  h.con.write_attr_text("X", 0x13);
  h.screen.at(4, 0).attr = 0x1E;
  h.con.set_cursor(4, 0);
  game::new_game(app);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(h.screen.at(r, c), (console::Cell{' ', 0x1E})) << r << "," << c;
}

TEST_F(LevelTest, BoardShowsZeroZeroInEveryCellPosition) {
  gs.vertical = 3;
  gs.horizontal = 4;
  h.con.set_cursor(4, 0);
  run_until(Step::new_game, {Step::play});
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(h.text(6 + r, 5, 16), "00  00  00  00  ") << r;
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(cell_attr_checked(r, c), kNormal);
      EXPECT_EQ(h.attr(6 + r, 7 + 4 * c), kNormal);
    }
  }
  EXPECT_EQ(h.text(9, 5, 16), std::string(16, ' '));
}

TEST_F(LevelTest, LevelAndPricesFollowTheNumberOfCells) {
  struct Row {
    int rows, cols;
    int level, hint_cost, reveal_cost;
  };
  const Row table[] = {
      {2, 2, 1, 11, 20}, {2, 3, 2, 7, 18},  {3, 2, 2, 7, 18},  {2, 4, 3, 5, 15},  {3, 3, 3, 5, 15},
      {2, 5, 4, 4, 13},  {3, 4, 4, 4, 13},  {2, 7, 5, 3, 10},  {4, 4, 5, 3, 10},  {3, 6, 6, 2, 7},
      {4, 5, 6, 2, 7},   {3, 7, 7, 3, 5},   {5, 5, 7, 3, 5},   {4, 7, 8, 2, 3},   {5, 6, 8, 2, 3},
      {4, 8, 9, 1, 1},   {6, 6, 9, 1, 1},   {8, 8, 9, 1, 1},
  };
  for (const auto& row : table) {
    testing_support::Harness fresh;
    fresh.app.game.gs.vertical = static_cast<Byte>(row.rows);
    fresh.app.game.gs.horizontal = static_cast<Byte>(row.cols);
    EXPECT_EQ(game::setup_level(fresh.app), Step::refresh_totals);
    const auto& g = fresh.app.game.gs;
    EXPECT_EQ(g.last_cell, row.rows * row.cols - 1) << row.rows << "x" << row.cols;
    EXPECT_EQ(g.level, row.level) << row.rows << "x" << row.cols;
    EXPECT_EQ(g.hint_cost, row.hint_cost) << row.rows << "x" << row.cols;
    EXPECT_EQ(g.reveal_cost, row.reveal_cost) << row.rows << "x" << row.cols;
  }
}

TEST_F(LevelTest, BordersAreFittedToTheBoard) {
  struct Row {
    int limit, low, rows, cols;
    int want_limit, want_low;
  };
  const Row table[] = {
      {0, 1, 2, 2, 5, 1},      // program start: LIMIT raised to LOW BORDER plus the cells
      {10, 8, 3, 3, 17, 8},
      {99, 90, 4, 4, 99, 83},  // raised to 106, cut back to 99, then LOW BORDER lowered
      {50, 0, 2, 2, 50, 1},    // a LOW BORDER of 0 becomes 1
      {4, 0, 2, 2, 4, 0},      // ... unless LIMIT ends equal to the number of cells
      {0, 130, 2, 2, 99, 95},  // values only a file can bring
      {10, 95, 6, 6, 99, 63},
      {255, 255, 8, 8, 99, 35},
      {120, 1, 3, 3, 99, 1},
  };
  for (const auto& row : table) {
    testing_support::Harness fresh;
    auto& g = fresh.app.game.gs;
    g.limit = static_cast<Byte>(row.limit);
    g.low_border = static_cast<Byte>(row.low);
    g.vertical = static_cast<Byte>(row.rows);
    g.horizontal = static_cast<Byte>(row.cols);
    game::setup_level(fresh.app);
    EXPECT_EQ(g.limit, row.want_limit) << row.limit << "/" << row.low;
    EXPECT_EQ(g.low_border, row.want_low) << row.limit << "/" << row.low;
    EXPECT_EQ(g.min_limit, static_cast<Byte>(row.low + row.rows * row.cols));
    // Every cell holds a different number within the fitted borders.
    const int cells = row.rows * row.cols;
    std::set<int> seen;
    for (std::size_t i = 0; i < static_cast<std::size_t>(cells); ++i) {
      EXPECT_GE(g.cell_value[i], g.low_border);
      EXPECT_LE(g.cell_value[i], g.limit);
      seen.insert(g.cell_value[i]);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), cells) << row.limit << "/" << row.low;
  }
}

TEST_F(LevelTest, SetupStartsTheBoardAfreshButKeepsTheGame) {
  gs.found_count = 9;
  gs.reserve = 41;
  gs.round = 2;
  gs.reveal_count = 3;
  gs.entries_made = 17;
  gs.selected_cell = 2;
  gs.cell_mark.fill('*');
  gs.cell_entry.fill(7);
  gs.cell_attr.fill(kFound);
  h.con.facts.normal_attr = 0x1E;  // whatever start-up found
  game::setup_level(app);

  EXPECT_EQ(gs.selected_cell, game::kNoCell);
  EXPECT_EQ(gs.reveal_count, 0);
  EXPECT_EQ(gs.entries_made, 1);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(gs.cell_mark[i], 0) << i;
    ASSERT_EQ(gs.cell_entry[i], 0) << i;
    ASSERT_EQ(gs.cell_attr[i], 0x1E) << i;
  }
  EXPECT_EQ(gs.found_count, 9);
  EXPECT_EQ(gs.reserve, 41);
  EXPECT_EQ(gs.round, 2);
  EXPECT_EQ(cell_attr(0, 0), 0x1E);
}

TEST_F(LevelTest, BoardPicksUseTheBoardSiteAndContinueTheWindow) {
  // A window left part-way by an earlier pick is continued, not reset: here it wraps after
  // two cells and clears entries 0 to 2 before the last two cells are picked.
  auto& random = h.app.random.state;
  random.recent_pos = 2;
  random.recent_numbers[0] = 1;
  random.recent_numbers[1] = 2;
  gs.limit = 5;
  game::setup_level(app);
  EXPECT_EQ(random.running_draw[static_cast<int>(console::DrawSite::hidden_list)], 0);
  EXPECT_EQ(random.running_draw[static_cast<int>(console::DrawSite::reveal)], 0);
  // Picks run 37, 74, 11, ... 66, 3, ...: 3 goes to entry 2; 2 is still recent, so 5 goes to
  // entry 3 and the window wraps, clearing entries 0 to 2; then 1 and 4 follow.
  EXPECT_EQ(std::vector<int>(gs.cell_value.begin(), gs.cell_value.begin() + 4),
            (std::vector<int>{3, 5, 1, 4}));
  EXPECT_EQ(random.recent_pos, 2);
}

}  // namespace
}  // namespace game_testing
