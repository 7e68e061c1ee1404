#include "run/reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"
#include "game/game.h"
#include "run/driver.h"
#include "run/main_menu.h"
#include "settings/options.h"
#include "pages/pages.h"
#include "run/seeding.h"
#include "support/file_test_support.h"
#include "support/harness.h"
#include "support/wrapped_run.h"

namespace {

using run::Moment;
using sumgrid::Step;
namespace key = console::key;

// A 2 x 3 board: 4 7 1 / 9 2 5, totals as refresh_totals leaves them.
game::GameState board() {
  game::GameState gs;
  gs.vertical = 2;
  gs.horizontal = 3;
  gs.last_cell = 5;
  gs.level = 2;
  gs.reserve = 22;
  gs.selected_cell = game::kNoCell;
  const int values[] = {4, 7, 1, 9, 2, 5};
  for (int i = 0; i < 6; ++i) gs.cell_value[static_cast<std::size_t>(i)] = static_cast<game::Byte>(values[i]);
  gs.row_total[0] = 12, gs.row_total[1] = 16;
  gs.col_total[0] = 13, gs.col_total[1] = 9, gs.col_total[2] = 6;
  gs.row_open = gs.row_total;
  gs.col_open = gs.col_total;
  return gs;
}

// The screens' views, by the waits they say.
namespace place {
const sumgrid::TextView* const other = nullptr;
const sumgrid::TextView* const main_menu = &run::main_menu_view();
const sumgrid::TextView* const options_menu = &settings::options_menu_view();
const sumgrid::TextView* const option_editor = &settings::option_editor_view();
const sumgrid::TextView* const play = &game::play_view();
const sumgrid::TextView* const question = &game::question_view();
const sumgrid::TextView* const score_name = &pages::score_name_view();
const sumgrid::TextView* const scores = &pages::table_page_view();
}  // namespace place

// The line at `now` after the wait `before` and the last wait of the play loop `last_play`.
std::string describe(const std::optional<Moment>& before, const std::optional<Moment>& last_play, const Moment& now,
                     const sumgrid::App& app) {
  sumgrid::Waits waits{before, {}};
  if (last_play) waits.last.push_back(*last_play);
  return run::describe(waits, now, app);
}

Moment at(const sumgrid::TextView* p, const game::GameState& gs = board(), int line = 0, int choice = 0) {
  return Moment{{p, line, -1, -1}, gs, choice};
}

using Change = std::function<void(game::GameState&)>;
Moment play(const Change& change = {}) {
  auto gs = board();
  if (change) change(gs);
  return at(place::play, gs);
}

// A score table page whose best entry is `entry`.
Moment scores(std::vector<game::Byte> entry, int lines, int difficulty = 0) {
  auto gs = board();
  gs.viewed_difficulty = static_cast<game::Byte>(difficulty);
  std::copy(entry.begin(), entry.end(), gs.score_buffer.begin());
  return at(place::scores, gs, lines);
}

struct LineRow {
  const char* what;
  std::optional<Moment> before;  // the wait before; in play also the last wait of the loop
  Moment now;
  std::string line;
};

TEST(ReaderLine, SaysWhatTheKeyChanged) {
  auto with_selected = [](int cell) { return [cell](game::GameState& gs) { gs.selected_cell = static_cast<game::Byte>(cell); }; };
  const std::vector<game::Byte> ivan = {1, 0x88, 0xB2, 0xA0, 0xAD, '$', 0, 0, 0, 0, 0, 18, 0, 0, 1, 0};
  const std::vector<game::Byte> long_game = {12, 'A', 'N', 'N', '$', 0, 0, 0, 0, 1, 5, 7, 0, 0, 3, 0};
  const LineRow rows[] = {
      // Menus: the line under the bar by its own words, said when the bar moves or the menu opens.
      {"the first wait", std::nullopt, at(place::main_menu), "main menu: BEGIN, 1 of 4"},
      {"bar down", at(place::main_menu), at(place::main_menu, board(), 0, 2), "main menu: LOAD GAME, 3 of 4"},
      {"bar stopped at the end", at(place::main_menu, board(), 0, 3), at(place::main_menu, board(), 0, 3), ""},
      {"options open", at(place::main_menu, board(), 0, 1), at(place::options_menu), "options: LIMIT, 1 of 4"},
      {"back from an editor", at(place::option_editor, board(), 1, 1), at(place::options_menu, board(), 0, 1),
       "options: LOW BORDER, 2 of 4"},
      // Editors: the value being changed, as the setting's name says it.
      {"LIMIT opened", at(place::options_menu),
       at(place::option_editor, [] { auto g = board(); g.limit = 9; g.number_spread = 8; g.difficulty = 0; return g; }()),
       "LIMIT 9, spread 8, NIRMAL"},
      {"LIMIT raised into another class", at(place::option_editor, [] { auto g = board(); g.limit = 40; g.difficulty = 1; return g; }()),
       at(place::option_editor, [] { auto g = board(); g.limit = 41; g.number_spread = 40; g.difficulty = 2; return g; }()),
       "LIMIT 41, spread 40, VERY HARD"},
      {"+ at the bound", at(place::option_editor, board(), 2), at(place::option_editor, board(), 2), ""},
      {"VERTICAL", at(place::options_menu, board(), 0, 2), at(place::option_editor, board(), 2), "VERTICAL 2"},
      // Play: a new board, then what each command did.
      {"a board begins", at(place::main_menu), play(),
       "new board: 2 rows, 3 columns, level 2, round 0, found 0; purse 22"},
      {"first Right", play(), play(with_selected(0)),
       "row 1 of 2, column 1 of 3, hidden; row 12 open of 12, column 13 open of 13"},
      {"onto a found cell", play(with_selected(3)), play([](game::GameState& g) { g.selected_cell = 4; g.cell_entry[4] = 2; }),
       "row 2 of 2, column 2 of 3, found 2; row 16 open of 16, column 9 open of 9"},
      {"onto a revealed cell", play(with_selected(1)),
       play([](game::GameState& g) { g.selected_cell = 2; g.cell_entry[2] = 1; g.cell_mark[2] = '*'; }),
       "row 1 of 2, column 3 of 3, revealed 1; row 12 open of 12, column 6 open of 6"},
      {"onto a wrong guess", play(with_selected(0)), play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 3; }),
       "row 1 of 2, column 2 of 3, hidden, not 3; row 12 open of 12, column 9 open of 9"},
      {"Left on the first cell", play(with_selected(0)), play(with_selected(0)), ""},
      {"a right guess", play(with_selected(1)),
       play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 7; g.found_count = 1; g.reserve = 27; }),
       "right, 7; found 1; purse 27"},
      {"a wrong guess", play(with_selected(1)),
       play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 4; g.reserve = 18; }),
       "wrong, not 4; purse 18"},
      {"a guess dropped", play(with_selected(1)), play(with_selected(1)), ""},
      {"F1", play(with_selected(0)),
       play([](game::GameState& g) { g.selected_cell = 0; g.reveal_count = 1; g.cell_entry[5] = 5; g.cell_mark[5] = '*'; g.reserve = 2; }),
       "revealed row 2 column 3: 5; purse 2"},
      {"F4", play([](game::GameState& g) { g.cell_entry[0] = 4; g.found_count = 1; }),
       play([](game::GameState& g) { g.cell_entry[0] = 4; g.found_count = 1; g.row_open[0] = 8; g.col_open[0] = 9; g.reserve = 11; }),
       "open totals bought; purse 11"},
      {"F4 with the totals as they were", play(), play([](game::GameState& g) { g.reserve = 11; }),
       "open totals bought; purse 11"},
      {"a fresh board after y", play([](game::GameState& g) { g.selected_cell = 2; g.reserve = 40; }),
       play([](game::GameState& g) { g.cell_value[0] = 8; g.reserve = 20; }),
       "new board: 2 rows, 3 columns, level 2, round 0, found 0; purse 20"},
      {"the guess that finishes a board", play([](game::GameState& g) { g.selected_cell = 1; g.found_count = 5; }),
       play([](game::GameState& g) { g.cell_value[0] = 8; g.found_count = 6; g.round = 1; g.reserve = 40; }),
       "right, 7; board finished; round 1, level 2, found 6; purse 40"},
      // The questions, the end of a game and the tables.
      {"Esc in play", play(), at(place::question), "solution shown; y: a new board for 20, n: the end; purse 22"},
      {"a key the question ignores", at(place::question), at(place::question), ""},
      {"third board", play(with_selected(2)), at(place::question, [] { auto g = board(); g.found_count = 1; return g; }(), 1),
       "right, 1; board finished, next level: v adds a row, h adds a column"},
      {"game over", play(), at(place::score_name, [] { auto g = board(); g.found_count = 3; g.level = 1; return g; }()),
       "game over; level 1, found 3"},
      {"a table", at(place::score_name), scores(ivan, 3), "NORMAL table: 1 of 3, \x88\xB2\xA0\xAD, found 1, 0:18, level 1"},
      {"an hour and more", at(place::main_menu), scores(long_game, 1, 2), "VERY HARD table: 1 of 1, ANN, found 12, 1:05:07, level 3"},
      {"paged to an empty table", scores(ivan, 3), scores({}, 0, 3), "SUPER HARD table: no results"},
      {"no table at all", at(place::main_menu), scores({}, -1, 1), "HARD table: no results"},
      {"Left on the first table", scores(ivan, 3), scores(ivan, 3), ""},
      // Prompts and fields: the game's own text and cursor say it.
      {"typing a name", at(place::score_name), at(place::other), ""},
  };
  testing_support::Harness h;
  for (const auto& r : rows) {
    const auto& last_play = r.before && r.before->at.view == place::play ? r.before : std::nullopt;
    EXPECT_EQ(describe(r.before, last_play, r.now, h.app), r.line) << r.what;
  }
  // The main menu's line on kept games joins the line as the menu opens, not at each move.
  h.app.menu_notice = "2 KEPT GAMES WAIT: sumgrid --resume";
  const LineRow kept[] = {
      {"the menu opens", at(place::score_name), at(place::main_menu),
       "main menu: BEGIN, 1 of 4; 2 kept games wait: sumgrid --resume"},
      {"bar down", at(place::main_menu), at(place::main_menu, board(), 0, 1), "main menu: OPTIN, 2 of 4"},
  };
  for (const auto& r : kept) {
    EXPECT_EQ(describe(r.before, std::nullopt, r.now, h.app), r.line) << r.what;
  }
}

