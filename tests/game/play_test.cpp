#include <functional>

#include "game_fixture.h"

namespace game_testing {
namespace {

// A 2 x 2 board never shows the list of hidden numbers, so only the guess itself shows.
struct PlayTest : GameTest {
  void SetUp() override { make_board(2, 2, {3, 8, 12, 17}); }
};

TEST_F(PlayTest, TheEconomyOfAGuess) {
  struct Row {
    int reserve;
    int found;
    const char* typed;
    int want_reserve;
    int want_found;
    Step want_step;
  };
  const Row table[] = {
      {22, 0, "3", 27, 1, Step::play},  // hit: +9, then -4
      {22, 0, "4", 18, 0, Step::play},  // miss: -4
      {4, 0, "4", 0, 0, Step::play},    // the last 4 can still be paid
      {3, 0, "4", -1, 0, Step::game_over},
      {0, 0, "3", 5, 1, Step::play},    // a hit never ends the game
      {3, 0, "3", 8, 1, Step::play},
      {250, 0, "3", 251, 1, Step::play},  // the bonus stops at 255 instead of wrapping to 3
      {255, 0, "3", 251, 1, Step::play},
      {22, 254, "3", 27, 255, Step::play},
      {22, 255, "3", 27, 255, Step::play},  // the count stops at 255 too
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.typed) + " with reserve " + std::to_string(row.reserve));
    make_board(2, 2, {3, 8, 12, 17});
    select(0);
    gs.reserve = static_cast<Byte>(row.reserve);
    gs.found_count = static_cast<Byte>(row.found);
    EXPECT_EQ(guess(row.typed), row.want_step);
    if (row.want_reserve >= 0) {
      EXPECT_EQ(gs.reserve, row.want_reserve);
    }
    EXPECT_EQ(gs.found_count, row.want_found);
    EXPECT_EQ(gs.cell_entry[0], std::stoi(row.typed));
  }
}

TEST_F(PlayTest, AHitIsShownInTheFoundColourAndAMissKeepsTheHighlight) {
  select(0);
  EXPECT_EQ(guess("3"), Step::play);
  EXPECT_EQ(cell_text(0, 0), "03");
  EXPECT_EQ(cell_attr_checked(0, 0), kFound);
  game::cursor_right(app);
  EXPECT_EQ(guess("9"), Step::play);
  EXPECT_EQ(cell_text(0, 1), "09");
  EXPECT_EQ(cell_attr_checked(0, 1), kHighlight);
}

