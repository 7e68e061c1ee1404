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
  gs.limit = 9;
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
const sumgrid::TextView* const guess = &game::guess_view();
const sumgrid::TextView* const save_name = &pages::save_name_view();
}  // namespace place

// The record with `typed` in the number field, or in the name field.
game::GameState with_guess(std::string_view typed, game::GameState gs = board()) {
  std::copy(typed.begin(), typed.end(), gs.entry_text.begin());
  return gs;
}
game::GameState with_name(std::string_view typed, game::GameState gs = board()) {
  std::copy(typed.begin(), typed.end(), gs.score_name().begin());
  return gs;
}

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
  std::optional<Moment> last_play = std::nullopt;  // the loop's last wait, when not `before`
};

game::GameState board_with_selected(int cell) {
  auto gs = board();
  gs.selected_cell = static_cast<game::Byte>(cell);
  return gs;
}

TEST(ReaderLine, SaysWhatTheKeyChanged) {
  auto with_selected = [](int cell) { return [cell](game::GameState& gs) { gs.selected_cell = static_cast<game::Byte>(cell); }; };
  const Moment before_last_find = play([](game::GameState& g) { g.selected_cell = 1; g.found_count = 5; });
  const Moment finished = play([](game::GameState& g) { g.cell_value[0] = 8; g.found_count = 6; g.round = 1; g.reserve = 40; });
  const std::vector<game::Byte> ivan = {1, 0x88, 0xB2, 0xA0, 0xAD, '$', 0, 0, 0, 0, 0, 18, 0, 0, 1, 0};
  const std::vector<game::Byte> long_game = {12, 'A', 'N', 'N', '$', 0, 0, 0, 0, 1, 5, 7, 0, 0, 3, 0};
  const LineRow rows[] = {
      // Menus: the line under the bar by its own words, said when the bar moves or the menu opens.
      {"the first wait", std::nullopt, at(place::main_menu), "main menu: BEGIN, 1 of 4"},
      {"bar down", at(place::main_menu), at(place::main_menu, board(), 0, 2), "main menu: LOAD GAME, 3 of 4"},
      // A bar stopped at either end says so; a key of no meaning between them moved nothing.
      {"bar stopped at the end", at(place::main_menu, board(), 0, 3), at(place::main_menu, board(), 0, 3),
       "last line, main menu: BEST RESUL, 4 of 4"},
      {"bar stopped at the top", at(place::options_menu), at(place::options_menu),
       "first line, options: LIMIT, 1 of 4"},
      {"a key of no meaning mid-menu", at(place::main_menu, board(), 0, 1), at(place::main_menu, board(), 0, 1), ""},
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
      {"LIMIT under LOW BORDER and the cells", at(place::option_editor, board(), 1),
       at(place::option_editor, [] { auto g = board(); g.limit = 0; g.low_border = 3; g.number_spread = 253; g.difficulty = 3; return g; }()),
       "next board numbers 3 to 9, SUPER HARD; shown LIMIT 0, spread 253"},
      {"+ at the bound", at(place::option_editor, board(), 2), at(place::option_editor, board(), 2), ""},
      {"VERTICAL", at(place::options_menu, board(), 0, 2), at(place::option_editor, board(), 2), "VERTICAL 2"},
      // Play: a new board, then what each command did.
      {"a board begins", at(place::main_menu), play(),
       "new board 2 x 3, numbers 1 to 9; level 2, found 0; purse 22"},
      {"first Right", play(), play(with_selected(0)),
       "row 1 of 2, column 1 of 3, hidden; row 12 open of 12, column 13 open of 13"},
      {"onto a found cell", play(with_selected(3)), play([](game::GameState& g) { g.selected_cell = 4; g.cell_entry[4] = 2; }),
       "row 2 of 2, column 2 of 3, found 2; row 16 open of 16, column 9 open of 9"},
      {"onto a revealed cell", play(with_selected(1)),
       play([](game::GameState& g) { g.selected_cell = 2; g.cell_entry[2] = 1; g.cell_mark[2] = '*'; }),
       "row 1 of 2, column 3 of 3, revealed 1; row 12 open of 12, column 6 open of 6"},
      {"onto a wrong guess", play(with_selected(0)), play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 3; }),
       "row 1 of 2, column 2 of 3, hidden, not 3; row 12 open of 12, column 9 open of 9"},
      // A key that went nowhere says where the cursor stays.
      {"Left on the first cell", play(with_selected(0)), play(with_selected(0)), "first cell, row 1 column 1"},
      {"Right on the last cell", play(with_selected(5)), play(with_selected(5)), "last cell, row 2 column 3"},
      {"a key of no meaning mid-board", play(with_selected(2)), play(with_selected(2)), ""},
      {"a key before any cell is selected", play(), play(), "no cell selected; Right selects"},
      {"a right guess", play(with_selected(1)),
       play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 7; g.found_count = 1; g.reserve = 27; }),
       "right, 7; found 1; purse 27; 5 left"},
      // A board that shows the list of hidden numbers: the line says them, from the smallest.
      {"a right guess, the list shown", play([](game::GameState& g) { g.selected_cell = 1; g.number_spread = 5; }),
       play([](game::GameState& g) { g.selected_cell = 1; g.number_spread = 5; g.cell_entry[1] = 7; g.found_count = 1; g.reserve = 27; }),
       "right, 7; found 1; purse 27; 5 left: 1, 2, 4, 5, 9"},
      {"a wrong guess", play(with_selected(1)),
       play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 4; g.reserve = 18; }),
       "wrong, not 4; purse 18"},
      // A guess the game drops, and why, from the state: nothing was charged.
      {"the same guess again", at(place::guess, with_guess("3")), play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 3; }),
       "already tried 3, nothing charged", play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 3; })},
      {"a guess on a found cell", at(place::guess, with_guess("7")), play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 7; }),
       "already found, nothing charged", play([](game::GameState& g) { g.selected_cell = 1; g.cell_entry[1] = 7; })},
      {"a guess with no cell selected", at(place::guess, with_guess("3")), play(), "no cell selected, nothing charged; Right selects",
       play()},
      {"F1", play(with_selected(0)),
       play([](game::GameState& g) { g.selected_cell = 0; g.reveal_count = 1; g.cell_entry[5] = 5; g.cell_mark[5] = '*'; g.reserve = 2; }),
       "revealed row 2 column 3: 5; purse 2; 5 left"},
      {"F4", play([](game::GameState& g) { g.cell_entry[0] = 4; g.found_count = 1; }),
       play([](game::GameState& g) { g.cell_entry[0] = 4; g.found_count = 1; g.row_open[0] = 8; g.col_open[0] = 9; g.reserve = 11; }),
       "open totals bought; purse 11; rows 8, 16; columns 9, 9, 6"},
      {"F4 with the totals as they were", play(), play([](game::GameState& g) { g.reserve = 11; }),
       "open totals bought; purse 11; rows 12, 16; columns 13, 9, 6"},
      {"a fresh board after y", play([](game::GameState& g) { g.selected_cell = 2; g.reserve = 40; }),
       play([](game::GameState& g) { g.cell_value[0] = 8; g.reserve = 20; }),
       "new board 2 x 3, numbers 1 to 9; level 2, found 0; purse 20"},
      {"the guess that finishes a board", at(place::guess, with_guess("7")), finished,
       "right, 7; board finished; round 1, level 2, found 6; purse 40", before_last_find},
      // The same state, reached another way, says the same: no guess of the game before.
      {"a load", at(place::other), finished, "new board 2 x 3, numbers 1 to 9; level 2, found 6; purse 40",
       before_last_find},
      {"the board after the question", at(place::question, board(), 1), finished,
       "new board 2 x 3, numbers 1 to 9; level 2, found 6; purse 40", before_last_find},
      {"a new game of a seeded run", at(place::main_menu), finished,
       "new board 2 x 3, numbers 1 to 9; level 2, found 6; purse 40", before_last_find},
      // The questions, the end of a game and the tables.
      {"Esc in play", play(), at(place::question), "solution shown; y: a new board for 20, n: the end; purse 22"},
      {"a key the question ignores", at(place::question), at(place::question), ""},
      {"third board", at(place::guess, with_guess("1")),
       at(place::question, [] { auto g = board(); g.found_count = 1; return g; }(), 1),
       "right, 1; board finished, next level: v adds a row, h adds a column", play(with_selected(2))},
      {"game over", play(), at(place::score_name, [] { auto g = board(); g.found_count = 3; g.level = 1; return g; }()),
       "game over; level 1, found 3; name for the NORMAL table, up to 6, Enter"},
      // The tables: the keys that go on said as the viewer opens, not at each page.
      {"a table", at(place::score_name), scores(ivan, 3),
       "NORMAL table: 1 of 3, \x88\xB2\xA0\xAD, found 1, 0:18, level 1; Left, Right: tables; Esc: out"},
      {"an hour and more", at(place::main_menu), scores(long_game, 1, 2),
       "VERY HARD table: 1 of 1, ANN, found 12, 1:05:07, level 3; Left, Right: tables; Esc: out"},
      {"paged to an empty table", scores(ivan, 3), scores({}, 0, 3), "SUPER HARD table: no results"},
      {"no table at all", at(place::main_menu), scores({}, -1, 1), "HARD table: no results; Left, Right: tables; Esc: out"},
      {"Left on the first table", scores(ivan, 3), scores(ivan, 3), ""},
      // Fields: what they want as they open, then each character as it is typed.
      {"the number field", play(with_selected(1)), at(place::guess, board_with_selected(1)),
       "guess for row 1 column 2, numbers 1 to 9: type it, then Enter"},
      {"no cell selected yet", play(), at(place::guess), "guess for no cell selected, numbers 1 to 9: type it, then Enter"},
      {"a digit typed", at(place::guess), at(place::guess, with_guess("4")), "guess 4"},
      {"a second digit", at(place::guess, with_guess("1")), at(place::guess, with_guess("12")), "guess 12"},
      {"Backspace", at(place::guess, with_guess("1")), at(place::guess), "guess erased"},
      {"a key the field drops", at(place::guess, with_guess("1")), at(place::guess, with_guess("1")), ""},
      {"out of range", at(place::guess, with_guess("12")), at(place::guess, with_guess("12"), 1),
       "out of range: numbers 1 to 9 only; press a key"},
      {"a letter of the name", at(place::score_name), at(place::score_name, with_name("a")), "name a"},
      {"the name's second", at(place::score_name, with_name("a")), at(place::score_name, with_name("ab")), "name ab"},
      {"F2", play(), at(place::save_name), "save the game: a name of up to 3 letters, Enter; Esc: no save"},
      {"F3", play(), at(place::save_name, board(), 1), "load a game: its name, up to 3 letters, Enter; Esc: back"},
      {"a letter of the save's name", at(place::save_name), at(place::save_name, [] {
         auto g = board();
         g.save_name[0] = 'x', g.save_name[1] = 0;
         return g;
       }()),
       "name x"},
      {"a prompt of no view", at(place::score_name), at(place::other), ""},
  };
  testing_support::Harness h;
  for (const auto& r : rows) {
    const auto& last_play =
        r.last_play ? r.last_play : r.before && r.before->at.view == place::play ? r.before : std::nullopt;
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
            "new board 2 x 3, numbers 1 to 9; level 2, found 0; purse 22; SEED abc");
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
      {6, 5, "new board 2 x 2, numbers 1 to 5; level 1, found 0; purse 22"},  // the first cell
      {6, 5, ""}, {6, 5, "row 1 of 2, column 1 of 2, hidden; row 5 open of 5, column 8 open of 8"},
      {6, 5, ""}, {6, 9, "row 1 of 2, column 2 of 2, hidden; row 5 open of 5, column 3 open of 3"},
      // The field: the game's own cursor, what it wants, then each character typed.
      {22, 11, "guess for row 1 column 2, numbers 1 to 5: type it, then Enter"}, {22, 12, "guess 4"},
      {6, 9, "wrong, not 4; purse 18"},
      {22, 11, "guess for row 1 column 2, numbers 1 to 5: type it, then Enter"}, {22, 12, "guess 2"},
      {6, 9, "right, 2; found 1; purse 23; 3 left"},
      {6, 9, ""}, {6, 9, "revealed row 2 column 2: 1; purse 3; 2 left"},
      {6, 9, ""}, {22, 5, "game over; level 1, found 1; name for the NORMAL table, up to 6, Enter"},  // the name field
      {22, 6, "name A"}, {22, 7, "name AB"},
      {4, 11, "NORMAL table: 1 of 1, AB, found 1, 0:00, level 1; Left, Right: tables; Esc: out"},  // the best entry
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

