/*
 * Drives saving and loading through scripted keys and a scripted clock, then looks at the screen,
 * the directory and the game record. A save writes the record as a file of 1281 bytes named after
 * the typed text. A load parses and checks such an image before it replaces the running game,
 * empties the window of recent draws and moves the clock's start so that the saved time runs on. A
 * file that is refused leaves the game as it was, and the prompt asks again until a name loads or
 * Esc is pressed.
 */
#include "files/save_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/file_test_support.h"
#include "files/files.h"
#include "game/play.h"

namespace {

using files::SaveFault;
using files_test::names_in;
using game::Byte;
using game::GameState;
using sumgrid::Step;
using testing_support::read_bytes;
using testing_support::write_bytes;
namespace key = console::key;

// The title is 11 columns wide and the prompt 5, so a read of 12 columns also shows what stands
// just behind the title, and a typed name begins in column 5 of row 22.
const std::string kLoadTitle = "ЗАРЕДИ ИГРА";
const std::string kPrompt = "ИМЕ= ";

// Offsets of the saved-game file, from the record's field table.
namespace off {
// Each of the four cell tables takes 256 bytes: 72 + 256 = 328, then 584 and 840. These offsets
// are spelled out apart from GameState, so a change in the record's layout makes the tests fail
// instead of moving along with it.
constexpr int last_minutes = 0, save_name = 2, score_file_name = 12, difficulty = 29, round = 31,
              level = 32, reveal_cost = 33, reserve = 35, found_attr = 37, found_count = 38,
              reveal_count = 39, selected_cell = 49, board_top = 52, board_left = 53, last_cell = 57,
              limit = 58, low_border = 59, vertical = 60, vertical_min = 61, vertical_max = 62,
              horizontal = 63, horizontal_min = 64, horizontal_max = 65, elapsed_minutes = 70,
              elapsed_seconds = 71, cell_value = 72, cell_entry = 328, cell_attr = 584, cell_mark = 840;
}

// Copies the whole string, embedded zero bytes included, with no bounds check: at plus the length
// must stay inside the image.
void put(std::vector<Byte>& img, int at, const std::string& bytes) {
  std::memcpy(img.data() + at, bytes.data(), bytes.size());
}

// A game on a 3 x 2 board, two cells found, 12:34 played: written byte by byte.
std::vector<Byte> fixture_image() {
  // Everything not set below stays 0, among it reveal_count and the cell marks, so no cell counts
  // as revealed.
  std::vector<Byte> img(1281, 0);
  put(img, off::save_name, std::string("fix.sav\0", 8));
  put(img, off::score_file_name, std::string("score1.dat\0", 11));
  img[off::last_minutes] = 12;
  img[off::difficulty] = 1;
  img[off::round] = 1;
  img[off::level] = 2;
  img[off::reveal_cost] = 18;
  img[off::reserve] = 30;
  img[off::found_attr] = 0x4F;
  img[off::found_count] = 2;
  // 255 stands for no selected cell; any other value must be an index on the board.
  img[off::selected_cell] = 255;
  img[off::board_top] = 6;
  img[off::board_left] = 5;
  // The last cell must agree with the size of the board: 3 rows of 2 columns give 3 * 2 - 1 = 5.
  img[off::last_cell] = 5;
  img[off::limit] = 70;
  img[off::low_border] = 10;
  img[off::vertical] = 3;
  img[off::vertical_min] = 2;
  img[off::vertical_max] = 6;
  img[off::horizontal] = 2;
  img[off::horizontal_min] = 2;
  img[off::horizontal_max] = 6;
  img[off::elapsed_minutes] = 12;
  img[off::elapsed_seconds] = 34;
  // Cells run row by row. An entry other than 0 marks a found cell, here 0 and 3, which agrees
  // with the found_count of 2 and gives those two the found colour.
  const Byte values[6] = {11, 22, 33, 44, 55, 66};
  const Byte entries[6] = {11, 0, 0, 44, 0, 0};
  for (int i = 0; i < 6; ++i) {
    img[static_cast<std::size_t>(off::cell_value + i)] = values[i];
    img[static_cast<std::size_t>(off::cell_entry + i)] = entries[i];
    img[static_cast<std::size_t>(off::cell_attr + i)] = entries[i] ? 0x4F : 0x07;
  }
  return img;
}

// What a record looks like once a board has been set up and the clock has run.
void playable(GameState& gs) {
  // A load refuses a record whose last cell does not fit its rows and columns; 3 is the last index
  // of a board of four cells.
  gs.last_cell = 3;
  gs.elapsed_minutes = 0;
  gs.elapsed_seconds = 0;
}

// Each test gets a new fixture object and with it its own harness, so neither keys nor game state
// carry over from one test to the next.
struct SaveTest : ::testing::Test {
  testing_support::Harness h;
  std::filesystem::path save_path(const std::string& name) { return h.app.dir / (name + ".sav"); }