TEST_F(PlayTest, GuessesThatCannotChangeAnythingAreDroppedFreeOfCharge) {
  struct Row {
    const char* what;
    std::function<void(PlayTest&)> prepare;
    const char* typed;
  };
  const Row table[] = {
      {"no cell selected", [](PlayTest&) {}, "3"},
      {"cell already found", [](PlayTest& t) { t.select(0); t.gs.cell_entry[0] = 3; }, "5"},
      {"same number again", [](PlayTest& t) { t.select(0); t.gs.cell_entry[0] = 9; }, "9"},
      {"revealed cell", [](PlayTest& t) { t.select(0); t.gs.cell_mark[0] = '*'; }, "3"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    make_board(2, 2, {3, 8, 12, 17});
    row.prepare(*this);
    auto before = gs;
    EXPECT_EQ(guess(row.typed), Step::play);
    EXPECT_EQ(gs.reserve, before.reserve);
    EXPECT_EQ(gs.found_count, before.found_count);
    EXPECT_EQ(gs.cell_entry, before.cell_entry);
    EXPECT_EQ(gs.entries_made, before.entries_made + 1);
  }
}

TEST_F(PlayTest, TheSameWrongNumberTwiceCostsOnce) {
  select(1);
  guess("9");
  guess("9");
  EXPECT_EQ(gs.reserve, 18);
  guess("10");
  EXPECT_EQ(gs.reserve, 14);
}

TEST_F(PlayTest, ThePromptAndTheFieldOnRow22) {
  select(0);
  std::string seen;
  int row = -1, col = -1;
  h.keys.then([&] {
    seen = h.text(22, 0, 40);
    row = h.screen.row;
    col = h.screen.col;
  });
  h.keys.type("12").enter();
  game::enter_number(app);
  EXPECT_EQ(seen, "NEW NUMBER=" + std::string(29, ' '));
  EXPECT_EQ(row, 22);
  EXPECT_EQ(col, 11);
  EXPECT_EQ(h.text(22, 0, 14), "NEW NUMBER=12 ");
  EXPECT_EQ(gs.cell_entry[0], 12);
  EXPECT_EQ(std::vector<int>(gs.entry_text.begin(), gs.entry_text.begin() + 4),
            (std::vector<int>{'1', '2', '$', 0}));
}

TEST_F(PlayTest, WhatTheFieldReadsAsTheGuess) {
  struct Row {
    std::vector<Byte> keys;
    int want_entry;
  };
  const Row table[] = {
      {{'7', key::enter}, 7},
      {{'0', '7', key::enter}, 7},
      {{'7', key::esc}, 7},  // Esc closes the field like Enter
      {{'1', '2', '3', key::enter}, 13},  // a third digit overwrites the second
      {{'A', key::enter}, 17},  // any character counts as its code minus "0"
  };
  for (const auto& row : table) {
    make_board(2, 2, {3, 8, 12, 17});
    select(2);
    for (Byte k : row.keys) h.keys.key(k);
    game::enter_number(app);
    EXPECT_EQ(gs.cell_entry[2], row.want_entry) << row.want_entry;
  }
}

TEST_F(PlayTest, AGuessOutsideTheBordersAsksAgainFreeOfCharge) {
  struct Row {
    std::string typed;
  };
  // Empty (a zero byte counts as 208), zero, below, above.
  const Row table[] = {{""}, {"0"}, {"1"}, {"51"}};
  for (const auto& row : table) {
    SCOPED_TRACE("typed '" + row.typed + "'");
    make_board(2, 2, {3, 8, 12, 17});
    gs.limit = 50;
    gs.low_border = 2;
    gs.reserve = 22;
    select(3);
    std::string message;
    int made = -1;
    h.keys.type(row.typed).enter();
    h.keys.then([&] {
      message = h.text(22, 0, 40);
      made = gs.entries_made;
    });
    h.keys.key('x');  // any key
    std::string prompt_again;
    h.keys.then([&] { prompt_again = h.text(22, 0, 11); });
    h.keys.type("17").enter();
    EXPECT_EQ(game::enter_number(app), Step::play);
    EXPECT_EQ(message, "NUMBER MUST BE IN BORDERS:" + std::string(14, ' '));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(prompt_again, "NEW NUMBER=");
    EXPECT_EQ(gs.entries_made, 3);
    EXPECT_EQ(gs.cell_entry[3], 17);
    EXPECT_EQ(gs.reserve, 27);  // only the hit was paid for
  }
}

TEST_F(PlayTest, AGuessBeforeAnyCellIsSelectedIsStillCheckedAgainstTheBorders) {
  gs.limit = 20;
  h.keys.type("30").enter().key('x').type("5").enter();
  EXPECT_EQ(game::enter_number(app), Step::play);
  EXPECT_EQ(gs.entries_made, 3);
  EXPECT_EQ(gs.reserve, 22);
}

TEST_F(PlayTest, OpenTotalsStayUntilFreshOnesAreBought) {
  select(0);
  guess("3");
  EXPECT_EQ(h.text(6, 0, 3), "011");  // 3 + 8, as at the start of the board
  EXPECT_EQ(h.text(3, 5, 3), "015");
  gs.reserve = gs.hint_cost;
  h.keys.ext(key::f4);
  EXPECT_EQ(run_until(Step::play, {}), Step::play);
  EXPECT_EQ(gs.reserve, 0);
  EXPECT_EQ(h.text(6, 0, 3), "008");
  EXPECT_EQ(h.text(3, 5, 3), "012");
  EXPECT_EQ(h.text(6, 12, 3), "011");
}

TEST_F(PlayTest, F4WithTooLittleInThePurseEndsTheGame) {
  gs.reserve = static_cast<Byte>(gs.hint_cost - 1);
  EXPECT_EQ(game::buy_totals(app), Step::game_over);
  gs.reserve = gs.hint_cost;
  EXPECT_EQ(game::buy_totals(app), Step::refresh_totals);
  EXPECT_EQ(gs.reserve, 0);
}

TEST_F(PlayTest, FindingTheLastCellEndsTheBoardAtOnce) {
  gs.round = 2;  // the third board waits at the growth question, so its screen can be seen
  gs.cell_entry[1] = 8;
  gs.cell_entry[2] = 12;
  gs.cell_mark[2] = '*';
  gs.cell_entry[3] = 17;
  select(0);
  EXPECT_EQ(cell_attr(0, 0), kHighlight);
  h.keys.enter().type("3").enter();
  EXPECT_EQ(run_until(Step::play, {}), Step::end_round);  // stopped at the question
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(cell_attr_checked(r, c), kFound) << r << c;
  EXPECT_EQ(gs.found_count, 1);
}

TEST_F(PlayTest, TheLoopHeadDrawsTheClockAndTheWaitOnlyKeepsItCurrent) {
  h.clock.set(10, 0, 0);
  gs.start_time = {0, 10, 0, 0};
  h.keys.then([&] { h.clock.advance_seconds(5); }).idle().key('x');
  const unsigned reads = h.clock.reads;
  EXPECT_EQ(game::play_loop(app), Step::play);
  EXPECT_EQ(h.clock.reads - reads, 3u);  // the head, then one per empty poll
  EXPECT_EQ(h.text(23, 64, 5), "00:00");
  EXPECT_EQ(gs.elapsed_seconds, 5);
  EXPECT_EQ(h.text(0, 11, 4), "RUND");
}

TEST_F(PlayTest, AnIdleLoopWakesOnceASecondJustAfterTheSecondTurns) {
  h.clock.set(10, 0, 0);
  h.clock.time.hundredths = 99;
  gs.start_time = {0, 10, 0, 0};
  // A terminal without input sleeps each wait out, so the clock moves on by the wait asked.
  // Before each sleep the clock state must show the time of day.
  constexpr int kWakeUps = 30;
  int stale = 0;
  for (int i = 0; i < kWakeUps; ++i) {
    h.keys.then([&] {
      stale += gs.elapsed_seconds != h.clock.time.seconds;
      h.clock.advance_hundredths(static_cast<unsigned>(h.keys.waits.back() / 10));
    });
  }
  h.keys.key('x');
  EXPECT_EQ(game::play_loop(app), Step::play);

  const auto& waits = h.keys.waits;
  ASSERT_EQ(waits.size(), static_cast<std::size_t>(kWakeUps + 1));
  EXPECT_EQ(waits[0], 10);  // from 10:00:00.99 to the next second
  for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], 1000) << i;
  // One wake-up per second, each right on the second.
  EXPECT_EQ(h.clock.time.seconds, kWakeUps);
  EXPECT_EQ(h.clock.time.hundredths, 0);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(gs.elapsed_seconds, kWakeUps);
}