TEST(ReaderLine, FoldsTheRowsOwnTextsIn) {
  testing_support::Harness h;
  run::use_seed(h.app.random, run::RunSeed{"abc", false});
  h.app.game.seeded_game = true;
  EXPECT_EQ(describe(at(place::main_menu), std::nullopt, play(), h.app),
            "new board: 2 rows, 3 columns, level 2, round 0, found 0; purse 22; SEED abc");
  h.app.random.daily = true;
  EXPECT_EQ(describe(at(place::main_menu), std::nullopt, at(place::options_menu), h.app),
            "options: LIMIT, 1 of 4; daily games keep the first settings");
}

TEST(ReaderLine, AMoveOnWideTotalsStaysOnTheRow) {
  // The widest: three-digit totals beside a wrong two-digit guess.
  auto gs = board();
  gs.row_total[0] = gs.row_open[0] = 792;
  gs.col_total[0] = gs.col_open[0] = 792;
  gs.cell_entry[0] = 99;
  auto was = gs;
  gs.selected_cell = 0;
  testing_support::Harness h;
  const auto line = describe(at(place::play, was), at(place::play, was), at(place::play, gs), h.app);
  EXPECT_EQ(line, "row 1, column 1, hidden, not 99; row 792 open of 792, column 792 open of 792");
  EXPECT_LE(line.size(), 80u);
}

