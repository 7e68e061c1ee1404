/*
 * Plays the save and load pages through a scripted harness and checks the screen, the running game
 * and the bytes on disk. A test first queues its keys, with callbacks that run once the keys
 * before them are taken, and then calls a page or the driver, which uses the queue up. Text that a
 * later key wipes from the screen is therefore copied into a string inside a callback and compared
 * after the page returns. Records are compared as whole byte images, so a change in a field that
 * no test names still shows up. The board, colours and totals expected on screen come from one
 * hand-made image, which also serves as the good file that the refusal cases spoil.
 */
#include "storage/save_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/file_test_support.h"
#include "pages/pages.h"
#include "game/play.h"

namespace {

using storage::SaveFault;
using files_test::names_in;
using game::Byte;
using game::GameState;
using sumgrid::Step;
using testing_support::read_bytes;
using testing_support::write_bytes;
namespace key = console::key;

// Eleven cells on screen but 21 bytes in UTF-8, so it is compared through utf8_text, whose width
// argument counts cells.
const std::string kLoadTitle = "ЗАРЕДИ ИГРА";
// Five cells wide: the typed name starts at column 5, which is where the message columns further
// down come from.
const std::string kPrompt = "ИМЕ= ";

std::vector<Byte> image_of(const GameState& gs) { return {gs.bytes().begin(), gs.bytes().end()}; }

// EXPECT_EQ does not stop the test, so the copy is bounded by the shorter of the two sizes. After
// a short image the remaining fields keep the values GameState starts with.
GameState record_in(const std::vector<Byte>& img) {
  GameState gs;
  EXPECT_EQ(img.size(), sizeof gs);
  std::memcpy(&gs, img.data(), std::min(img.size(), sizeof gs));
  return gs;
}

// The offsets at which two images differ (past the shorter one's end too).
std::vector<std::size_t> differences(const std::vector<Byte>& a, const std::vector<Byte>& b) {
  // Comparing this list with an empty one, and not the images directly, makes a failure print the
  // offsets that differ.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  return at;
}

// A game on a 3 x 2 board, two cells found, 12:34 played, in a record of zeros otherwise.
std::vector<Byte> fixture_image() {
  GameState gs;
  // A new GameState does not start as zeros (its elapsed time is 60, for one), so without this
  // fill the fields not set below would carry start values into the image.
  std::fill(gs.bytes().begin(), gs.bytes().end(), Byte{0});
  // The counts take in the closing zero: seven characters and one here, ten and one for the score
  // file.
  std::memcpy(gs.save_name.data(), "fix.sav", 8);
  std::memcpy(gs.score_file_name.data(), "score1.dat", 11);
  gs.last_minutes = 12;
  gs.difficulty = 1;
  gs.round = 1;
  gs.level = 2;
  gs.reveal_cost = 18;
  gs.reserve = 30;
  gs.found_attr = 0x4F;
  gs.found_count = 2;
  // 255 stands for no selected cell; any other value must lie on the board.
  gs.selected_cell = 255;
  gs.board_top = 6;
  gs.board_left = 5;
  // Index of the last cell, rows times columns less one: 3 * 2 - 1 = 5. A 6 here would make the
  // loader refuse the file.
  gs.last_cell = 5;
  gs.limit = 70;
  gs.low_border = 10;
  gs.vertical = 3;
  gs.vertical_min = 2;
  gs.vertical_max = 6;
  gs.horizontal = 2;
  gs.horizontal_min = 2;
  gs.horizontal_max = 6;
  gs.elapsed_minutes = 12;
  gs.elapsed_seconds = 34;
  // Cells run row by row, so the rows add up to 33, 77 and 121 and the columns to 99 and 132. An
  // entry of 0 is a cell not yet found; the two others agree with found_count.
  const Byte values[6] = {11, 22, 33, 44, 55, 66};
  const Byte entries[6] = {11, 0, 0, 44, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    gs.cell_value[i] = values[i];
    gs.cell_entry[i] = entries[i];
    gs.cell_attr[i] = entries[i] ? 0x4F : 0x07;
  }
  return image_of(gs);
}

// A change to an image's fields, made by their names.
std::function<void(std::vector<Byte>&)> in_record(std::function<void(GameState&)> change) {
  // The change is captured by value, since the returned function is kept in a table and called
  // after this one has ended. The image it leaves always has the full record size, so the size
  // faults need changes that work on the raw bytes.
  return [change](std::vector<Byte>& img) {
    GameState gs = record_in(img);
    change(gs);
    img = image_of(gs);
  };
}

// What a record looks like once a board has been set up and the clock has run.
void playable(GameState& gs) {
  // Index 3 closes a 2 x 2 board. Tests that save a record and load it back need this, because the
  // loader checks the last cell against the board.
  gs.last_cell = 3;
  gs.elapsed_minutes = 0;
  gs.elapsed_seconds = 0;
}

// GoogleTest builds a new fixture object for each test, so keys, clock, screen and game state do
// not carry over from one test to the next.
struct SaveTest : ::testing::Test {
  testing_support::Harness h;
  // Takes the name as it is stored, without the extension. For a typed name that was shortened,
  // the caller passes the short form.
  std::filesystem::path save_path(const std::string& name) { return h.app.files.dir / (name + ".sav"); }