  // Reads the file back by copying its bytes straight over a GameState, so the record in memory
  // must have the same layout as the file. The copy is capped on both sides: a short file leaves
  // the tail at its initial values and a long one cannot overrun the record. The size check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  GameState record_of(const std::filesystem::path& p) {
    auto bytes = read_bytes(p);
    EXPECT_EQ(bytes.size(), 1281u);
    GameState gs;
    std::memcpy(&gs, bytes.data(), std::min<std::size_t>(bytes.size(), 1281));
    return gs;
  }
};

TEST_F(SaveTest, SavePlayOnLoadBringsTheGameBack) {
  h.clock.set(10, 0, 0);
  GameState before_load;
  // The whole session is queued before it runs; each then() step is called when the script reaches
  // it. The save falls at 2:05 of play, then 300 seconds and an entry follow, so the state before
  // the load differs from the saved one. At 10:08:00 the load has to put the start at 5:55 past
  // the hour, because 8:00 less 2:05 is 5:55.
  h.keys.ext(key::right)
      .then([&] { h.clock.advance_seconds(125); })  // 2:05 into the game
      .ext(key::f2).type("abc").enter()
      .then([&] { h.clock.advance_seconds(300); })
      .ext(key::right).ext(key::right)
      .enter().type("1").enter()
      .then([&] {
        before_load = h.app.gs;
        h.app.clock_hours = 3;
        h.clock.set(10, 8, 0);
      })
      .ext(key::f3).type("abc").enter();
  EXPECT_EQ(h.drive(Step::new_game), Step::play);

  GameState saved = record_of(save_path("abc"));
  const GameState& now = h.app.gs;
  EXPECT_EQ(saved.elapsed_minutes, 2);
  EXPECT_EQ(saved.elapsed_seconds, 5);
  EXPECT_NE(before_load.selected_cell, saved.selected_cell);  // play did go on
  EXPECT_NE(before_load.reserve, saved.reserve);

  EXPECT_EQ(now.cell_value, saved.cell_value);
  EXPECT_EQ(now.cell_entry, saved.cell_entry);
  EXPECT_EQ(now.cell_attr, saved.cell_attr);
  EXPECT_EQ(now.cell_mark, saved.cell_mark);
  EXPECT_EQ(now.selected_cell, saved.selected_cell);
  EXPECT_EQ(now.reserve, saved.reserve);
  EXPECT_EQ(now.round, saved.round);
  EXPECT_EQ(now.level, saved.level);
  EXPECT_EQ(now.found_count, saved.found_count);
  EXPECT_EQ(now.limit, saved.limit);
  EXPECT_EQ(now.low_border, saved.low_border);
  EXPECT_EQ(now.vertical, saved.vertical);
  EXPECT_EQ(now.horizontal, saved.horizontal);
  EXPECT_EQ(now.difficulty, saved.difficulty);
  // The clock of the play loop, updated after the load, shows the saved time; the hours stay.
  EXPECT_EQ(now.elapsed_minutes, 2);
  EXPECT_EQ(now.elapsed_seconds, 5);
  // The hours are kept in the app and not in the record, so the 3 set just before the load
  // survives it.
  EXPECT_EQ(h.app.clock_hours, 3);
  EXPECT_EQ(h.text(23, 62, 7), "3:02:05");
  // Adding 100 and dropping the first digit pads to two digits: an entry of 7 becomes 107 and then
  // 07.
  EXPECT_EQ(h.text(6, 5, 2), std::to_string(100 + now.cell_entry[0]).substr(1));
}