// The game's own screen: rows 0 to 23, characters and attributes.
std::vector<console::Cell> game_rows(const console::Screen& s) {
  std::vector<console::Cell> cells;
  for (int r = 0; r < console::kBottomRow; ++r) cells.insert(cells.end(), s.cells[static_cast<std::size_t>(r)].begin(), s.cells[static_cast<std::size_t>(r)].end());
  return cells;
}

// Row 24 without the blanks after its text.
std::string bottom_row(const console::Screen& s) {
  std::string line = s.text(console::kBottomRow);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Records, at every wait the game makes, what the terminal would show then.
class Spy : public console::KeySource {
 public:
  struct Seen {
    int row, col;
    std::string line;  // row 24
    std::vector<console::Cell> rows;
  };
  Spy(console::KeySource& inner, const console::Screen& screen) : inner_(inner), screen_(screen) {}
  std::optional<console::Input> poll_input(int wait_ms) override {
    note();
    return inner_.poll_input(wait_ms);
  }
  console::Input read_input() override {
    note();
    return inner_.read_input();
  }
  std::vector<Seen> seen;

 private:
  void note() {
    seen.push_back({screen_.row, screen_.col, bottom_row(screen_), game_rows(screen_)});
  }
  console::KeySource& inner_;
  const console::Screen& screen_;
};

// One run of the whole game on a script, with or without the reading mode.
using GameRun = testing_support::WrappedRun<Spy, run::ReaderKeys>;

TEST(ReaderKeys, TheCursorWaitsOnTheFocusAndTheGameGetsItsOwnBack) {
  // With this clock the board is 3 2 / 5 1; F1 costs 20 and F4 11 on it.
  auto script = [](console::ScriptedKeys& k) {
    k.ext(key::down).ext(key::up).enter()  // main menu, then BEGIN
        .ext(key::right).ext(key::right)   // two cells on
        .enter().type("4").enter()         // wrong
        .enter().type("2").enter()         // right
        .ext(key::f1).ext(key::f4)         // a reveal; fresh totals the purse cannot pay
        .type("AB").enter()                // the name
        .ext(key::right).esc();            // the next table, then out
  };
  GameRun plain(false, script), reader(true, script);
  // The game drew the same screen and kept the same record, wait after wait: row 24 and the
  // cursor while it waits are the mode's own.
  ASSERT_EQ(plain.spy.seen.size(), reader.spy.seen.size());
  for (std::size_t i = 0; i < plain.spy.seen.size(); ++i) {
    EXPECT_TRUE(plain.spy.seen[i].rows == reader.spy.seen[i].rows) << "wait " << i;
    EXPECT_EQ(plain.spy.seen[i].line, "") << "wait " << i;
  }
  EXPECT_EQ(std::pair(plain.screen.row, plain.screen.col), std::pair(reader.screen.row, reader.screen.col));
  EXPECT_TRUE(std::equal(plain.app.game.gs.bytes().begin(), plain.app.game.gs.bytes().end(),
                         reader.app.game.gs.bytes().begin()));

  struct Wait {
    int row, col;
    std::string line;  // "": the line of the wait before
  };
  const Wait expected[] = {
      {0, 0, "main menu: BEGIN, 1 of 4"},
      {0, 0, ""}, {1, 0, "main menu: OPTIN, 2 of 4"},  // Down, then what it did
      {1, 0, ""}, {0, 0, "main menu: BEGIN, 1 of 4"},  // Up
      {6, 5, "new board: 2 rows, 2 columns, level 1, round 0, found 0; purse 22"},  // the first cell
      {6, 5, ""}, {6, 5, "row 1 of 2, column 1 of 2, hidden; row 5 open of 5, column 8 open of 8"},
      {6, 5, ""}, {6, 9, "row 1 of 2, column 2 of 2, hidden; row 5 open of 5, column 3 open of 3"},
      {22, 11, ""}, {22, 12, ""},  // the field: the game's own cursor
      {6, 9, "wrong, not 4; purse 18"},
      {22, 11, ""}, {22, 12, ""},
      {6, 9, "right, 2; found 1; purse 23"},
      {6, 9, ""}, {6, 9, "revealed row 2 column 2: 1; purse 3"},
      {6, 9, ""}, {22, 5, "game over; level 1, found 1"},  // the name field
      {22, 6, ""}, {22, 7, ""},
      {4, 11, "NORMAL table: 1 of 1, AB, found 1, 0:00, level 1"},  // the best entry
      {4, 11, ""}, {22, 11, "HARD table: no results"},
      {0, 0, "main menu: BEGIN, 1 of 4"},
  };
  const auto& seen = reader.spy.seen;
  ASSERT_EQ(seen.size(), std::size(expected));
  std::string line;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(std::pair(seen[i].row, seen[i].col), std::pair(expected[i].row, expected[i].col)) << "wait " << i;
    if (!expected[i].line.empty()) line = expected[i].line;
    EXPECT_EQ(seen[i].line, line) << "wait " << i;
  }
}

}  // namespace