  GameState record_of(const std::filesystem::path& p) { return record_in(read_bytes(p)); }
};

// The times on the scripted clock: start at 10:00:00, save at 10:02:05, play on to 10:07:05, load
// at 10:08:00. The load must bring back 2:05 and not count the time between save and load.
TEST_F(SaveTest, SavePlayOnLoadBringsTheGameBack) {
  h.clock.set(10, 0, 0);
  GameState before_load, after_load;
  h.keys.ext(key::right)
      .then([&] { h.clock.advance_seconds(125); })  // 2:05 into the game
      .ext(key::f2).type("abc").enter()
      .then([&] { h.clock.advance_seconds(300); })
      .ext(key::right).ext(key::right)
      .enter().type("1").enter()
      .then([&] {
        // Taken after a further entry has been made, to prove that the running game had moved away
        // from the saved one and the load had something to undo.
        before_load = h.app.game.gs;
        // The hours live outside the record, so the file cannot restore them. A 3 set here must
        // still be there after the load.
        h.app.game.clock_hours = 3;
        h.clock.set(10, 8, 0);
      })
      .ext(key::f3).type("abc").enter()
      .then([&] { after_load = h.app.game.gs; })  // in play again
      .ext(key::f2).type("abd").enter();
  EXPECT_EQ(h.drive(Step::new_game), Step::play);

  GameState saved = record_of(save_path("abc"));
  EXPECT_EQ(saved.elapsed_minutes, 2);
  EXPECT_EQ(saved.elapsed_seconds, 5);
  EXPECT_NE(before_load.selected_cell, saved.selected_cell);  // play did go on
  EXPECT_NE(before_load.reserve, saved.reserve);

  // The loaded record is the saved one byte for byte, but for the clock's start: moved to
  // 10:05:55, so that the saved 2:05 runs on from 10:08:00.
  EXPECT_EQ(after_load.start_time[GameState::kStartHours], 10);
  EXPECT_EQ(after_load.start_time[GameState::kStartMinutes], 5);
  EXPECT_EQ(after_load.start_time[GameState::kStartSeconds], 55);
  // Only the start time is taken over from the loaded game; any other field the load altered would
  // appear as an offset in the list.
  GameState expected = saved;
  expected.start_time = after_load.start_time;
  EXPECT_EQ(differences(image_of(after_load), image_of(expected)), std::vector<std::size_t>{});
  // Saved again, the file is that record with its new name.
  expected.save_name[2] = 'd';
  // The clock stands still between the load and this second save, so the elapsed time in both
  // files is the same.
  EXPECT_EQ(differences(read_bytes(save_path("abd")), image_of(expected)), std::vector<std::size_t>{});

  // The clock of the play loop, updated after the load, shows the saved time; the hours stay.
  const GameState& now = h.app.game.gs;
  EXPECT_EQ(now.elapsed_minutes, 2);
  EXPECT_EQ(now.elapsed_seconds, 5);
  EXPECT_EQ(h.app.game.clock_hours, 3);
  EXPECT_EQ(h.text(23, 62, 7), "3:02:05");
  // Adding 100 and dropping the first digit gives two digits with a leading zero: 7 becomes 107,
  // then "07".
  EXPECT_EQ(h.text(6, 5, 2), std::to_string(100 + now.cell_entry[0]).substr(1));
}

TEST(ClockStart, MovesSoThatTheSavedTimeRunsOn) {
  struct Row {
    int now_min, now_sec, el_min, el_sec, start_min, start_sec;
  };
  // First row worked out: 15 - 30 seconds gives 45 and a borrow, and 20 - 5 - 1 minutes gives 14.
  // Third row: 10 - 20 gives 50 and a borrow, and 2 - 45 - 1 = -44 goes round to 16. The hour is
  // not lowered when the minutes go round; it stays at 7.
  const Row rows[] = {
      {20, 15, 5, 30, 14, 45},  // seconds borrow a minute
      {20, 30, 5, 30, 15, 0},   // equal seconds: no borrow
      {2, 10, 45, 20, 16, 50},  // minutes go round the hour
      {0, 0, 0, 0, 0, 0},
      {59, 59, 59, 59, 0, 0},
  };
  for (const auto& row : rows) {
    testing_support::Harness h;
    auto& gs = h.app.game.gs;
    gs.elapsed_minutes = static_cast<Byte>(row.el_min);
    gs.elapsed_seconds = static_cast<Byte>(row.el_sec);
    gs.last_minutes = gs.elapsed_minutes;
    // The 42 hundredths take no part in the subtraction and must arrive in the start time
    // unchanged.
    h.clock.time = {7, static_cast<Byte>(row.now_min), static_cast<Byte>(row.now_sec), 42};
    storage::move_clock_start(gs, h.clock.time);
    SCOPED_TRACE(testing::Message() << row.now_min << ":" << row.now_sec << " less " << row.el_min << ":" << row.el_sec);
    EXPECT_EQ(gs.start_time[GameState::kStartMinutes], row.start_min);
    EXPECT_EQ(gs.start_time[GameState::kStartSeconds], row.start_sec);
    EXPECT_EQ(gs.start_time[GameState::kStartHours], 7);
    EXPECT_EQ(gs.start_time[GameState::kStartHundredths], 42);

    // No time has passed since the start was moved, so this first update must give back exactly
    // the saved time.
    game::update_clock(h.app);
    EXPECT_EQ(gs.elapsed_minutes, row.el_min);
    EXPECT_EQ(gs.elapsed_seconds, row.el_sec);
    // 61 seconds moves both the seconds and the minutes.
    h.clock.advance_seconds(61);
    game::update_clock(h.app);
    // The record's elapsed time holds minutes and seconds only, so it wraps at an hour: 59:59 and
    // 61 seconds make 3660, which leaves 60, shown as 1:00.
    int total = (row.el_min * 60 + row.el_sec + 61) % 3600;
    EXPECT_EQ(gs.elapsed_minutes, total / 60);
    EXPECT_EQ(gs.elapsed_seconds, total % 60);
  }
}

TEST(ClockStart, OutOfRangeSavedTimesStillGiveATimeOfDay) {
  // The first value out of range, one in the middle and the largest a byte holds. With the clock
  // at 0:00:00 the subtraction goes below zero each time. Only the range of the result is asked
  // for, not its value.
  for (int elapsed : {60, 200, 255}) {
    testing_support::Harness h;
    auto& gs = h.app.game.gs;
    gs.elapsed_minutes = gs.elapsed_seconds = static_cast<Byte>(elapsed);
    h.clock.time = {0, 0, 0, 0};
    storage::move_clock_start(gs, h.clock.time);
    EXPECT_LT(gs.start_time[GameState::kStartMinutes], 60) << elapsed;
    EXPECT_LT(gs.start_time[GameState::kStartSeconds], 60) << elapsed;
    game::update_clock(h.app);
    EXPECT_LT(gs.elapsed_minutes, 60) << elapsed;
    EXPECT_LT(gs.elapsed_seconds, 60) << elapsed;
  }
}

TEST_F(SaveTest, NamesOfOneToThreeCharacters) {
  struct Row {
    std::string typed, file;
  };
  // The name field takes three characters; a fourth replaces the third, so "abcd" is stored as
  // "abd".
  const Row rows[] = {{"a", "a"}, {"ab", "ab"}, {"abc", "abc"}, {"abcd", "abd"}};
  for (const auto& row : rows) {
    std::filesystem::remove(save_path(row.file));
    h.keys.type(row.typed).enter();
    EXPECT_EQ(pages::save_game(h.app), Step::play);
    // An assertion that stops the test, because the checks below would say nothing useful about a
    // record of the wrong size. 1281 is the size of a whole GameState.
    ASSERT_EQ(read_bytes(save_path(row.file)).size(), 1281u) << row.typed;
    GameState saved = record_of(save_path(row.file));
    // Five more bytes than the name: the extension and its closing zero.
    std::string stored(saved.save_name.begin(), saved.save_name.begin() + static_cast<long>(row.file.size()) + 5);
    // The length is passed because a string built from the literal alone would end before the zero
    // that is being checked.
    EXPECT_EQ(stored, row.file + std::string(".sav\0", 5)) << row.typed;
    EXPECT_EQ(std::string(saved.score_file_name.begin(), saved.score_file_name.begin() + 10), "score0.dat");
  }
  // The exact set of names also shows that saving leaves no temporary or lock file behind.
  EXPECT_EQ(names_in(h.app.files.dir), (std::set<std::string>{"a.sav", "ab.sav", "abc.sav", "abd.sav"}));
}

TEST_F(SaveTest, SaveWithNoNameWritesNothing) {
  h.keys.enter();
  EXPECT_EQ(pages::save_game(h.app), Step::play);
  EXPECT_EQ(h.text(22, 16, 25), "!!!  CAN'T CRATE FILE !!!");
  EXPECT_TRUE(std::filesystem::is_empty(h.app.files.dir));
  EXPECT_EQ(h.text(21, 0, 15), std::string(15, ' '));
}

TEST_F(SaveTest, LoadWithNoNameAsksAgain) {
  std::string row21, row22;
  // After a failed open the page asks for a name again and only Esc leaves it, so the rows are
  // read between Enter and Esc.
  h.keys.enter().then([&] {
    row21 = files_test::utf8_text(h, 21, 0, 11);
    row22 = files_test::utf8_text(h, 22, 0, 34);
  }).esc();
  EXPECT_EQ(pages::load_game(h.app, Step::menu), Step::menu);
  EXPECT_EQ(row21, kLoadTitle);
  EXPECT_EQ(row22, kPrompt + ".sav -- CAN'T OPEN FILE  --  ");
}

TEST_F(SaveTest, EscAtThePrompts) {
  // Rows 19 to 23 are filled with "x" so that every cell a page writes or blanks can be told from
  // one it leaves alone.
  auto scribble = [&] {
    for (int r = 19; r < 24; ++r) {
      h.con.set_cursor(r, 0);
      h.con.write_text(std::string(80, 'x'));
    }
  };
  // Load is reached from the menu and from play; Esc must return whichever step the caller handed
  // in.
  for (Step back : {Step::menu, Step::play}) {
    scribble();
    std::string title, prompt;
    h.keys.then([&] {
      title = files_test::utf8_text(h, 21, 0, 12);
      prompt = files_test::utf8_text(h, 22, 0, 5);
    }).type("ab").esc();
    EXPECT_EQ(pages::load_game(h.app, back), back);
    // The "x" after the title shows that the page writes over the row without clearing it first.
    EXPECT_EQ(title, kLoadTitle + "x");
    EXPECT_EQ(prompt, kPrompt);
    // Leaving the load prompt blanks rows 21 and 22 over their full width and leaves the rows on
    // either side as they were. The save prompt below blanks only the first 15 cells of row 21.
    EXPECT_EQ(h.text(21, 0, 80), std::string(80, ' '));
    EXPECT_EQ(h.text(22, 0, 80), std::string(80, ' '));
    EXPECT_EQ(h.text(20, 0, 80), std::string(80, 'x'));
    EXPECT_EQ(h.text(23, 0, 80), std::string(80, 'x'));
  }

  scribble();
  std::string title;
  h.keys.then([&] { title = h.text(21, 0, 12); }).type("ab").esc();
  EXPECT_EQ(pages::save_game(h.app), Step::play);
  EXPECT_EQ(title, "WRITE GAME x");
  EXPECT_EQ(h.text(21, 0, 16), std::string(15, ' ') + "x");
  EXPECT_EQ(files_test::utf8_text(h, 22, 0, 8), kPrompt + "abx");  // the name line stays
  EXPECT_TRUE(std::filesystem::is_empty(h.app.files.dir));
}

TEST_F(SaveTest, AFixtureFileLoadsAndShowsItsBoard) {
  write_bytes(save_path("fix"), fixture_image());
  // Loading at 9:30:00 with 12:34 played puts the start at 9:17:26, and the panel must still read
  // 12:34.
  h.clock.set(9, 30, 0);
  h.keys.type("fix").enter();
  EXPECT_EQ(h.drive(Step::load_from_menu), Step::play);

  const auto& gs = h.app.game.gs;
  EXPECT_EQ(gs.vertical, 3);
  EXPECT_EQ(gs.horizontal, 2);
  EXPECT_EQ(gs.reserve, 30);
  EXPECT_EQ(gs.difficulty, 1);
  // Cells: found ones in the found colour.
  const int rows[6] = {6, 6, 7, 7, 8, 8}, cols[6] = {5, 9, 5, 9, 5, 9};
  // The screen shows the entries and not the values: cell 1 holds 22 but reads "00" until it is
  // found.
  const char* shown[6] = {"11", "00", "00", "44", "00", "00"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(h.text(rows[i], cols[i], 2), shown[i]) << i;
    EXPECT_EQ(h.attr(rows[i], cols[i]), i == 0 || i == 3 ? 0x4F : 0x07) << i;
  }
  // Line totals to the right and three rows below, open totals at the left and on row 3.
  EXPECT_EQ(h.text(6, 12, 3), "033");
  EXPECT_EQ(h.text(7, 12, 3), "077");
  EXPECT_EQ(h.text(8, 12, 3), "121");
  EXPECT_EQ(h.attr(8, 12), 0x13);
  // Open totals leave out the found cells: 33 - 11 = 22, 77 - 44 = 33, and 121 whole, as nothing
  // in the last row is found. The columns give 33 + 55 and 22 + 66, both 88.
  EXPECT_EQ(h.text(6, 0, 3), "022");
  EXPECT_EQ(h.text(7, 0, 3), "033");
  EXPECT_EQ(h.text(8, 0, 3), "121");
  EXPECT_EQ(h.text(11, 5, 3), "099");
  EXPECT_EQ(h.text(11, 9, 3), "132");
  EXPECT_EQ(h.text(3, 5, 3), "088");
  EXPECT_EQ(h.text(3, 9, 3), "088");
  // The panel from the file, the clock running on from 12:34.
  EXPECT_EQ(h.text(0, 72, 3), "030");
  EXPECT_EQ(h.text(0, 17, 2), "01");
  EXPECT_EQ(h.text(22, 52, 2), "02");
  // The low border and the limit, side by side.
  EXPECT_EQ(h.text(23, 0, 6), "10  70");
  EXPECT_EQ(h.text(23, 64, 5), "12:34");
}

// A running game to compare against: not the record's start values, and a window in use.
void running_game(testing_support::Harness& h) {
  // These values differ from the fixture's (its reserve is 30), so a refused file that leaked into
  // the game would be noticed. The window of recent numbers is filled because a successful load
  // empties it and a refused one must not.
  auto& gs = h.app.game.gs;
  gs.reserve = 99;
  gs.vertical = 2;
  gs.horizontal = 2;
  gs.last_cell = 3;
  gs.cell_value[0] = 42;
  h.app.random.state.recent_numbers.fill(3);
  h.app.random.state.recent_pos = 2;
}

TEST_F(SaveTest, RefusedFilesLeaveTheRunningGame) {
  // The text names the case in a failure, the change spoils a good image, and the fault is the one
  // the parser must report.
  struct Row {
    const char* what;
    std::function<void(std::vector<Byte>&)> change;
    SaveFault fault;
  };
  auto set = [](Byte GameState::*field, Byte v) { return in_record([=](GameState& gs) { gs.*field = v; }); };
  // The three fields change together so that only the placement of the board is left to refuse.
  // The fixture's upper size bounds stay at 6, and an 8 x 8 board is still accepted: the bounds
  // are not compared with the current size.
  auto big_board = [](GameState& gs) {
    gs.vertical = 8;
    gs.horizontal = 8;
    gs.last_cell = 63;
  };
  // Limits are mostly tested from both sides: selected cell 5 passes and 6 does not, board_top 14
  // passes and 15 does not, and board_left 48 passes where 49 is refused. A reveal count of 6 is
  // refused on this board of six cells. Character 5 of the score file's name is its class digit,
  // for which '4' is too high.
  const Row rows[] = {
      {"short", [](auto& img) { img.pop_back(); }, SaveFault::size},
      {"long", [](auto& img) { img.push_back(0); }, SaveFault::size},
      {"empty", [](auto& img) { img.clear(); }, SaveFault::size},
      {"no rows", set(&GameState::vertical, 0), SaveFault::rows},
      {"nine rows", set(&GameState::vertical, 9), SaveFault::rows},
      {"no columns", set(&GameState::horizontal, 0), SaveFault::columns},
      {"nine columns", set(&GameState::horizontal, 9), SaveFault::columns},
      {"last cell", set(&GameState::last_cell, 6), SaveFault::last_cell},
      {"selected past the board", set(&GameState::selected_cell, 6), SaveFault::selected_cell},
      {"reveal count", set(&GameState::reveal_count, 6), SaveFault::reveal_count},
      {"more marked than revealed",
       in_record([](GameState& gs) {
         gs.reveal_count = 1;
         gs.cell_mark[1] = '*';
         gs.cell_mark[2] = '*';
       }),
       SaveFault::revealed_cells},
      {"board below the screen", set(&GameState::board_top, 20), SaveFault::board_rows},
      {"board past the right edge", set(&GameState::board_left, 73), SaveFault::board_columns},
      // A board grows to 8 x 8 in play: a small one placed where that would not fit.
      {"no room to grow down", set(&GameState::board_top, 15), SaveFault::board_rows},
      {"no room to grow right", set(&GameState::board_left, 69), SaveFault::board_columns},
      {"8 x 8 past the right edge",
       in_record([&](GameState& gs) {
         big_board(gs);
         gs.board_left = 49;
       }),
       SaveFault::board_columns},
      {"difficulty", set(&GameState::difficulty, 4), SaveFault::difficulty},
      {"VERTICAL bound", set(&GameState::vertical_max, 9), SaveFault::size_bounds},
      {"HORIZONTAL bound", set(&GameState::horizontal_min, 0), SaveFault::size_bounds},
      {"score class", in_record([](GameState& gs) { gs.score_file_name[5] = '4'; }), SaveFault::score_file_name},
      {"score name", in_record([](GameState& gs) { std::memcpy(gs.score_file_name.data(), "../s0.dat", 9); }),
       SaveFault::score_file_name},
      // At the edges, and accepted.
      // An odd clock overruns nothing: it only shows odd times (60 is the record's first value).
      {"clock of a fresh record", in_record([](GameState& gs) { gs.elapsed_minutes = gs.elapsed_seconds = 60; }),
       SaveFault::none},
      {"last minutes past the hour", set(&GameState::last_minutes, 200), SaveFault::none},
      {"no cell selected", set(&GameState::selected_cell, 255), SaveFault::none},
      {"last cell selected", set(&GameState::selected_cell, 5), SaveFault::none},
      {"room for 8 rows", set(&GameState::board_top, 14), SaveFault::none},
      {"room for 8 columns", set(&GameState::board_left, 48), SaveFault::none},
      {"8 x 8 at the edges",
       in_record([&](GameState& gs) {
         big_board(gs);
         gs.board_left = 48;
         gs.board_top = 14;
       }),
       SaveFault::none},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto img = fixture_image();
    row.change(img);
    SaveFault fault{};
    EXPECT_EQ(storage::parse_save_image(img, &fault).has_value(), row.fault == SaveFault::none);
    // Compared by name so that a failure prints words.
    EXPECT_EQ(storage::fault_name(fault), storage::fault_name(row.fault));
    // Accepted images are done here; what follows is about a refused file met during play.
    if (row.fault == SaveFault::none) continue;

    // Each case gets its own harness, so neither the running game nor the files of the previous
    // case can affect it.
    testing_support::Harness run;
    running_game(run);
    write_bytes(run.app.files.dir / "fix.sav", img);
    GameState before = run.app.game.gs;
    auto recent = run.app.random.state.recent_numbers;
    std::string message, title;
    run.keys.type("fix").enter().then([&] {
      // Column 8 is the prompt's five cells and the three of "fix": this message starts right
      // after the typed name.
      message = run.text(22, 8, 24);
      title = files_test::utf8_text(run, 21, 0, 11);
    }).esc();
    EXPECT_EQ(pages::load_game(run.app, Step::play), Step::play);
    EXPECT_EQ(message, "!!! CAN'T READ FILE  !!!");
    EXPECT_EQ(title, kLoadTitle);  // asked again
    // Only the typed name has changed.
    GameState expected = before;
    // The typed name goes into the running record even when the file is refused, so this one field
    // is taken from the result before comparing.
    expected.save_name = run.app.game.gs.save_name;
    EXPECT_EQ(differences(image_of(run.app.game.gs), image_of(expected)), std::vector<std::size_t>{});
    EXPECT_EQ(run.app.random.state.recent_numbers, recent);
    EXPECT_EQ(run.app.random.state.recent_pos, 2);
  }
}

TEST_F(SaveTest, NamesThatLeaveTheDirectoryNameNoFile) {
  // With a real save in a subdirectory, a typed "a/b" used as a path would find a file to load or
  // overwrite. The comparison at the end shows it was not touched.
  std::filesystem::create_directory(h.app.files.dir / "a");
  write_bytes(h.app.files.dir / "a" / "b.sav", fixture_image());  // a good save, out of reach
  for (std::string typed : std::vector<std::string>{"a/b", "../", "/", ".", "..", "a\tb", "\x7f"}) {
    SCOPED_TRACE(typed);
    // Wipes the message of the previous round, which could otherwise satisfy the check below.
    h.con.clear_screen();
    h.keys.type(typed).enter();
    pages::save_game(h.app);
    EXPECT_NE(h.text(22, 0, 80).find("!!!  CAN'T CRATE FILE !!!"), std::string::npos);

    running_game(h);
    GameState before = h.app.game.gs;
    std::string message;
    // The message follows the prompt (5), the typed name and ".sav" (4), so for "a/b" it starts at
    // column 12. The same sum holds for the name with a tab in it: each typed byte takes one cell.
    h.keys.type(typed).enter().then([&] { message = h.text(22, 5 + static_cast<int>(typed.size()) + 4, 24); }).esc();
    EXPECT_EQ(pages::load_game(h.app, Step::play), Step::play);
    EXPECT_EQ(message, " -- CAN'T OPEN FILE  -- ");
    EXPECT_EQ(h.app.game.gs.reserve, before.reserve);
  }
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"a"});
  EXPECT_EQ(names_in(h.app.files.dir / "a"), std::set<std::string>{"b.sav"});
  EXPECT_EQ(read_bytes(h.app.files.dir / "a" / "b.sav"), fixture_image());
  // Where "../" and "/" would have ended up had they simply been joined with the extension.
  EXPECT_FALSE(std::filesystem::exists(h.app.files.dir.parent_path() / ".sav"));
  EXPECT_FALSE(std::filesystem::exists("/.sav"));
}