// --bell: one bell after a right guess, two after a wrong one, none for anything else;
// --speak: every new line handed on once, in order.
TEST(ReaderKeys, RingsAfterEachGuessAndHandsOnEachNewLine) {
  // With this clock the board is 3 2 / 5 1.
  auto script = [](console::ScriptedKeys& k) {
    k.enter().ext(key::right)                // BEGIN, the first cell
        .enter().type("4").enter()           // wrong
        .enter().type("4").enter()           // the same again: dropped, no bell
        .enter().type("3").enter()           // right
        .ext(key::f8)                        // a review key: what is left
        .ext(key::right).ext(key::f1).esc()  // a move, a reveal, the solution
        .ext(key::f7);                       // the solution read
  };
  std::vector<std::string> said;
  std::vector<unsigned> bells;
  GameRun run(true, script, [&](GameRun& g) {
    g.wrapped.ring_on_guesses(true);
    g.wrapped.on_line([&](const std::string& line) { said.push_back(line); });
  });
  EXPECT_EQ(run.screen.bells, 3u);
  const std::string field = "guess for row 1 column 1, numbers 1 to 5: type it, then Enter";
  const std::vector<std::string> lines = {
      "main menu: BEGIN, 1 of 4",
      "new board 2 x 2, numbers 1 to 5; level 1, found 0; purse 22",
      "row 1 of 2, column 1 of 2, hidden; row 5 open of 5, column 8 open of 8",
      field, "guess 4",
      "wrong, not 4; purse 18",
      field, "guess 4", "already tried 4, nothing charged",  // the same guess again: dropped
      field, "guess 3",
      "right, 3; found 1; purse 23; 3 left",
      "3 left; open rows 5, 6; columns 8, 3",
      "row 1 of 2, column 2 of 2, hidden; row 5 open of 5, column 3 open of 3",
      "revealed row 2 column 2: 1; purse 3; 2 left",
      "solution shown; y: a new board for 20, n: the end; purse 3",
      "solution: row 1: 3 2; row 2: 5 1",
  };
  EXPECT_EQ(said, lines);
  GameRun quiet(true, script);
  EXPECT_EQ(quiet.screen.bells, 0u);
}