namespace {

// Every line of the options menu, chosen, raised with + and left with Esc: the value it names
// goes up, and what the reading mode says at each of those waits carries that line's name.
TEST(ReaderKeys, EveryOptionsLineSaysItsOwnNameAndValue) {
  struct Line {
    game::Byte game::GameState::*value;
    int escapes;  // to the menu again: LOW BORDER goes on as the LIMIT editor
  };
  const Line lines[] = {{&game::GameState::limit, 1}, {&game::GameState::low_border, 2},
                        {&game::GameState::vertical, 1}, {&game::GameState::horizontal, 1}};
  ASSERT_EQ(std::size(lines), settings::kOptionLines.size()) << "a line of the menu this test does not know";
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const std::string label = sumgrid::said::words(settings::kOptionLines[i]);
    SCOPED_TRACE(label);
    struct Heard {
      std::string line;
      int value;
    };
    std::vector<Heard> heard;
    GameRun* running = nullptr;
    auto hear = [&] {
      heard.push_back({bottom_row(running->screen), running->app.game.gs.*lines[i].value});
    };
    GameRun run(true, [&](console::ScriptedKeys& k) {
      k.ext(key::down).enter();  // OPTIN
      for (std::size_t d = 0; d < i; ++d) k.ext(key::down);
      k.enter().then(hear).key('+').then(hear);
      for (int e = 0; e < lines[i].escapes; ++e) k.esc();
      k.then(hear);
    }, [&](GameRun& r) { running = &r; });
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].line.rfind(label + " " + std::to_string(heard[0].value), 0), 0u) << heard[0].line;
    EXPECT_EQ(heard[1].value, heard[0].value + 1);
    EXPECT_EQ(heard[1].line.rfind(label + " " + std::to_string(heard[1].value), 0), 0u) << heard[1].line;
    EXPECT_EQ(heard[2].line, "options: " + label + ", " + std::to_string(i + 1) + " of " + std::to_string(std::size(lines)));
  }
}

}  // namespace