TEST_F(SaveTest, ACyrillicNameIsUtf8OnDisk) {
  // The record is saved and then loaded back, so it has to hold a board the loader accepts.
  playable(h.app.game.gs);
  h.keys.type("\x80\x81\x82").enter();  // "АБВ" in MIK
  pages::save_game(h.app);
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"АБВ.sav"});
  ASSERT_EQ(read_bytes(h.app.files.dir / "АБВ.sav").size(), 1281u);
  auto name = record_of(h.app.files.dir / "АБВ.sav").save_name;
  // Inside the record the name keeps its one-byte MIK codes; only the name on disk is converted to
  // UTF-8.
  EXPECT_EQ(std::string(name.begin(), name.begin() + 8), std::string("\x80\x81\x82.sav\0", 8));

  // Any value other than the saved 22 would do; it shows that the load really replaced the game.
  h.app.game.gs.reserve = 1;
  h.keys.type("\x80\x81\x82").enter();
  // A successful load returns its own step, not the one handed in for Esc.
  EXPECT_EQ(pages::load_game(h.app, Step::menu), Step::loaded);
  EXPECT_EQ(h.app.game.gs.reserve, 22);
}

TEST_F(SaveTest, AFailedSaveLeavesThePreviousOne) {
  h.keys.type("abc").enter();
  pages::save_game(h.app);
  auto first = read_bytes(save_path("abc"));
  // Makes the second image differ from the first, so that an unchanged file proves the old save
  // survived.
  h.app.game.gs.reserve = 77;
  {
    // Less than the 1281 bytes of a record, so the write fails part of the way through. The block
    // ends the limit before the results are checked.
    files_test::FileSizeLimit limit(1000);
    h.keys.type("abc").enter();
    EXPECT_EQ(pages::save_game(h.app), Step::play);
  }
  EXPECT_EQ(h.text(22, 8, 24), "!!! CAN'T WRITE FILE !!!");
  EXPECT_EQ(read_bytes(save_path("abc")), first);
  // The unfinished write must not leave a file of its own behind either.
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"abc.sav"});
}