// The new start is the current time less the saved time, taken within the hour. For 2:10 less
// 45:20 an hour is borrowed: 62:10 less 45:20 is 16:50. Hours and hundredths are taken from the
// current time unchanged.
TEST(ClockStart, MovesSoThatTheSavedTimeRunsOn) {
  struct Row {
    int now_min, now_sec, el_min, el_sec, start_min, start_sec;
  };
  const Row rows[] = {
      {20, 15, 5, 30, 14, 45},  // seconds borrow a minute
      {20, 30, 5, 30, 15, 0},   // equal seconds: no borrow
      {2, 10, 45, 20, 16, 50},  // minutes go round the hour
      {0, 0, 0, 0, 0, 0},
      {59, 59, 59, 59, 0, 0},
  };
  for (const auto& row : rows) {
    testing_support::Harness h;
    auto& gs = h.app.gs;
    gs.elapsed_minutes = static_cast<Byte>(row.el_min);
    gs.elapsed_seconds = static_cast<Byte>(row.el_sec);
    gs.last_minutes = gs.elapsed_minutes;
    h.clock.time = {7, static_cast<Byte>(row.now_min), static_cast<Byte>(row.now_sec), 42};
    files::move_clock_start(gs, h.clock.time);
    SCOPED_TRACE(testing::Message() << row.now_min << ":" << row.now_sec << " less " << row.el_min << ":" << row.el_sec);
    EXPECT_EQ(gs.start_time[GameState::kStartMinutes], row.start_min);
    EXPECT_EQ(gs.start_time[GameState::kStartSeconds], row.start_sec);
    EXPECT_EQ(gs.start_time[GameState::kStartHours], 7);
    EXPECT_EQ(gs.start_time[GameState::kStartHundredths], 42);

    // Updated at the same moment, the clock must show exactly the saved time; only then is it let
    // run.
    game::update_clock(h.app);
    EXPECT_EQ(gs.elapsed_minutes, row.el_min);
    EXPECT_EQ(gs.elapsed_seconds, row.el_sec);
    h.clock.advance_seconds(61);
    game::update_clock(h.app);
    // Minutes and seconds alone wrap at the hour: 59:59 plus 61 seconds is 3660, which leaves 60,
    // or 1:00.
    int total = (row.el_min * 60 + row.el_sec + 61) % 3600;
    EXPECT_EQ(gs.elapsed_minutes, total / 60);
    EXPECT_EQ(gs.elapsed_seconds, total % 60);
  }
}

// With the time at 0:00 the subtraction goes as far below zero as a byte allows. One added turn of
// 60 is not enough for it: -255 + 60 is still -195, and only 300 brings it to 45.
TEST(ClockStart, OutOfRangeSavedTimesStillGiveATimeOfDay) {
  for (int elapsed : {60, 200, 255}) {
    testing_support::Harness h;
    auto& gs = h.app.gs;
    gs.elapsed_minutes = gs.elapsed_seconds = static_cast<Byte>(elapsed);
    h.clock.time = {0, 0, 0, 0};
    files::move_clock_start(gs, h.clock.time);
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
  // A fourth character takes the place of the third, so abcd is saved as abd.
  const Row rows[] = {{"a", "a"}, {"ab", "ab"}, {"abc", "abc"}, {"abcd", "abd"}};
  for (const auto& row : rows) {
    // Removing the file first makes sure that the one read below was written in this round.
    std::filesystem::remove(save_path(row.file));
    h.keys.type(row.typed).enter();
    EXPECT_EQ(files::save_game(h.app), Step::play);
    auto bytes = read_bytes(save_path(row.file));
    ASSERT_EQ(bytes.size(), 1281u) << row.typed;
    // The name field begins at offset 2; the 5 extra bytes are the extension and its closing zero.
    std::string stored(bytes.begin() + 2, bytes.begin() + 2 + static_cast<long>(row.file.size()) + 5);
    EXPECT_EQ(stored, row.file + std::string(".sav\0", 5)) << row.typed;
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 22), "score0.dat");
  }
  EXPECT_EQ(names_in(h.app.dir), (std::set<std::string>{"a.sav", "ab.sav", "abc.sav", "abd.sav"}));
}

