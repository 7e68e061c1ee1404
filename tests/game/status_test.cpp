#include <chrono>

#include "game_fixture.h"

namespace game_testing {
namespace {

struct StatusTest : GameTest {
  void start_clock(int hours, int minutes, int seconds) {
    h.clock.set(static_cast<Byte>(hours), static_cast<Byte>(minutes), static_cast<Byte>(seconds));
    game::new_game(app);
  }
  // The clock as shown after an update at the given time of day.
  std::string clock_at(int hours, int minutes, int seconds) {
    h.clock.set(static_cast<Byte>(hours), static_cast<Byte>(minutes), static_cast<Byte>(seconds));
    game::update_clock(app);
    game::draw_clock(app);
    return h.text(23, 62, 7);
  }
};

TEST_F(StatusTest, ThePanelAroundTheBoard) {
  gs.round = 1;
  gs.found_count = 4;
  gs.reserve = 26;
  gs.level = 1;
  gs.low_border = 1;
  gs.limit = 9;
  gs.difficulty = 0;
  game::draw_status_panel(app);
  EXPECT_EQ(h.text(0, 0, 80), std::string(11, ' ') + "RUND  01" + std::string(31, ' ') +
                                  "004 FINDED: " + "   " + "RESERV=026" + std::string(5, ' '));
  EXPECT_EQ(h.text(22, 0, 58), "LIMIT" + std::string(41, ' ') + "LEVEL 01" + std::string(4, ' '));
  EXPECT_EQ(h.text(23, 0, 40), "01  09" + std::string(16, ' ') + "NORMAL" + std::string(12, ' '));
}

TEST_F(StatusTest, ThePurseFieldIsBlankedBeforeItsDigits) {
  h.con.set_cursor(0, 72);
  h.con.write_attr_text("9999999", 0x13);
  gs.reserve = 130;
  game::draw_status_panel(app);
  EXPECT_EQ(h.text(0, 72, 8), "130     ");
  gs.reserve = 5;
  game::draw_status_panel(app);
  EXPECT_EQ(h.text(0, 72, 8), "005     ");
  for (int c = 72; c < 79; ++c) EXPECT_EQ(h.attr(0, c), kNormal) << c;
}

TEST_F(StatusTest, TextsKeepTheAttributesOnScreen) {
  h.screen.at(0, 11).attr = 0x13;
  h.screen.at(23, 0).attr = 0x4F;
  game::draw_status_panel(app);
  EXPECT_EQ(h.attr(0, 11), 0x13);
  EXPECT_EQ(h.attr(23, 0), 0x4F);
}

TEST_F(StatusTest, ClassNamesOfThePanel) {
  const char* names[] = {"NORMAL  ", "HARD  ", "VERY  HARD  ", "SUPER HARD"};
  for (int d = 0; d < 5; ++d) {
    testing_support::Harness fresh;
    fresh.app.gs.difficulty = static_cast<Byte>(d);
    fresh.con.set_cursor(23, 22);
    fresh.con.write_text("############");
    game::draw_status_panel(fresh.app);
    std::string want = d < 4 ? names[d] : "";
    want += std::string(12 - want.size(), '#');  // the name is not blanked first
    EXPECT_EQ(fresh.text(23, 22, 12), want) << d;
  }
}

TEST_F(StatusTest, WideValuesShowOnlyTheirLastDigits) {
  gs.round = 123;
  gs.level = 255;
  gs.found_count = 255;
  game::draw_status_panel(app);
  EXPECT_EQ(h.text(0, 17, 2), "23");
  EXPECT_EQ(h.text(22, 52, 2), "55");
  EXPECT_EQ(h.text(0, 50, 3), "255");
}

TEST_F(StatusTest, TheClockCountsHoursWhenTheMinutesWrap) {
  start_clock(10, 15, 30);
  EXPECT_EQ(clock_at(10, 15, 30), "  00:00");
  EXPECT_EQ(clock_at(11, 15, 29), "  59:59");
  EXPECT_EQ(clock_at(11, 15, 30), "1:00:00");
  EXPECT_EQ(app.clock_hours, 1);
  EXPECT_EQ(h.attr(23, 63), kNormal);
  EXPECT_EQ(h.screen.row, 23);
  EXPECT_EQ(h.screen.col, 69);
}

TEST_F(StatusTest, MidnightPassesWithoutAJump) {
  start_clock(23, 50, 0);
  EXPECT_EQ(clock_at(23, 59, 59), "  09:59");
  EXPECT_EQ(clock_at(0, 0, 1), "  10:01");
  EXPECT_EQ(clock_at(0, 10, 0), "  20:00");
  EXPECT_EQ(app.clock_hours, 0);
}

TEST_F(StatusTest, APauseIsCaughtUpByTheNextUpdate) {
  start_clock(8, 0, 0);
  EXPECT_EQ(clock_at(8, 58, 10), "  58:10");
  EXPECT_EQ(clock_at(9, 3, 10), "1:03:10");
}

TEST_F(StatusTest, APauseOfMoreThanAnHourLosesWholeHours) {
  start_clock(10, 0, 0);
  EXPECT_EQ(clock_at(10, 30, 0), "  30:00");
  EXPECT_EQ(clock_at(12, 20, 0), "1:20:00");  // two hours and twenty minutes have passed
}

TEST_F(StatusTest, AfterAStopOfTheProgramEveryWholeHourCounts) {
  using std::chrono::seconds;
  struct Row {
    const char* what;
    int last[3];  // the time of day of the update before the stop
    long stopped;
    int now[3];
    const char* shown;
    int hours;
  };
  // The game starts at 10:00:00.
  const Row table[] = {
      {"an hour and a quarter", {10, 20, 0}, 75 * 60, {11, 35, 0}, "1:35:00", 1},
      {"across the hour the minutes see", {10, 50, 0}, 75 * 60, {12, 5, 0}, "2:05:00", 2},
      {"a second short of an hour", {10, 10, 30}, 3599, {11, 10, 29}, "1:10:29", 1},
      {"idle before a stop of 40 minutes", {10, 20, 0}, 40 * 60, {11, 25, 0}, "1:25:00", 1},
      {"a day and an hour", {10, 20, 0}, 25 * 3600, {11, 20, 0}, "5:20:00", 25},
      {"a few seconds", {10, 20, 0}, 10, {10, 20, 15}, "  20:15", 0},
      {"no time at all", {10, 50, 0}, 0, {11, 5, 0}, "1:05:00", 1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    start_clock(10, 0, 0);
    clock_at(row.last[0], row.last[1], row.last[2]);
    h.clock.set(static_cast<Byte>(row.now[0]), static_cast<Byte>(row.now[1]), static_cast<Byte>(row.now[2]));
    game::update_clock(app, seconds(row.stopped));
    game::draw_clock(app);
    EXPECT_EQ(h.text(23, 62, 7), row.shown);
    EXPECT_EQ(app.clock_hours, row.hours);
  }
}

TEST_F(StatusTest, OnlyTheLastDigitOfTheHoursIsShown) {
  start_clock(10, 0, 0);
  app.clock_hours = 12;
  EXPECT_EQ(clock_at(10, 7, 9), "2:07:09");
}

TEST_F(StatusTest, TheUpdateDrawsNothingAndLeavesTheCursorAfterTheClock) {
  start_clock(10, 0, 0);
  h.con.set_cursor(5, 5);
  auto before = h.screen.cells;
  h.clock.set(10, 59, 59);
  game::update_clock(app);
  EXPECT_EQ(h.screen.cells, before);
  EXPECT_EQ(gs.elapsed_minutes, 59);
  EXPECT_EQ(gs.elapsed_seconds, 59);
  EXPECT_EQ(gs.last_minutes, 59);
  EXPECT_EQ(h.screen.row, 23);
  EXPECT_EQ(h.screen.col, 69);
}

TEST_F(StatusTest, AGameLoadedInARunKeepsTheHoursCountedSoFar) {
  // A load moves start_time and brings its own minutes; clock_hours stays as it was.
  app.clock_hours = 2;
  gs.start_time = {15, 9, 0, 0};  // the clock's start lies 45 minutes before 10:00:00
  gs.last_minutes = 45;
  EXPECT_EQ(clock_at(10, 0, 0), "2:45:00");
  EXPECT_EQ(clock_at(10, 15, 0), "3:00:00");
}

}  // namespace
}  // namespace game_testing