// A save its owner may not write is neither emptied nor replaced: F2 says it cannot be made.
// One that can be written is replaced with the mode it had.
TEST_F(SaveTest, AReadOnlySaveStaysAndAReplacedOneKeepsItsMode) {
  h.keys.type("abc").enter();
  pages::save_game(h.app);
  auto first = read_bytes(save_path("abc"));
  ASSERT_EQ(::chmod(save_path("abc").c_str(), 0444), 0);
  h.app.game.gs.reserve = 77;
  h.keys.type("abc").enter();
  EXPECT_EQ(pages::save_game(h.app), Step::play);
  EXPECT_EQ(h.text(22, 16, 25), "!!!  CAN'T CRATE FILE !!!");
  EXPECT_EQ(read_bytes(save_path("abc")), first);
  EXPECT_EQ(files_test::mode_of(save_path("abc")), 0444u);
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"abc.sav"});

  ASSERT_EQ(::chmod(save_path("abc").c_str(), 0600), 0);
  h.keys.type("abc").enter();
  pages::save_game(h.app);
  // The same game saves once the mode allows it, so it was the mode that stopped the attempt
  // before.
  EXPECT_EQ(record_in(read_bytes(save_path("abc"))).reserve, 77);
  EXPECT_EQ(files_test::mode_of(save_path("abc")), 0600u);
}