TEST_F(PlayTest, AClockThatJumpsIsCaughtAtTheNextWakeUp) {
  h.clock.set(10, 30, 0);
  gs.start_time = {0, 10, 0, 0};
  gs.last_minutes = 30;
  // Set back by ten minutes while the loop sleeps, as the polling loop would see it: another
  // hour is counted. A reading just before a second asks for the shortest wait.
  h.keys.then([&] {
    h.clock.set(10, 20, 0);
    h.clock.time.hundredths = 99;
  });
  h.keys.key('x');
  EXPECT_EQ(game::play_loop(app), Step::play);
  EXPECT_EQ(app.clock_hours, 1);
  EXPECT_EQ(gs.elapsed_minutes, 20);
  EXPECT_EQ(h.keys.waits.back(), 10);
}

TEST_F(PlayTest, EachKeyRunsItsCommand) {
  struct Row {
    std::vector<Byte> keys;
    Step want;
  };
  const Row table[] = {
      {{key::esc}, Step::ask_continue},
      {{key::extended, key::f2}, Step::save_game},
      {{key::extended, key::f3}, Step::load_from_play},
      {{key::extended, key::f4}, Step::refresh_totals},
      {{key::extended, key::up}, Step::play},
      {{key::extended, key::left}, Step::play},  // nothing selected yet
      {{'x'}, Step::play},
      {{'+'}, Step::play},
  };
  for (const auto& row : table) {
    make_board(2, 2, {3, 8, 12, 17});
    gs.reserve = 22;
    auto before = gs;
    for (Byte k : row.keys) h.keys.key(k);
    EXPECT_EQ(game::play_loop(app), row.want) << int(row.keys.back());
    EXPECT_TRUE(h.keys.empty());
    if (row.want == Step::play) {
      EXPECT_EQ(gs.cell_attr, before.cell_attr);
    }
  }
}

}  // namespace
}  // namespace game_testing