// The review keys say what the screen shows by place, and change nothing: F6 the status, F7
// the selected cell's row and column, F8 what is left, F9 the keys and prices.
TEST(ReaderLine, ReviewKeysSayTheStateAgain) {
  auto gs = board();
  gs.selected_cell = 4;
  gs.cell_entry[0] = 4;  // found
  gs.found_count = 1;
  gs.number_spread = 5;
  gs.round = 1;
  gs.reveal_cost = 20;
  gs.hint_cost = 11;
  struct Review {
    const sumgrid::TextView* view;
    console::Byte key;
    std::string line;
  };
  const Review rows[] = {
      {place::play, key::f6, "purse 22; level 2, round 1, found 1; numbers 1 to 9; NORMAL"},
      {place::play, key::f7, "row 2: ? ? ?, open 16; column 2: ? ?, open 9"},
      {place::play, key::f8, "5 left: 1, 2, 5, 7, 9; open rows 12, 16; columns 13, 9, 6"},
      {place::play, key::f9,
       "Enter guess 4, right +9; F1 reveal 20; F4 totals 11; F2 save; F3 load; Esc: end"},
      {place::question, key::f7, "solution: row 1: 4 7 1; row 2: 9 2 5"},
      {place::question, key::f6, "purse 22; level 2, round 1, found 1; numbers 1 to 9; NORMAL"},
      {place::scores, key::f6, ""},  // a page reads the key after an extended one: no review there
      {place::play, key::f5, ""},
  };
  testing_support::Harness h;
  for (const auto& r : rows)
    EXPECT_EQ(r.view->review_line(r.key, at(r.view, gs), h.app), r.line) << int(r.key);
  gs.selected_cell = 0;
  EXPECT_EQ(place::play->review_line(key::f7, at(place::play, gs), h.app), "row 1: 4 ? ?, open 12; column 1: 4 ?, open 13");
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
        "new board 2 x 2, numbers 1 to 5; level 1, found 0; purse 22; DAILY 2027-01-05",
        "NORMAL table: 1 of 1, AB, found 0, 0:00, level 1; Left, Right: tables; Esc: out"}},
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