// A save made immutable or append-only (chattr +i, +a) cannot be written even by root: F2
// says it cannot be made, and F3 that it cannot be opened, as for a read-only one.
TEST_F(SaveTest, AnImmutableSaveIsNeitherOpenedNorReplaced) {
  h.keys.type("abc").enter();
  pages::save_game(h.app);
  const auto first = read_bytes(save_path("abc"));
  for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    SCOPED_TRACE(flag == FS_IMMUTABLE_FL ? "immutable" : "append-only");
    // Opened before the flag is set and kept open, because the same descriptor is used to clear
    // the flag. Reading rights are enough for this ioctl.
    const int fd = ::open(save_path("abc").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = flag;
    // Setting these flags takes a privilege and a file system that supports them. Where either is
    // lacking the test is skipped, not failed.
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      ::close(fd);
      GTEST_SKIP() << "this file system or user cannot make a file immutable: " << std::strerror(errno);
    }
    h.app.game.gs.reserve = 77;
    h.con.clear_screen();
    h.keys.type("abc").enter();
    pages::save_game(h.app);
    // Both messages are only collected here and checked after the flag has been cleared, so the
    // file is back to normal before any result is judged.
    const std::string made = h.text(22, 16, 25);
    running_game(h);
    std::string opened;
    h.keys.type("abc").enter().then([&] { opened = h.text(22, 12, 24); }).esc();
    pages::load_game(h.app, Step::play);
    // Zero clears the flags altogether. The next round also relies on this, as it sets its own
    // flag on the same file.
    flags = 0;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);  // so that the folder can go
    ::close(fd);
    EXPECT_EQ(made, "!!!  CAN'T CRATE FILE !!!");
    EXPECT_EQ(opened, " -- CAN'T OPEN FILE  -- ");
    EXPECT_EQ(read_bytes(save_path("abc")), first);
    EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"abc.sav"});
  }
}