namespace {

// Row 24 of a daily run with a kept game waiting, at the main menu, in the options, in play
// and on a table page, without the reading mode and with it: each screen's own text on the
// row, or the mode's line, which says the same in words.
TEST(BottomRow, EachModeShowsItsOwnTextOnEachScreen) {
  struct Row {
    bool reader;
    std::vector<std::string> shown;  // at the main menu, the options, play and the table page
  };
  const Row rows[] = {
      {false,
       {"1 KEPT GAME WAITS: sumgrid --resume", "DAILY GAMES KEEP THE FIRST SETTINGS: CHANGES HERE DO NOT APPLY TO THEM",
        "DAILY 2027-01-05", "DAILY 2027-01-05"}},
      {true,
       {"main menu: BEGIN, 1 of 4; 1 kept game waits: sumgrid --resume",
        "options: LIMIT, 1 of 4; daily games keep the first settings",
        "new board: 2 x 2, level 1, round 0, found 0; purse 22; DAILY 2027-01-05",
        "NORMAL table: 1 of 1, AB, found 0, 0:00, level 1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reader ? "reading" : "plain");
    std::vector<std::string> shown;
    GameRun* running = nullptr;
    auto look = [&] { shown.push_back(bottom_row(running->screen)); };
    GameRun run(row.reader, [&](console::ScriptedKeys& k) {
      k.then(look).ext(key::down).enter().then(look).esc();  // the main menu, the options
      k.enter().then(look).esc().type("n");                    // a board, then the end
      k.type("AB").enter().then(look).esc();                   // the name, then its table
    }, [&](GameRun& r) {
      running = &r;
      run::use_seed(r.app.random, run::RunSeed{"2027-01-05", true});
      ASSERT_TRUE(pages::keep_game(r.app, files_test::loadable_kept_game()));
    });
    EXPECT_EQ(shown, row.shown);
  }
}

}  // namespace