namespace {

// What the options' editors say is what the board then dealt uses, and a seeded board's cells
// are said as cells up to the last one: the lines follow the state, not the row's last text.
TEST(ReaderKeys, LinesSayTheBoardThatFollows) {
  struct Case {
    const char* what;
    std::function<void(console::ScriptedKeys&, const std::function<void()>&)> script;
    std::optional<run::RunSeed> seed;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      // Before any game LIMIT is 0: LOW BORDER raised to 3 and left shows a wrapped spread.
      {"LOW BORDER raised before any game",
       [](console::ScriptedKeys& k, const std::function<void()>& look) {
         k.ext(key::down).enter().ext(key::down).enter().key('+').key('+').then(look);
         k.esc().then(look).esc().esc().enter().then(look).ext(key::f6).then(look);
       },
       std::nullopt,
       {"LOW BORDER 3", "next board numbers 3 to 7, SUPER HARD; shown LIMIT 0, spread 253",
        "new board 2 x 2, numbers 3 to 7; level 1, found 0; purse 22",
        "purse 22; level 1, round 0, found 0; numbers 3 to 7; SUPER HARD"}},
      // The board of "zebra" is 1 4 / 2 3.
      {"a seeded board, cell by cell",
       [](console::ScriptedKeys& k, const std::function<void()>& look) {
         k.enter().then(look);
         for (int c = 0; c < 4; ++c) k.ext(key::right);
         k.then(look).ext(key::right).then(look).enter().type("3").enter().then(look).ext(key::right).then(look);
       },
       run::RunSeed{"zebra", false},
       {"new board 2 x 2, numbers 1 to 5; level 1, found 0; purse 22; SEED zebra",
        "row 2 of 2, column 2 of 2, hidden; row 5 open of 5, column 7 open of 7", "last cell, row 2 column 2",
        "right, 3; found 1; purse 27; 3 left", "last cell, row 2 column 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> heard;
    GameRun* running = nullptr;
    auto look = [&] { heard.push_back(bottom_row(running->screen)); };
    GameRun run(true, [&](console::ScriptedKeys& k) { c.script(k, look); }, [&](GameRun& r) {
      running = &r;
      if (c.seed) run::use_seed(r.app.random, *c.seed);
    });
    EXPECT_EQ(heard, c.heard);
  }
}

}  // namespace
