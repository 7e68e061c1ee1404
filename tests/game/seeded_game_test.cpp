// Games dealt from a seed: the same boards for the same seed and choices, whatever the clock.
#include <array>
#include <string>
#include <tuple>

#include "storage/save_file.h"
#include "game_fixture.h"

namespace game_testing {
namespace {

using Values = std::array<Byte, 64>;

// One run of the program, seeded (or not) and with a clock of its own.
struct SeedRun {
  testing_support::Harness h;
  sumgrid::App& app = h.app;
  game::GameState& gs = h.app.game.gs;

  explicit SeedRun(const char* seed, Byte hundredths = 37, bool daily = false) {
    h.clock.time.hundredths = hundredths;
    if (seed) {
      app.random.seed.emplace(seed);
      app.random.daily = daily;
    }
    h.con.record_startup_facts();
  }
  // "BEGIN ": the first board of a new game.
  Values begin() {
    h.con.set_cursor(4, 0);
    game::new_game(app);
    return deal();
  }
  // The next board, as the end of a round deals it, on the board size the record holds.
  Values deal() {
    h.con.clear_screen();
    game::setup_level(app);
    Values v{};
    std::copy_n(gs.cell_value.begin(), v.size(), v.begin());
    return v;
  }
  void reveal(int times) {
    gs.reserve = 255;
    for (int k = 0; k < times; ++k) game::reveal_cell(app);
  }
};

TEST(SeededGame, TheSameSeedDealsTheSameBoardsWhateverTheClockSays) {
  SeedRun a("zebra", 37), b("zebra", 11);
  b.h.clock.hundredths = {3, 50, 97, 20, 20, 20};  // readings a clock-dealt board would use
  const Values a0 = a.begin(), a1 = a.deal();
  EXPECT_EQ(a0, b.begin());
  EXPECT_EQ(a1, b.deal());
  EXPECT_NE(a0, a1);
  // The random picks read no clock: the one reading is the game clock's start.
  EXPECT_EQ(a.h.clock.reads, 1u);
  EXPECT_EQ(a.gs.start_time[game::GameState::kStartHours], 10);

  SeedRun other("zebrA", 37);
  const Values o0 = other.begin(), o1 = other.deal();
  EXPECT_TRUE(o0 != a0 || o1 != a1);
}

TEST(SeededGame, AnUnseededRunStillDealsFromTheClock) {
  SeedRun a(nullptr, 37), b(nullptr, 37), c(nullptr, 11);
  EXPECT_EQ(a.begin(), b.begin());
  EXPECT_NE(a.begin(), c.begin());
  EXPECT_GT(a.h.clock.reads, 4u);
}

TEST(SeededGame, FOneAndTheHiddenListChangeNoLaterBoard) {
  for (auto [seed, rows, cols] : {std::tuple{"lion", 2, 2}, std::tuple{"owl", 2, 2}, std::tuple{"lion", 3, 3}}) {
    SCOPED_TRACE(std::string(seed) + " " + std::to_string(rows) + "x" + std::to_string(cols));
    SeedRun used(seed), unused(seed);
    for (SeedRun* r : {&used, &unused}) {
      r->gs.vertical = static_cast<Byte>(rows);
      r->gs.horizontal = static_cast<Byte>(cols);
    }
    EXPECT_EQ(used.begin(), unused.begin());
    game::show_hidden_list(used.app);
    used.reveal(2);  // on 2 x 2 with no list after it, the window is left part-way
    EXPECT_EQ(used.gs.reveal_count, 2);
    EXPECT_EQ(used.deal(), unused.deal());
  }
}

TEST(SeededGame, FOnePicksTheSameCellsForEveryone) {
  SeedRun a("zebra", 37), b("zebra", 90);
  a.gs.vertical = b.gs.vertical = 3;
  a.begin();
  b.begin();
  a.reveal(5);
  b.reveal(5);
  EXPECT_EQ(a.gs.cell_mark, b.gs.cell_mark);
  EXPECT_EQ(a.gs.reveal_count, 5);
}

TEST(SeededGame, ABoardIsItsNumberAndShapeNotWhatCameBefore) {
  // Board 1 on 2 x 3 of 1 to 20, after boards 0 of different sizes.
  SeedRun a("zebra"), b("zebra");
  a.begin();
  b.gs.vertical = 4;
  b.gs.horizontal = 3;
  b.begin();
  b.reveal(3);
  for (SeedRun* r : {&a, &b}) {
    r->gs.vertical = 2;
    r->gs.horizontal = 3;
    r->gs.low_border = 1;
    r->gs.limit = 20;
  }
  const Values a1 = a.deal();
  EXPECT_EQ(a1, b.deal());
  // ... and each of those counts: the same board number on other borders is another board.
  SeedRun c("zebra");
  c.begin();
  c.gs.vertical = 2;
  c.gs.horizontal = 3;
  c.gs.low_border = 2;
  c.gs.limit = 20;
  EXPECT_NE(c.deal(), a1);
}

TEST(SeededGame, BeginDealsBoardZeroAgain) {
  SeedRun a("zebra");
  const Values first = a.begin();
  a.deal();
  a.deal();
  EXPECT_EQ(a.begin(), first);
}

TEST(SeededGame, TheBottomRowNamesTheSeedWhileItsGameIsOnScreen) {
  SeedRun seeded("zebra $x"), daily("2026-12-25", 37, true), plain(nullptr);
  for (SeedRun* r : {&seeded, &daily, &plain}) {
    r->h.screen.at(24, 40) = console::Cell{'#', 0x13};  // a mark the label must wipe, if shown
    r->begin();
  }
  EXPECT_EQ(seeded.h.text(24, 0, 80), "SEED zebra $x" + std::string(67, ' '));
  EXPECT_EQ(daily.h.text(24, 0, 80), "DAILY 2026-12-25" + std::string(64, ' '));
  for (int c = 0; c < 80; ++c) EXPECT_EQ(seeded.h.attr(24, c), kNormal) << c;
  EXPECT_EQ(plain.h.text(24, 0, 80), std::string(80, ' '));  // as before seeds existed

  // Still there after a cursor move redraws the board; gone once a saved game is loaded.
  seeded.h.keys.ext(key::right);
  EXPECT_EQ(seeded.h.drive(Step::play, [](Step s) { return s == Step::end_round; }), Step::play);
  EXPECT_EQ(seeded.h.text(24, 0, 13), "SEED zebra $x");
  pages::install_game(seeded.app, seeded.gs);
  game::draw_board(seeded.app);
  EXPECT_FALSE(seeded.app.game.seeded_game);
  EXPECT_EQ(seeded.h.text(24, 0, 80), std::string(80, ' '));
}

TEST(SeededGame, ADailyGameStartsFromTheFirstSettings) {
  SeedRun daily("2026-12-25", 37, true), first("2026-12-25", 11, true);
  const Values expected = first.begin();
  daily.gs.vertical = 5;
  daily.gs.horizontal = 4;
  daily.gs.limit = 60;
  daily.gs.low_border = 9;
  daily.gs.number_spread = 51;
  daily.gs.difficulty = 2;
  EXPECT_EQ(daily.begin(), expected);
  EXPECT_EQ(daily.gs.last_cell, 3);
  EXPECT_EQ(daily.gs.limit, 5);
  EXPECT_EQ(daily.gs.low_border, 1);
  EXPECT_EQ(daily.gs.number_spread, 0);
  EXPECT_EQ(daily.gs.difficulty, 0);

  // A seed that is not the day's keeps the options.
  SeedRun seeded("2026-12-25");
  seeded.gs.vertical = 3;
  seeded.begin();
  EXPECT_EQ(seeded.gs.last_cell, 5);
}

}  // namespace
}  // namespace game_testing
