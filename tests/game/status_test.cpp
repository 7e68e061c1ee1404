/*
 * Checks the status panel and the played-time clock by drawing them onto the harness's screen and
 * reading cells, attributes and cursor back. The clock takes two steps, in this order:
 * update_clock works out the played time from the harness clock and the game's start time and
 * keeps the hour count, then draw_clock puts the result in row 23 from column 62. The hour count
 * lives in app.game.clock_hours, outside gs, and carries over from one update to the next. An
 * expected text therefore depends on the updates made before it, not just on the time of day.
 */
#include <chrono>

#include "game_fixture.h"

namespace game_testing {
namespace {

struct StatusTest : GameTest {
  // The clock is set before new_game because the new game takes its start time from it; the other
  // way round, played time would count from an older reading.
  void start_clock(int hours, int minutes, int seconds) {
    h.clock.set(static_cast<Byte>(hours), static_cast<Byte>(minutes), static_cast<Byte>(seconds));
    game::new_game(app);
  }
  // Each call is a real update that moves the minutes the next one is compared with, so calls must
  // follow the order of play.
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
  // The label widths fix the columns used by the other tests: 11 blanks and the six characters of
  // "RUND  " put the round's digits at 17, the found count starts at 50, and "RESERV=" from 65
  // puts the purse at 72.
  EXPECT_EQ(h.text(0, 0, 80), std::string(11, ' ') + "RUND  01" + std::string(31, ' ') +
                                  "004 FINDED: " + "   " + "RESERV=026" + std::string(5, ' '));
  EXPECT_EQ(h.text(22, 0, 58), "LIMIT" + std::string(41, ' ') + "LEVEL 01" + std::string(4, ' '));
  EXPECT_EQ(h.text(23, 0, 40), "01  09" + std::string(16, ' ') + "NORMAL" + std::string(12, ' '));
}

TEST_F(StatusTest, ThePurseFieldIsBlankedBeforeItsDigits) {
  h.con.set_cursor(0, 72);
  // Seven nines fill columns 72 to 78 in a foreign attribute, so a digit or colour left behind by
  // the panel would show.
  h.con.write_attr_text("9999999", 0x13);
  gs.reserve = 130;
  game::draw_status_panel(app);
  EXPECT_EQ(h.text(0, 72, 8), "130     ");
  gs.reserve = 5;
  game::draw_status_panel(app);
  EXPECT_EQ(h.text(0, 72, 8), "005     ");
  for (int c = 72; c < 79; ++c) EXPECT_EQ(h.attr(0, c), kNormal) << c;
}

// The labels change characters but not colours, unlike the purse field, whose cells go back to
// kNormal.
TEST_F(StatusTest, TextsKeepTheAttributesOnScreen) {
  h.screen.at(0, 11).attr = 0x13;
  h.screen.at(23, 0).attr = 0x4F;
  game::draw_status_panel(app);
  EXPECT_EQ(h.attr(0, 11), 0x13);
  EXPECT_EQ(h.attr(23, 0), 0x4F);
}

TEST_F(StatusTest, ClassNamesOfThePanel) {
  const char* names[] = {"NORMAL  ", "HARD  ", "VERY  HARD  ", "SUPER HARD"};
  // Difficulty 4 is one past the last name and must leave all twelve marks standing. A fresh
  // harness per round keeps the previous name off the screen.
  for (int d = 0; d < 5; ++d) {
    testing_support::Harness fresh;
    fresh.app.game.gs.difficulty = static_cast<Byte>(d);
    fresh.con.set_cursor(23, 22);
    fresh.con.write_text("############");
    game::draw_status_panel(fresh.app);
    std::string want = d < 4 ? names[d] : "";
    // The trailing blanks in the names count as written cells: "HARD  " covers six marks and
    // leaves six.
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

// The clock as drawn after an update at each time of day, from a game begun (or loaded) at
// `start`. Only minutes and seconds are compared, so the hours come from watching the
// minutes wrap, and a single update after a long pause sees at most one wrap.
TEST(StatusClock, ShowsThePlayedTimeAndCountsItsHours) {
  struct Time {
    int hours, minutes, seconds;
  };
  struct Reading {
    Time at;
    std::string shown;  // row 23 from column 62
  };
  struct Row {
    const char* what;
    bool loaded;  // false: a new game begun at `start`; true: a record whose clock began there
    Time start;
    int hours_before;         // clock_hours once the game is under way
    int last_minutes_before;  // of a loaded record
    std::vector<Reading> readings;
    int hours_after;
  };
  const Row rows[] = {
      {"the minutes wrap into an hour", false, {10, 15, 30}, 0, 0,
       {{{10, 15, 30}, "  00:00"}, {{11, 15, 29}, "  59:59"}, {{11, 15, 30}, "1:00:00"}}, 1},
      {"midnight passes without a jump", false, {23, 50, 0}, 0, 0,
       {{{23, 59, 59}, "  09:59"}, {{0, 0, 1}, "  10:01"}, {{0, 10, 0}, "  20:00"}}, 0},
      {"a pause is caught up by the next update", false, {8, 0, 0}, 0, 0,
       {{{8, 58, 10}, "  58:10"}, {{9, 3, 10}, "1:03:10"}}, 1},
      // Two hours and twenty minutes have passed, but the minutes wrapped only once in sight.
      {"a pause of more than an hour loses whole hours", false, {10, 0, 0}, 0, 0,
       {{{10, 30, 0}, "  30:00"}, {{12, 20, 0}, "1:20:00"}}, 1},
      {"only the last digit of the hours is shown", false, {10, 0, 0}, 12, 0,
       {{{10, 7, 9}, "2:07:09"}}, 12},
      // A load moves start_time and brings its own minutes; clock_hours stays as it was.
      {"a game loaded in a run keeps the hours counted so far", true, {9, 15, 0}, 2, 45,
       {{{10, 0, 0}, "2:45:00"}, {{10, 15, 0}, "3:00:00"}}, 3},
  };
  auto set_clock = [](testing_support::Harness& h, Time t) {
    h.clock.set(static_cast<Byte>(t.hours), static_cast<Byte>(t.minutes), static_cast<Byte>(t.seconds));
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing_support::Harness h;
    auto& gs = h.app.game.gs;
    // A loaded game is imitated by writing its fields directly, without new_game. With
    // last_minutes at 45, the first reading, 45 minutes after 9:15, is no wrap; at 10:15 the
    // minutes fall to 0 and the hours go from 2 to 3.
    if (row.loaded) {
      gs.start_time[game::GameState::kStartHours] = static_cast<Byte>(row.start.hours);
      gs.start_time[game::GameState::kStartMinutes] = static_cast<Byte>(row.start.minutes);
      gs.start_time[game::GameState::kStartSeconds] = static_cast<Byte>(row.start.seconds);
      gs.last_minutes = static_cast<Byte>(row.last_minutes_before);
    } else {
      set_clock(h, row.start);
      game::new_game(h.app);
    }
    // Set after new_game, which starts the hours at zero and would undo an earlier value.
    h.app.game.clock_hours = static_cast<Byte>(row.hours_before);
    for (const auto& reading : row.readings) {
      SCOPED_TRACE(testing::Message() << "at " << reading.at.hours << ":" << reading.at.minutes << ":"
                                      << reading.at.seconds);
      set_clock(h, reading.at);
      game::update_clock(h.app);
      game::draw_clock(h.app);
      EXPECT_EQ(h.text(23, 62, 7), reading.shown);
      // The hour and its colon appear once the hours are above zero; until then both cells are
      // blank and there is no colon to check.
      if (reading.shown[1] == ':') {
        EXPECT_EQ(h.attr(23, 63), kNormal);  // after the hour
      }
      EXPECT_EQ(h.attr(23, 66), kNormal);
      EXPECT_EQ(h.screen.row, 23);
      EXPECT_EQ(h.screen.col, 69);
    }
    EXPECT_EQ(static_cast<int>(h.app.game.clock_hours), row.hours_after);
  }
}

TEST_F(StatusTest, AfterAStopOfTheProgramEveryWholeHourCounts) {
  using std::chrono::seconds;
  struct Row {
    const char* what;
    int last[3];  // the time of day of the update before the stop
    // Length of the stop in seconds, passed to update_clock. It may be shorter than the gap from
    // `last` to `now`, as part of that gap can pass while the program runs.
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
  // All rows share one game, so start_clock must clear the hours: the row after the one ending at
  // 25 expects 0. In the first row the minutes rise from 20 to 35, which shows no wrap, so its
  // hour can come only from the 75 minutes stopped.
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    start_clock(10, 0, 0);
    clock_at(row.last[0], row.last[1], row.last[2]);
    h.clock.set(static_cast<Byte>(row.now[0]), static_cast<Byte>(row.now[1]), static_cast<Byte>(row.now[2]));
    game::update_clock(app, seconds(row.stopped));
    game::draw_clock(app);
    EXPECT_EQ(h.text(23, 62, 7), row.shown);
    EXPECT_EQ(app.game.clock_hours, row.hours);
  }
}

TEST_F(StatusTest, TheUpdateDrawsNothingAndLeavesTheCursorAfterTheClock) {
  start_clock(10, 0, 0);
  h.con.set_cursor(5, 5);
  // A copy of the cells, so the comparison after the update is with the old screen.
  auto before = h.screen.cells;
  h.clock.set(10, 59, 59);
  game::update_clock(app);
  EXPECT_EQ(h.screen.cells, before);
  EXPECT_EQ(gs.elapsed_minutes, 59);
  EXPECT_EQ(gs.elapsed_seconds, 59);
  EXPECT_EQ(gs.last_minutes, 59);
  // The cursor moves from 5,5 to column 69, just past the seven clock cells that start at 62,
  // although none of them was written.
  EXPECT_EQ(h.screen.row, 23);
  EXPECT_EQ(h.screen.col, 69);
}

}  // namespace
}  // namespace game_testing
