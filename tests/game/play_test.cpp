#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "game_fixture.h"
#include "run/driver.h"

namespace game_testing {
namespace {

using namespace std::chrono_literals;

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

TEST_F(PlayTest, TheLoopHeadDrawsTheClockAndTheEndOfTheWaitBringsItUpToDate) {
  h.clock.set(10, 0, 0);
  gs.start_time = {0, 10, 0, 0};
  h.keys.then([&] { h.clock.advance_seconds(5); }).key('x');
  const unsigned reads = h.clock.reads;
  EXPECT_EQ(game::play_loop(app), Step::play);
  EXPECT_EQ(h.clock.reads - reads, 3u);  // the head, then once each time the wait ended
  EXPECT_EQ(h.text(23, 64, 5), "00:00");  // only the loop head draws it
  EXPECT_EQ(gs.elapsed_seconds, 5);
  EXPECT_EQ(h.text(0, 11, 4), "RUND");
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

TEST_F(PlayTest, AKeyNoCommandTakesRunsTheLoopHead) {
  // As the PC gives them: control keys as their bytes, the rest as 0 and a scan code.
  const std::vector<std::vector<Byte>> keys = {
      {key::tab}, {0x01}, {0x13}, {key::ctrl_enter}, {key::backspace}, {0x1C},
      {0, key::shift_tab}, {0, key::home}, {0, key::end}, {0, key::page_up}, {0, key::page_down},
      {0, key::insert}, {0, key::del}, {0, key::f5}, {0, key::f10}, {0, key::f11}, {0, key::f12},
      {0, 0x54},  // Shift-F1
      {0, 0x5E},  // Ctrl-F1
      {0, 0x6B},  // Alt-F4
      {0, 0x73},  // Ctrl-Left
      {0, 0x2D},  // Alt-X
      {0, 0x78},  // Alt-1's own code
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::PrintToString(k));
    make_board(2, 2, {3, 8, 12, 17});
    select(1);
    h.clock.set(10, 0, 0);
    gs.start_time = {0, 10, 0, 0};
    gs.last_minutes = 0;
    const auto before = gs;
    h.keys.then([&] { h.clock.advance_seconds(7); });
    for (Byte b : k) h.keys.key(b);
    run_until(Step::play, {});  // to the wait after the next loop head
    EXPECT_EQ(h.text(23, 64, 5), "00:07") << "the loop head did not run after the key";
    EXPECT_EQ(gs.cell_attr, before.cell_attr);
    EXPECT_EQ(gs.cell_entry, before.cell_entry);
    EXPECT_EQ(gs.selected_cell, before.selected_cell);
    EXPECT_EQ(gs.reserve, before.reserve);
  }
}

TEST_F(PlayTest, TheBorderMessageGoesOnAnyKey) {
  struct Row {
    std::vector<Byte> key;
    std::string field;  // what the field holds next: the scan code of an extended key
  };
  const Row table[] = {
      {{'x'}, "  "},      {{key::enter}, "  "},     {{key::tab}, "  "},     {{0x01}, "  "},
      {{key::esc}, "  "}, {{0, key::home}, "G "}, {{0, key::f5}, "? "}, {{0, key::left}, "K "},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.key));
    make_board(2, 2, {3, 8, 12, 17});
    std::string message, again;
    h.keys.enter().then([&] { message = h.text(22, 0, 26); });
    for (Byte b : row.key) h.keys.key(b);
    h.keys.then([&] { again = h.text(22, 0, 13); });
    EXPECT_THROW(game::enter_number(app), console::ScriptedKeys::ScriptEnd);
    EXPECT_EQ(message, "NUMBER MUST BE IN BORDERS:");
    EXPECT_EQ(again, "NEW NUMBER=" + row.field);
  }
}

// Keys that come at set times of a scripted clock, as a terminal hands them to a waiting
// game: a wait ends at the next key, or once its time is up with the clock moved on by it.
// A stop (Ctrl-Z) moves the clock on by its length and counts against the wait too.
class TimedKeys : public console::KeySource {
 public:
  using ms = std::chrono::milliseconds;
  explicit TimedKeys(console::ScriptedClock& clock) : clock_(clock) {}