TEST_F(SaveTest, SaveWithNoNameWritesNothing) {
  h.keys.enter();
  EXPECT_EQ(files::save_game(h.app), Step::play);
  EXPECT_EQ(h.text(22, 16, 25), "!!!  CAN'T CRATE FILE !!!");
  EXPECT_TRUE(std::filesystem::is_empty(h.app.dir));
  EXPECT_EQ(h.text(21, 0, 15), std::string(15, ' '));
}

TEST_F(SaveTest, LoadWithNoNameAsksAgain) {
  std::string row21, row22;
  // The screen has to be caught between the refusal and Esc, because Esc wipes both rows. With
  // nothing typed, the extension stands directly behind the prompt.
  h.keys.enter().then([&] {
    row21 = files_test::utf8_text(h, 21, 0, 11);
    row22 = files_test::utf8_text(h, 22, 0, 34);
  }).esc();
  EXPECT_EQ(files::load_game(h.app, Step::menu), Step::menu);
  EXPECT_EQ(row21, kLoadTitle);
  EXPECT_EQ(row22, kPrompt + ".sav -- CAN'T OPEN FILE  --  ");
}

TEST_F(SaveTest, EscAtThePrompts) {
  // Fills the rows around the prompt with x, so that a blank found later was written by the prompt
  // and was not there before.
  auto scribble = [&] {
    for (int r = 19; r < 24; ++r) {
      h.con.set_cursor(r, 0);
      h.con.write_text(std::string(80, 'x'));
    }
  };
  // Esc returns whichever step the caller passed in, and it clears rows 21 and 22 over their full
  // width without touching the rows next to them.
  for (Step back : {Step::menu, Step::play}) {
    scribble();
    std::string title, prompt;
    h.keys.then([&] {
      title = files_test::utf8_text(h, 21, 0, 12);
      prompt = files_test::utf8_text(h, 22, 0, 5);
    }).type("ab").esc();
    EXPECT_EQ(files::load_game(h.app, back), back);
    EXPECT_EQ(title, kLoadTitle + "x");
    EXPECT_EQ(prompt, kPrompt);
    EXPECT_EQ(h.text(21, 0, 80), std::string(80, ' '));
    EXPECT_EQ(h.text(22, 0, 80), std::string(80, ' '));
    EXPECT_EQ(h.text(20, 0, 80), std::string(80, 'x'));
    EXPECT_EQ(h.text(23, 0, 80), std::string(80, 'x'));
  }

  scribble();
  std::string title;
  h.keys.then([&] { title = h.text(21, 0, 12); }).type("ab").esc();
  EXPECT_EQ(files::save_game(h.app), Step::play);
  EXPECT_EQ(title, "WRITE GAME x");
  // Leaving the save prompt clears less than leaving the load prompt: just the first 15 columns of
  // row 21, so the x in column 15 is still there.
  EXPECT_EQ(h.text(21, 0, 16), std::string(15, ' ') + "x");
  EXPECT_EQ(files_test::utf8_text(h, 22, 0, 8), kPrompt + "abx");  // the name line stays
  EXPECT_TRUE(std::filesystem::is_empty(h.app.dir));
}

