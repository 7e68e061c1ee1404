#include "game_fixture.h"

namespace game_testing {
namespace {

// The first game after start-up, played key by key. With the clock's hundredths standing at
// 37 the 2 x 2 board holds 3 2 / 5 1.
struct FirstGameTest : GameTest {
  void SetUp() override {
    h.con.set_cursor(4, 0);
    ASSERT_EQ(run_until(Step::new_game, {}), Step::play);
  }
  // Plays what has been scripted and stops at the next loop head.
  void play() { ASSERT_EQ(run_until(Step::play, {}), Step::play); }

  void expect_cell(int r, int c, const char* text, Attr attr) {
    EXPECT_EQ(cell_text(r, c), text) << r << "," << c;
    EXPECT_EQ(cell_attr_checked(r, c), attr) << r << "," << c;
  }
};

TEST_F(FirstGameTest, TheOpeningScreen) {
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) expect_cell(r, c, "00", kNormal);
  EXPECT_EQ(h.text(6, 0, 15), "005  00  00 005");
  EXPECT_EQ(h.text(7, 0, 15), "006  00  00 006");
  EXPECT_EQ(h.attr(6, 12), game::kTotalsAttr);
  EXPECT_EQ(h.attr(6, 0), kNormal);
  EXPECT_EQ(h.text(3, 5, 7), "008 003");
  EXPECT_EQ(h.text(10, 5, 7), "008 003");
  EXPECT_EQ(h.attr(10, 9), game::kTotalsAttr);
  EXPECT_EQ(h.text(0, 11, 8), "RUND  00");
  EXPECT_EQ(h.text(0, 50, 25), "000 FINDED:    RESERV=022");
  EXPECT_EQ(h.text(22, 46, 8), "LEVEL 01");
  EXPECT_EQ(h.text(23, 0, 6), "01  05");
  EXPECT_EQ(h.text(23, 22, 6), "NORMAL");
  EXPECT_EQ(h.text(23, 62, 7), "  00:00");
  EXPECT_EQ(h.screen.row, 23);
  EXPECT_EQ(h.screen.col, 69);
}

TEST_F(FirstGameTest, GuessingEveryCellFinishesTheBoard) {
  h.keys.ext(key::right);
  play();
  expect_cell(0, 0, "00", kHighlight);

  h.keys.enter().type("4").enter();
  play();
  expect_cell(0, 0, "04", kHighlight);
  EXPECT_EQ(h.text(0, 72, 3), "018");
  EXPECT_EQ(h.text(22, 0, 13), "LIMIT        ");  // the panel wrote over the prompt

  h.keys.enter().type("3").enter();
  play();
  expect_cell(0, 0, "03", kFound);
  EXPECT_EQ(h.text(0, 50, 3), "001");
  EXPECT_EQ(h.text(0, 72, 3), "023");
  EXPECT_EQ(h.text(6, 0, 3), "005");  // open totals wait for F4

  h.keys.ext(key::right);
  play();
  expect_cell(0, 0, "03", kFound);
  expect_cell(0, 1, "00", kHighlight);

  h.keys.enter().type("2").enter().ext(key::right).enter().type("5").enter();
  play();
  expect_cell(0, 1, "02", kFound);
  expect_cell(1, 0, "05", kFound);
  EXPECT_EQ(h.text(0, 72, 3), "033");

  h.keys.ext(key::right).enter().type("1").enter();
  play();
  // A new board of the same size, round 1, every cell "00" again.
  EXPECT_EQ(gs.round, 1);
  EXPECT_EQ(gs.selected_cell, game::kNoCell);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) expect_cell(r, c, "00", kNormal);
  EXPECT_EQ(h.text(0, 0, 11), std::string(11, ' '));
  EXPECT_EQ(h.text(0, 11, 8), "RUND  01");
  EXPECT_EQ(h.text(0, 50, 3), "004");
  EXPECT_EQ(h.text(0, 72, 3), "038");
}

TEST_F(FirstGameTest, EscAndNoEndsTheGameWithTheSolutionShown) {
  h.keys.esc().key('n');
  EXPECT_EQ(run_until(Step::play, {Step::write_points}), Step::write_points);
  expect_cell(0, 0, "03", kNormal);
  expect_cell(1, 1, "01", kNormal);
  EXPECT_EQ(gs.reserve, 22);
}

}  // namespace
}  // namespace game_testing