  TimedKeys& key_after(ms delay, Byte b) { return add({delay, console::Input{b}}); }
  TimedKeys& ext_after(ms delay, Byte scan) { return key_after(delay, key::extended).key_after(0ms, scan); }
  TimedKeys& stop_after(ms delay, std::chrono::seconds length) { return add({delay, {}, length}); }
  TimedKeys& quit_after(ms delay) { return add({delay, {}, {}, true}); }

  std::vector<int> waits;  // each poll's wait
  int wakes_without_key = 0;

  std::optional<console::Input> poll_input(int wait_ms) override {
    waits.push_back(wait_ms);
    return next(ms(wait_ms));
  }
  console::Input read_input() override {
    for (;;)
      if (auto in = next(ms(std::chrono::hours(24 * 366)))) return *in;
  }
  std::optional<std::chrono::seconds> consume_time_stopped() override {
    return std::exchange(stopped_, std::nullopt);
  }

 private:
  struct Event {
    ms delay;
    std::optional<console::Input> in;
    std::chrono::seconds stop{0};
    bool quit = false;
  };
  TimedKeys& add(Event e) {
    events_.push_back(e);
    return *this;
  }
  void advance(ms d) { clock_.advance_hundredths(static_cast<unsigned>(d.count() / 10)); }

  std::optional<console::Input> next(ms left) {
    while (!events_.empty()) {
      Event e = events_.front();
      if (e.delay > left) {
        events_.front().delay -= left;
        advance(left);
        ++wakes_without_key;
        return std::nullopt;
      }
      events_.pop_front();
      advance(e.delay);
      left -= e.delay;
      if (e.quit) throw console::QuitRequested();
      if (e.in) return e.in;
      clock_.advance_seconds(static_cast<unsigned>(e.stop.count()));
      stopped_ = stopped_.value_or(0s) + e.stop;
      if (e.stop >= left) {
        ++wakes_without_key;
        return std::nullopt;
      }
      left -= e.stop;
    }
    throw console::ScriptedKeys::ScriptEnd();
  }

  console::ScriptedClock& clock_;
  std::deque<Event> events_;
  std::optional<std::chrono::seconds> stopped_;
};

// A game from "BEGIN " at 10:00:00 on a 2 x 2 board, its keys coming at set times.
struct TimedGame {
  console::Screen screen;
  console::ScriptedClock clock;
  TimedKeys keys{clock};
  console::Console con{screen, keys, clock};
  testing_support::TempDir dir;
  sumgrid::App app{con, dir.path()};

  TimedGame() {
    con.record_startup_facts();
    clock.set(10, 0, 0);
  }
  // Plays from `from` until `stop` holds for the next step or the keys run out; returns that step.
  Step play(const run::StopAt& stop = {}, const std::function<void(const storage::KeptGame&)>& keep = {},
            Step from = Step::new_game) {
    Step at = from;
    try {
      return run::drive(app, from, run::Keeper{keep, {}}, [&](Step s) {
        at = s;
        return stop && stop(s);
      });
    } catch (const console::ScriptedKeys::ScriptEnd&) {
    }
    return at;
  }
  std::string clock_shown() const { return screen.text(23, 62, 7); }
};

struct TimedPlayTest : ::testing::Test, TimedGame {};

TEST_F(TimedPlayTest, TheTimeOfAKeyThatEndsTheGameIsTheTimeOfThatKey) {
  // The first F1 reveals a cell for 20 of the 22; the second cannot be paid.
  keys.key_after(10s, 'x').ext_after(170s, key::f1).ext_after(270s, key::f1);
  EXPECT_EQ(play([](Step s) { return s == Step::write_points; }), Step::write_points);
  EXPECT_EQ(clock_shown(), "  07:30");  // drawn by the end of the game
  // And recorded so, whenever the name is typed.
  keys.key_after(20s, 'a').key_after(0ms, key::enter).key_after(0ms, key::esc);
  EXPECT_EQ(play([](Step s) { return s == Step::menu; }, {}, Step::write_points), Step::menu);
  const auto table = testing_support::read_bytes(dir.path() / "score0.dat");
  ASSERT_EQ(table.size(), 16u);
  EXPECT_EQ(table[9], 0);    // hours
  EXPECT_EQ(table[10], 7);   // minutes
  EXPECT_EQ(table[11], 30);  // seconds
}