TEST_F(SaveTest, AFixtureFileLoadsAndShowsItsBoard) {
  write_bytes(save_path("fix"), fixture_image());
  h.clock.set(9, 30, 0);
  h.keys.type("fix").enter();
  EXPECT_EQ(h.drive(Step::load_from_menu), Step::play);

  const auto& gs = h.app.gs;
  EXPECT_EQ(gs.vertical, 3);
  EXPECT_EQ(gs.horizontal, 2);
  EXPECT_EQ(gs.reserve, 30);
  EXPECT_EQ(gs.difficulty, 1);
  // Cells: found ones in the found colour.
  const int rows[6] = {6, 6, 7, 7, 8, 8}, cols[6] = {5, 9, 5, 9, 5, 9};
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
  // An open total is the line's total less its found cells: 33 - 11 = 22 and 77 - 44 = 33, while
  // the last row has none found and keeps 121. By columns, 99 - 11 and 132 - 44 both give 88.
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
  EXPECT_EQ(h.text(23, 0, 6), "10  70");
  EXPECT_EQ(h.text(23, 64, 5), "12:34");
}

// A running game to compare against: not the record's start values, and a window with draws.
void running_game(testing_support::Harness& h) {
  auto& gs = h.app.gs;
  gs.reserve = 99;
  gs.vertical = 2;
  gs.horizontal = 2;
  gs.last_cell = 3;
  gs.cell_value[0] = 42;
  h.app.draws.recent_numbers.fill(3);
  h.app.draws.recent_pos = 2;
}

TEST_F(SaveTest, RefusedFilesLeaveTheRunningGame) {
  struct Row {
    const char* what;
    std::function<void(std::vector<Byte>&)> change;
    SaveFault fault;
  };
  // The inner lambda captures by value because it outlives this call, and with it the parameters
  // at and v.
  auto set = [](int at, Byte v) { return [=](std::vector<Byte>& img) { img[static_cast<std::size_t>(at)] = v; }; };
  // The three fields change together, since 8 * 8 - 1 = 63. With the old last cell the image would
  // be refused for that, before its place on the screen could matter.
  auto big_board = [](std::vector<Byte>& img) {
    img[off::vertical] = 8;
    img[off::horizontal] = 8;
    img[off::last_cell] = 63;
  };
  // Each row changes a good image in one respect, so the fault reported can be tied to that
  // change. The limits are tried from both sides: board_top 14 passes and 15 does not, and an 8 x
  // 8 board passes at column 48 but not at 49.
  const Row rows[] = {
      {"short", [](auto& img) { img.pop_back(); }, SaveFault::size},
      {"long", [](auto& img) { img.push_back(0); }, SaveFault::size},
      {"empty", [](auto& img) { img.clear(); }, SaveFault::size},
      {"no rows", set(off::vertical, 0), SaveFault::rows},
      {"nine rows", set(off::vertical, 9), SaveFault::rows},
      {"no columns", set(off::horizontal, 0), SaveFault::columns},
      {"nine columns", set(off::horizontal, 9), SaveFault::columns},
      {"last cell", set(off::last_cell, 6), SaveFault::last_cell},
      {"selected past the board", set(off::selected_cell, 6), SaveFault::selected_cell},
      {"reveal count", set(off::reveal_count, 6), SaveFault::reveal_count},
      {"more marked than revealed",
       [](auto& img) {
         // One reveal is counted but two cells carry the mark, so the count and the marks
         // contradict each other.
         img[off::reveal_count] = 1;
         img[off::cell_mark + 1] = '*';
         img[off::cell_mark + 2] = '*';
       },
       SaveFault::revealed_cells},
      {"board below the screen", set(off::board_top, 20), SaveFault::board_rows},
      {"board past the right edge", set(off::board_left, 73), SaveFault::board_columns},
      // A board grows to 8 x 8 in play: a small one placed where that would not fit.
      {"no room to grow down", set(off::board_top, 15), SaveFault::board_rows},
      {"no room to grow right", set(off::board_left, 69), SaveFault::board_columns},
      {"8 x 8 past the right edge",
       [&](auto& img) {
         big_board(img);
         img[off::board_left] = 49;
       },
       SaveFault::board_columns},
      {"difficulty", set(off::difficulty, 4), SaveFault::difficulty},
      {"VERTICAL bound", set(off::vertical_max, 9), SaveFault::size_bounds},
      {"HORIZONTAL bound", set(off::horizontal_min, 0), SaveFault::size_bounds},
      {"score class", [](auto& img) { img[off::score_file_name + 5] = '4'; }, SaveFault::score_file_name},
      {"score name", [](auto& img) { put(img, off::score_file_name, "../s0.dat"); }, SaveFault::score_file_name},
      // At the edges, and accepted.
      // An odd clock overruns nothing: it only shows odd times (60 is the record's first value).
      {"clock of a fresh record", [](auto& img) { img[off::elapsed_minutes] = 60; img[off::elapsed_seconds] = 60; }, SaveFault::none},
      {"last minutes past the hour", set(off::last_minutes, 200), SaveFault::none},
      {"no cell selected", set(off::selected_cell, 255), SaveFault::none},
      {"last cell selected", set(off::selected_cell, 5), SaveFault::none},
      {"room for 8 rows", set(off::board_top, 14), SaveFault::none},
      {"room for 8 columns", set(off::board_left, 48), SaveFault::none},
      {"8 x 8 at the edges",
       [&](auto& img) {
         big_board(img);
         img[off::board_left] = 48;
         img[off::board_top] = 14;
       },
       SaveFault::none},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto img = fixture_image();
    row.change(img);
    SaveFault fault{};
    EXPECT_EQ(files::parse_save_image(img, &fault).has_value(), row.fault == SaveFault::none);
    EXPECT_EQ(files::fault_name(fault), files::fault_name(row.fault));
    // Accepted images end here; the rest checks that a refusal changes nothing in a running game.
    if (row.fault == SaveFault::none) continue;

    testing_support::Harness run;
    running_game(run);
    write_bytes(run.app.dir / "fix.sav", img);
    GameState before = run.app.gs;
    auto draws = run.app.draws.recent_numbers;
    std::string message, title;
    // The message begins in column 8, right behind the 5 columns of the prompt and the 3 of the
    // name.
    run.keys.type("fix").enter().then([&] {
      message = run.text(22, 8, 24);
      title = files_test::utf8_text(run, 21, 0, 11);
    }).esc();
    EXPECT_EQ(files::load_game(run.app, Step::play), Step::play);
    EXPECT_EQ(message, "!!! CAN'T READ FILE  !!!");
    EXPECT_EQ(title, kLoadTitle);  // asked again
    // Only the typed name has changed.
    auto a = before.bytes(), b = run.app.gs.bytes();
    // Bytes 2 to 11 are the name field, which the prompt fills in before the file is judged, so
    // they are left out of the comparison.
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i < 2 || i >= 12) {
        ASSERT_EQ(a[i], b[i]) << "offset " << i;
      }
    }
    EXPECT_EQ(run.app.draws.recent_numbers, draws);
    EXPECT_EQ(run.app.draws.recent_pos, 2);
  }
}

