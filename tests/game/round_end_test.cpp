/*
 * Checks the steps that follow a board: end_round once it is solved, ask_continue when the player
 * gives it up, and game_over when the purse runs short. The fixture lays a 2 x 2 board, and the
 * tests set round and reserve in the shared record, script the keys and call a step directly. They
 * then compare the returned Step, the record and the screen. Some pass that Step to run_until to
 * reach the next board. Questions are read from callbacks in the key script, while the step still
 * waits for its answer.
 */
#include "game_fixture.h"

namespace game_testing {
namespace {

struct RoundEndTest : GameTest {
  void SetUp() override {
    make_board(2, 2, {3, 8, 12, 17});
    gs.found_count = 4;
  }
  void finish_board() {
    // last_cell is an index, not a count, so the bound is inclusive: 3 on a 2 x 2 board, for four
    // cells.
    for (std::size_t i = 0; i <= gs.last_cell; ++i) gs.cell_entry[i] = gs.cell_value[i];
  }
  void expect_question(const std::string& text) {
    EXPECT_EQ(h.text(22, 20, static_cast<int>(text.size())), text);
    for (int c = 20; c < 20 + static_cast<int>(text.size()); ++c) EXPECT_EQ(h.attr(22, c), game::kQuestionAttr) << c;
  }
};

TEST_F(RoundEndTest, TheFirstTwoBoardsOfALevelGoStraightOn) {
  for (int round = 1; round <= 2; ++round) {
    // Needed on each pass, because the run_until below deals another board.
    finish_board();
    EXPECT_EQ(game::end_round(app), Step::setup_level);
    EXPECT_EQ(gs.round, round);
    EXPECT_EQ(h.text(0, 0, 80), std::string(80, ' '));  // the congratulation is gone at once
    EXPECT_EQ(run_until(Step::setup_level, {}), Step::play);
    EXPECT_EQ(h.text(0, 11, 8), "RUND  0" + std::to_string(round));
    EXPECT_EQ(gs.vertical, 2);
    EXPECT_EQ(gs.horizontal, 2);
    EXPECT_EQ(gs.found_count, 4);
  }
}

TEST_F(RoundEndTest, TheThirdBoardAsksForGrowthAndIgnoresOtherKeys) {
  gs.round = 2;
  finish_board();
  std::string congratulation;
  h.keys.enter().esc().type("VHxy").ext(key::f1);
  // Runs after the ignored keys and before the answer, so unchanged dimensions prove that none of
  // those keys counted. The text must be saved here because row 0 is not kept once end_round
  // returns.
  h.keys.then([&] {
    congratulation = h.text(0, 5, 35);
    expect_question("NEXT LEVEL (ves/ho) ?");
    EXPECT_EQ(gs.vertical, 2);
    EXPECT_EQ(gs.horizontal, 2);
  });
  h.keys.key('v');
  EXPECT_EQ(game::end_round(app), Step::setup_level);
  EXPECT_TRUE(h.keys.empty());
  EXPECT_EQ(congratulation, "GONGRATULATIONS YOU FINISH LEVEL!!!");
  EXPECT_EQ(gs.round, 0);
  EXPECT_EQ(gs.vertical, 3);
  EXPECT_EQ(gs.horizontal, 2);
  EXPECT_EQ(h.screen.row, 0);  // cleared for the next board
  EXPECT_EQ(h.text(22, 0, 80), std::string(80, ' '));
}

TEST_F(RoundEndTest, TheLevelFollowsTheGrownBoard) {
  struct Row {
    int rows, cols;
    Byte answer;
    int want_rows, want_cols, want_level;
  };
  // The first three levels equal rows + cols - 3 of the grown board, as in 7 + 4 - 3 = 8. For 8 x
  // 8 that would be 13, but the level is 9.
  const Row table[] = {
      {2, 2, 'v', 3, 2, 2},
      {3, 2, 'h', 3, 3, 3},
      {6, 4, 'v', 7, 4, 8},  // past the bound of the options
      {7, 8, 'v', 8, 8, 9},
  };
  for (const auto& row : table) {
    make_board(row.rows, row.cols, {});
    gs.round = 2;
    finish_board();
    h.keys.key(row.answer);
    EXPECT_EQ(game::end_round(app), Step::setup_level);
    run_until(Step::setup_level, {Step::play});
    EXPECT_EQ(gs.vertical, row.want_rows);
    EXPECT_EQ(gs.horizontal, row.want_cols);
    EXPECT_EQ(gs.level, row.want_level);
    EXPECT_EQ(gs.last_cell, row.want_rows * row.want_cols - 1);
  }
}

TEST_F(RoundEndTest, AFullDimensionCannotGrow) {
  struct Row {
    int rows, cols;
    std::vector<Byte> keys;
    int want_rows, want_cols;
    bool asked;
  };
  const Row table[] = {
      {8, 5, {'v', 'v', 'h'}, 8, 6, true},
      {5, 8, {'h', 'v'}, 6, 8, true},
      {9, 3, {'v', 'h'}, 9, 4, true},  // a file may bring more than the arrays hold
      {8, 8, {'v'}, 8, 8, false},       // nothing can grow: the next board starts at once
      {8, 9, {'h'}, 8, 9, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.rows) + "x" + std::to_string(row.cols));
    make_board(row.rows, row.cols, {});
    gs.round = 2;
    finish_board();
    // Starts each row with an empty script. The 8 x 8 row leaves its 'v' unread, and it would
    // otherwise be the first key of the next row.
    h.keys = console::ScriptedKeys{};
    for (Byte k : row.keys) h.keys.key(k);
    EXPECT_EQ(game::end_round(app), Step::setup_level);
    EXPECT_EQ(gs.vertical, row.want_rows);
    EXPECT_EQ(gs.horizontal, row.want_cols);
    EXPECT_EQ(gs.round, 0);
    // Asked, the question took every key up to its answer; not asked, it read none.
    EXPECT_EQ(h.keys.empty(), row.asked);
  }
}

TEST_F(RoundEndTest, EscThenYesBuysAFreshBoardOfTheSameSize) {
  gs.round = 1;
  // Exactly the price of a fresh board, so the purse ends at 0; the test with 19 shows one less
  // being refused.
  gs.reserve = 20;
  gs.found_count = 7;
  std::string question;
  // Other keys, Esc and the capitals included, are ignored.
  h.keys.type("xYN").esc().enter().then([&] { question = h.text(22, 20, 20); }).key('y');
  EXPECT_EQ(game::ask_continue(app), Step::setup_level);
  EXPECT_TRUE(h.keys.empty());
  EXPECT_EQ(question, "CONTINIUE    (y/n) ?");
  EXPECT_EQ(gs.reserve, 0);
  EXPECT_EQ(gs.round, 1);
  EXPECT_EQ(gs.found_count, 7);
  EXPECT_EQ(run_until(Step::setup_level, {}), Step::play);
  EXPECT_EQ(gs.vertical, 2);
  EXPECT_EQ(gs.horizontal, 2);
  EXPECT_EQ(h.text(0, 11, 8), "RUND  01");
}

TEST_F(RoundEndTest, EscShowsTheSolution) {
  h.keys.then([&] {
    EXPECT_EQ(cell_text(0, 0), "03");
    EXPECT_EQ(cell_text(1, 1), "17");
    expect_question("CONTINIUE    (y/n) ?");
  });
  h.keys.key('n');
  EXPECT_EQ(game::ask_continue(app), Step::write_points);
}

TEST_F(RoundEndTest, EscThenYesWithTooLittleEndsTheGameWithItsMessage) {
  gs.reserve = 19;
  h.keys.key('y');
  EXPECT_EQ(game::ask_continue(app), Step::game_over);
  EXPECT_EQ(game::game_over(app), Step::write_points);
  EXPECT_EQ(h.text(0, 0, 30), "!!!YOUFINISHED THE GAME    !!!");
  // The purse is set to 22, not added to: both 19 here and 2 in the last test end at this value.
  EXPECT_EQ(gs.reserve, 22);
}

TEST_F(RoundEndTest, EscThenNoEndsTheGameQuietly) {
  gs.reserve = 57;
  h.keys.key('n');
  EXPECT_EQ(game::ask_continue(app), Step::write_points);
  EXPECT_EQ(gs.reserve, 57);
  EXPECT_EQ(h.text(0, 0, 30), std::string(30, ' '));
}

TEST_F(RoundEndTest, GameOverShowsTheSolutionAndTheFinalTime) {
  gs.cell_entry[0] = 3;
  gs.cell_attr[0] = kFound;
  // The 10 is the hour. Minutes and seconds start at 0, so the update at 10:04:02 gives 04:02.
  gs.start_time = {0, 10, 0, 0};
  h.clock.set(10, 4, 2);
  game::update_clock(app);
  gs.reserve = 2;
  EXPECT_EQ(game::game_over(app), Step::write_points);
  // Cells stand four columns apart, one screen row per board row. Only the first was entered, yet
  // all four values show, and it alone keeps kFound.
  EXPECT_EQ(h.text(6, 5, 6), "03  08");
  EXPECT_EQ(h.text(7, 5, 6), "12  17");
  EXPECT_EQ(cell_attr(0, 0), kFound);
  EXPECT_EQ(cell_attr(0, 1), kNormal);
  EXPECT_EQ(h.text(0, 0, 30), "!!!YOUFINISHED THE GAME    !!!");
  EXPECT_EQ(h.text(23, 64, 5), "04:02");
  EXPECT_EQ(gs.reserve, 22);
}

}  // namespace
}  // namespace game_testing