TEST_F(TimedPlayTest, AnIdleHourWakesTheLoopOnlyForTheSafetyWake) {
  keys.key_after(std::chrono::hours(1) + 1s, 'x');
  play();
  EXPECT_EQ(keys.wakes_without_key, 2);  // at 30 and at 60 minutes
  for (int w : keys.waits) EXPECT_EQ(w, 30 * 60 * 1000);
  // The hour is counted: the minutes were seen to pass 30 on the way.
  EXPECT_EQ(clock_shown(), "1:00:01");
}

TEST_F(TimedPlayTest, CtrlZForMoreThanAnHourKeepsItsHours) {
  // 20 minutes of play, 75 away, then a key: 1:35:00, where the minutes alone say 35:00.
  keys.key_after(20min, 'x').stop_after(0ms, 75min).key_after(0ms, 'x');
  play();
  EXPECT_EQ(clock_shown(), "1:35:00");
  EXPECT_EQ(app.game.clock_hours, 1);
}

TEST_F(TimedPlayTest, CtrlZAtTheContinueQuestionKeepsItsHours) {
  keys.key_after(50min, key::esc).stop_after(1min, 2h).key_after(1min, 'y').key_after(0ms, 'x');
  play();
  EXPECT_EQ(clock_shown(), "2:52:00");
}

// A stop outside the wait for a key: counted when the game's clock runs through it, and not
// when the clock starts (again) after it.
TEST(TimedPlay, CtrlZOutsideTheWaitCountsOnlyWhereTheClockRuns) {
  struct Case {
    const char* what;
    Step from;
    std::function<void(TimedGame&)> script;
    const char* clock;
  };
  const Case cases[] = {
      {"at the name of F2", Step::new_game,
       [](TimedGame& t) {
         t.keys.key_after(10min, 'x').ext_after(0ms, key::f2).stop_after(1min, 2h).key_after(0ms, 'a');
         t.keys.key_after(0ms, key::enter).key_after(0ms, 'x');
       },
       "2:11:00"},
      {"in the menu, before the next BEGIN", Step::menu_start,
       [](TimedGame& t) {
         t.app.game.gs.last_minutes = 12;  // as the game before left its clock
         t.app.game.gs.elapsed_seconds = 30;
         t.keys.stop_after(1min, 2h).key_after(0ms, key::enter).key_after(10s, 'x');
       },
       "  00:10"},
      {"at the name of F3", Step::new_game,
       [](TimedGame& t) {
         t.keys.key_after(5min, 'x').ext_after(0ms, key::f2).key_after(0ms, 'a').key_after(0ms, key::enter);
         t.keys.key_after(1min, 'x').ext_after(0ms, key::f3).stop_after(0ms, 2h).key_after(0ms, 'a');
         t.keys.key_after(0ms, key::enter).key_after(0ms, 'x');
       },
       "  05:00"},
  };
  for (const auto& c : cases) {
    TimedGame t;
    c.script(t);
    t.play({}, {}, c.from);
    EXPECT_EQ(t.clock_shown(), c.clock) << c.what;
  }
}

TEST_F(TimedPlayTest, AQuitInTheWaitKeepsTheGameAtTheTimeOfTheQuit) {
  keys.key_after(10s, 'x').quit_after(4min);
  std::optional<game::GameState> kept;
  EXPECT_THROW(play({}, [&](const storage::KeptGame& g) { kept = g.record; }), console::QuitRequested);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->elapsed_minutes, 4);
  EXPECT_EQ(kept->elapsed_seconds, 10);
}

}  // namespace
}  // namespace game_testing