TEST_F(SaveTest, NamesThatLeaveTheDirectoryNameNoFile) {
  std::filesystem::create_directory(h.app.dir / "a");
  write_bytes(h.app.dir / "a" / "b.sav", fixture_image());  // a good save, out of reach
  // Joined to the directory as it stands, a/b would lead to the good save written above. A refusal
  // there comes from the name and not from a file that is absent.
  for (std::string typed : std::vector<std::string>{"a/b", "../", "/", ".", "..", "a\tb", "\x7f"}) {
    SCOPED_TRACE(typed);
    // Without this the message left by the previous name would satisfy the search below.
    h.con.clear_screen();
    h.keys.type(typed).enter();
    files::save_game(h.app);
    EXPECT_NE(h.text(22, 0, 80).find("!!!  CAN'T CRATE FILE !!!"), std::string::npos);

    running_game(h);
    GameState before = h.app.gs;
    std::string message;
    // The message follows the name and its extension: for a/b that is column 5 + 3 + 4 = 12.
    h.keys.type(typed).enter().then([&] { message = h.text(22, 5 + static_cast<int>(typed.size()) + 4, 24); }).esc();
    EXPECT_EQ(files::load_game(h.app, Step::play), Step::play);
    EXPECT_EQ(message, " -- CAN'T OPEN FILE  -- ");
    EXPECT_EQ(h.app.gs.reserve, before.reserve);
  }
  EXPECT_EQ(names_in(h.app.dir), std::set<std::string>{"a"});
  EXPECT_EQ(names_in(h.app.dir / "a"), std::set<std::string>{"b.sav"});
  EXPECT_EQ(read_bytes(h.app.dir / "a" / "b.sav"), fixture_image());
  // This is where ../ followed by the extension would have led; the next line does the same for a
  // lone slash.
  EXPECT_FALSE(std::filesystem::exists(h.app.dir.parent_path() / ".sav"));
  EXPECT_FALSE(std::filesystem::exists("/.sav"));
}