TEST_F(SaveTest, ALoadEmptiesTheWindowOfRecentNumbers) {
  // The only cell F1 can still reveal is 8; a window left over from before would hold it back.
  GameState gs = record_in(fixture_image());
  gs.vertical = 3;
  gs.horizontal = 3;
  gs.last_cell = 8;
  gs.reveal_count = 7;
  gs.reveal_cost = 1;
  // Seven marks match the reveal count set above; more marks than the count would get the file
  // refused.
  for (std::size_t i = 1; i <= 7; ++i) gs.cell_mark[i] = '*';
  // The fixture has values for six cells only; the new third row gets 77, 88 and 99.
  for (std::size_t i = 6; i <= 8; ++i) gs.cell_value[i] = static_cast<Byte>(11 * (i + 1));
  write_bytes(save_path("fix"), image_of(gs));
  // Every place in the window holds 8, the one cell that is still free.
  h.app.random.state.recent_numbers.fill(8);
  h.app.random.state.recent_pos = 5;
  h.keys.type("fix").enter().then([&] {
    // Checked between the load and F1, before the reveal can put anything into the window itself.
    EXPECT_EQ(h.app.random.state.recent_numbers, decltype(h.app.random.state.recent_numbers){});
    EXPECT_EQ(h.app.random.state.recent_pos, 0);
  }).ext(key::f1);
  h.drive(Step::load_from_menu);
  EXPECT_EQ(h.app.game.gs.cell_mark[8], '*');
  EXPECT_EQ(h.app.game.gs.reveal_count, 8);
}

}  // namespace