TEST_F(SaveTest, ACyrillicNameIsUtf8OnDisk) {
  playable(h.app.gs);
  h.keys.type("\x80\x81\x82").enter();  // "АБВ" in MIK
  files::save_game(h.app);
  EXPECT_EQ(names_in(h.app.dir), std::set<std::string>{"АБВ.sav"});
  auto bytes = read_bytes(h.app.dir / "АБВ.sav");
  ASSERT_EQ(bytes.size(), 1281u);
  // Inside the record the name keeps its MIK bytes, one for each letter; only the name on disk is
  // UTF-8.
  EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 10), std::string("\x80\x81\x82.sav\0", 8));

  // Changes the reserve after the save, so that the 22 seen below can only have come from the
  // file.
  h.app.gs.reserve = 1;
  h.keys.type("\x80\x81\x82").enter();
  EXPECT_EQ(files::load_game(h.app, Step::menu), Step::loaded);
  EXPECT_EQ(h.app.gs.reserve, 22);
}

TEST_F(SaveTest, AFailedSaveLeavesThePreviousOne) {
  h.keys.type("abc").enter();
  files::save_game(h.app);
  auto first = read_bytes(save_path("abc"));
  // Makes the second record differ from the first, so that an overwritten file could not pass for
  // the old one.
  h.app.gs.reserve = 77;
  {
    // The limit lies below the 1281 bytes of a record, so the write fails partway. The old file
    // must still be whole afterwards, and no partial file may be left beside it.
    files_test::FileSizeLimit limit(1000);
    h.keys.type("abc").enter();
    EXPECT_EQ(files::save_game(h.app), Step::play);
  }
  EXPECT_EQ(h.text(22, 8, 24), "!!! CAN'T WRITE FILE !!!");
  EXPECT_EQ(read_bytes(save_path("abc")), first);
  EXPECT_EQ(names_in(h.app.dir), std::set<std::string>{"abc.sav"});
}

TEST_F(SaveTest, ALoadEmptiesTheWindowOfDraws) {
  // The only cell F1 can still reveal is 8; a window left over from before would hold it back.
  auto img = fixture_image();
  img[off::vertical] = 3;
  img[off::horizontal] = 3;
  img[off::last_cell] = 8;
  // Seven reveals are counted and cells 1 to 7 carry the mark, so the two agree and the image is
  // accepted.
  img[off::reveal_count] = 7;
  img[off::reveal_cost] = 1;
  for (int i = 1; i <= 7; ++i) img[static_cast<std::size_t>(off::cell_mark + i)] = '*';
  for (int i = 6; i <= 8; ++i) img[static_cast<std::size_t>(off::cell_value + i)] = static_cast<Byte>(11 * (i + 1));
  write_bytes(save_path("fix"), img);
  h.app.draws.recent_numbers.fill(8);
  h.app.draws.recent_pos = 5;
  // Looks at the window between the load and F1, before the reveal can draw anything itself.
  h.keys.type("fix").enter().then([&] {
    EXPECT_EQ(h.app.draws.recent_numbers, decltype(h.app.draws.recent_numbers){});
    EXPECT_EQ(h.app.draws.recent_pos, 0);
  }).ext(key::f1);
  h.drive(Step::load_from_menu);
  EXPECT_EQ(h.app.gs.cell_mark[8], '*');
  EXPECT_EQ(h.app.gs.reveal_count, 8);
}

}  // namespace
