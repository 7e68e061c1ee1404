// The comfort mode against the game without it: the same keys on the same screen, and what
// each does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "game/game.h"
#include "game/play.h"
#include "run/driver.h"
#include "settings/options.h"
#include "support/file_test_support.h"
#include "support/harness.h"
#include "pages/pages.h"
#include "storage/save_file.h"

namespace {

using console::Byte;
using sumgrid::Step;
namespace key = console::key;
using Harness = testing_support::Harness;

// Shared by the setups, the took_kept hook and the checks; the loop at the end empties it before
// each run, so one run's notes never reach the next.
std::string trail;  // what a run noted on its way, for the rows that follow a few keys

// The steps without a case here come out as numbers: the K rows expect "step 2" for a run that
// stops on the main menu, so those strings depend on how Step is numbered.
std::string step_name(Step s) {
  switch (s) {
    case Step::play: return "play";
    case Step::ask_continue: return "question";
    case Step::write_points: return "name";
    case Step::options: return "options";
    default: return "step " + std::to_string(static_cast<int>(s));
  }
}

// A 2 x 2 board of 1 to 5, the first cell found, on the play screen: purse `reserve`, cell
// `selected` under the cursor (255: none).
void board(Harness& h, int reserve, int selected) {
  auto& gs = h.app.game.gs;
  gs.vertical = gs.horizontal = 2;
  gs.limit = 5;
  // The rows that use this start the run at Step::play, without the way there through the menus,
  // so the screen has to be laid out here.
  h.con.clear_screen();
  game::setup_level(h.app);
  // Written after setup_level, so the board is the same four numbers whatever that call put in the
  // cells.
  const Byte values[] = {3, 5, 2, 4};
  for (int i = 0; i < 4; ++i) gs.cell_value[static_cast<std::size_t>(i)] = values[i];
  gs.cell_entry[0] = 3;
  // Cells count from 0 and the first move goes from no cell to cell 0, so selecting cell 1 takes
  // two moves. kNoCell has to be kept out of the loop, where its 255 would mean 256 moves.
  if (selected != game::kNoCell) {
    for (int i = 0; i <= selected; ++i) game::cursor_right(h.app);
  }
  game::refresh_totals(h.app);
  // Set last, so nothing the setup or the cursor moves do to the purse counts; the panel is drawn
  // after it to show this number.
  gs.reserve = static_cast<Byte>(reserve);
  game::draw_status_panel(h.app);
}

// Two saved games beside the board: ab.sav with 50 in the purse, cd.sav with 60.
void two_saves(Harness& h) {
  for (auto [name, purse] : {std::pair{"ab.sav", 50}, std::pair{"cd.sav", 60}}) {
    // A copy: the purse of each save changes while the game being played keeps its own. The rest
    // of the save is the board as it stands, so board() has to run first.
    auto gs = h.app.game.gs;
    gs.reserve = static_cast<Byte>(purse);
    const auto bytes = gs.bytes();
    testing_support::write_bytes(h.dir.path() / name, {bytes.begin(), bytes.end()});
  }
}

// A kept game waiting in the data folder, and a run that can take one from the list; `trail`
// notes each game taken.
void kept_waits(Harness& h) {
  // A failed ASSERT_TRUE leaves only this helper, which must return void for it; the row's run
  // still follows.
  ASSERT_TRUE(pages::keep_game(h.app, files_test::loadable_kept_game()));
  h.app.files.took_kept = [](const std::filesystem::path&, const std::filesystem::path&) { trail += "taken "; };
}

// The note in `trail` ends in a blank so that it joins the count, as in "play, taken 0 waiting, ".
// The first 11 columns of the top row tell the list ("KEPT GAMES ") from the menu ("BEGIN").
std::string kept_state(Harness& h, Step s) {
  return step_name(s) + ", " + trail + std::to_string(storage::waiting_kept_games(h.dir.path())) + " waiting, " +
         h.text(0, 0, 11);
}

struct Pair {
  const char* what;
  std::function<void(Harness&)> setup;  // the screen the keys start on, and the keys
  Step from;
  // What the keys led to, as a line: the step the run stopped at and what it shows.
  std::function<std::string(Harness&, Step)> seen;
  // Compared whole, padding blanks included, so each string must be exactly as wide as the columns
  // its `seen` reads.
  std::string original, comfort;
};

// The widths 46 and 42 are those of blank46 and limit_row below: "LIMIT" and 37 blanks make 42.
std::string purse_and_rows(Harness& h, Step s) {
  return step_name(s) + ", purse " + std::to_string(h.app.game.gs.reserve) + " | " + h.text(21, 0, 46) + " | " +
         h.text(22, 0, 42);
}

TEST(Comfort, EachConvenienceAgainstTheSameKeysWithoutIt) {
  const std::string blank46(46, ' ');
  const std::string ime = "\x88\x8C\x85=";  // ИМЕ= in the code page
  const std::string limit_row = "LIMIT" + std::string(37, ' ');
  const Pair pairs[] = {
      {"F1 that the purse cannot pay, then another key",
       [](Harness& h) {
         // F1 costs 20, so 18 falls short. The 22 expected at the name prompt is not worked out
         // from this purse: the F4 row starts with 10 and expects 22 as well.
         board(h, 18, 1);
         h.keys.ext(key::f1).type("x");
       },
       // Without the mode the x is the first letter of the name.
       Step::play, purse_and_rows, "name, purse 22 | WRITE POINTS" + std::string(34, ' ') + " | " + ime + " x" +
                                       std::string(36, ' '),
       "play, purse 18 | " + blank46 + " | " + limit_row},
      {"F1 that the purse cannot pay, twice",
       [](Harness& h) {
         board(h, 18, 1);
         h.keys.ext(key::f1).ext(key::f1);
       },
       Step::play, [](Harness& h, Step s) { return step_name(s) + ", purse " + std::to_string(h.app.game.gs.reserve); },
       "name, purse 22", "name, purse 22"},
      {"F1 that the purse cannot pay: the question",
       [](Harness& h) {
         board(h, 18, 1);
         h.keys.ext(key::f1);
       },
       Step::play, [](Harness& h, Step) { return h.text(21, 0, 46) + "|" + h.text(22, 0, 42); },
       "WRITE POINTS" + std::string(34, ' ') + "|" + ime + std::string(38, ' '),
       "F1 COSTS 20, YOU HAVE 18: THAT ENDS THE GAME. |F1 AGAIN TO END IT, ANY OTHER KEY TO GO ON"},
      {"F4 that the purse cannot pay, then another key",
       [](Harness& h) {
         board(h, 10, 1);
         h.keys.ext(key::f4).ext(key::left);
       },
       Step::play, [](Harness& h, Step s) { return step_name(s) + ", purse " + std::to_string(h.app.game.gs.reserve); },
       "name, purse 22", "play, purse 10"},
      {"a guess with 3 in the purse: asked before the number is typed",
       [](Harness& h) {
         // A wrong guess costs 4, as the next row shows with 22 going to 18, so 3 cannot pay for
         // one.
         board(h, 3, 1);
         h.keys.enter();
       },
       Step::play, [](Harness& h, Step) { return h.text(21, 0, 14) + "|" + h.text(22, 0, 11); },
       std::string(14, ' ') + "|NEW NUMBER=", "A WRONG GUESS |ENTER AGAIN"},
      {"Enter, 3, Backspace, Enter",
       [](Harness& h) {
         board(h, 22, 1);
         h.keys.enter().type("3").key(key::backspace).enter();
       },
       Step::play, [](Harness& h, Step) {
         // The purse tells a guess that was charged from an entry that was refused: 22 less 4 is
         // 18 in the original, while in the mode the field is empty again at Enter and the purse
         // stays at 22.
         return std::to_string(h.app.game.gs.reserve) + " " + h.text(22, 0, 26);
       },
       "18 LIMIT                     ", "22 NUMBER MUST BE IN BORDERS:"},
      {"a name typed over old text (F2 on the play screen)",
       [](Harness& h) {
         // The level text starts at column 46: the prompt's 4 characters, " ab" and 39 blanks come
         // before it. In the mode the prompt clears it, which leaves 53 blanks up to column 60.
         board(h, 22, 1);
         h.keys.ext(key::f2).type("ab");
       },
       Step::play, [](Harness& h, Step) { return h.text(22, 0, 60); },
       ime + " ab" + std::string(39, ' ') + "LEVEL 01" + std::string(6, ' '), ime + " ab" + std::string(53, ' ')},
      {"the cursor onto a found cell",
       [](Harness& h) {
         // Starts with no cell selected, so one Right lands on cell 0, the found one. The
         // attributes are compared as decimal text: 79 without the mode, 81 with it.
         board(h, 22, game::kNoCell);
         h.keys.ext(key::right);
       },
       Step::play, [](Harness& h, Step) { return std::to_string(h.attr(6, 5)); },
       std::to_string(0x4F), std::to_string(0xA0 - 0x4F)},
      {"Down, then End, then Up, then Home: the selected cell after each",
       [](Harness& h) {
         const auto note = [&h] { trail += std::to_string(h.app.game.gs.selected_cell); };
         board(h, 22, 1);
         // Cells 0 and 1 are the top row, 2 and 3 the bottom one. From cell 1, Down gives 3, End
         // stays on 3, Up gives 1 and Home gives 0. The last is not noted here because the check
         // adds it after the run.
         h.keys.ext(key::down).then(note).ext(key::end).then(note).ext(key::up).then(note).ext(key::home);
       },
       Step::play, [](Harness& h, Step) { return trail + std::to_string(h.app.game.gs.selected_cell); },
       "1111", "3310"},
      {"Esc: the continue question",
       [](Harness& h) {
         board(h, 18, 1);
         h.keys.esc();
       },
       Step::play, [](Harness& h, Step) { return h.text(22, 20, 55); },
       "CONTINIUE    (y/n) ?      LEVEL 01" + std::string(21, ' '), "CONTINIUE    (y/n) ? y: A NEW BOARD FOR 20, YOU HAVE 18"},
      {"y with 18 in the purse, then another key",
       [](Harness& h) {
         // The new board costs 20. Without the mode the y ends the game; in it the x after the y
         // leaves the run at the question with the purse untouched.
         board(h, 18, 1);
         h.keys.esc().type("yx");
       },
       Step::play, [](Harness& h, Step s) { return step_name(s) + ", purse " + std::to_string(h.app.game.gs.reserve); },
       "name, purse 22", "question, purse 18"},
      {"F3 beside two saved games",
       [](Harness& h) {
         board(h, 22, 1);
         two_saves(h);
         h.keys.ext(key::f3);
       },
       Step::play, [](Harness& h, Step) { return h.text(0, 0, 11) + "|" + h.text(4, 1, 3) + "|" + h.text(5, 1, 3); },
       "           |   |   ", "SAVED GAMES|ab |cd "},
      {"F3, Down, Enter beside two saved games",
       [](Harness& h) {
         board(h, 22, 1);
         two_saves(h);
         // Down matters: the 60 is the purse of cd.sav, the second in the list, where the first
         // would give 50.
         h.keys.ext(key::f3).ext(key::down).enter();
       },
       Step::play, [](Harness& h, Step) { return std::to_string(h.app.game.gs.reserve); }, "22", "60"},
      // Without the mode the Esc gives up the load; in it, the Esc leaves the list for the prompt.
      {"F3 and Esc beside saved games",
       [](Harness& h) {
         board(h, 22, 1);
         two_saves(h);
         h.keys.ext(key::f3).esc();
       },
       Step::play, [](Harness& h, Step) { return h.text(21, 0, 11); },
       std::string(11, ' '), "\x87\x80\x90\x85\x84\x88 \x88\x83\x90\x80"},
      {"the main menu's line on a kept game",
       [](Harness& h) { kept_waits(h); }, Step::menu, [](Harness& h, Step) { return h.text(24, 0, 49); },
       "1 KEPT GAME WAITS: sumgrid --resume" + std::string(14, ' '),
       "1 KEPT GAME WAITS (K LISTS IT): sumgrid --resume "},
      {"K on the main menu with a kept game waiting",
       [](Harness& h) {
         kept_waits(h);
         h.keys.type("k");
       },
       Step::menu, kept_state, "step 2, 1 waiting, BEGIN      ", "step 2, 1 waiting, KEPT GAMES "},
      {"K, then Enter",
       [](Harness& h) {
         kept_waits(h);
         h.keys.type("k").enter();
       },
       // Without the mode the Enter begins a new game.
       Step::menu, kept_state, "play, 1 waiting, " + std::string(11, ' '), "play, taken 0 waiting, " + std::string(11, ' ')},
      {"K, then D twice",
       [](Harness& h) {
         kept_waits(h);
         // `trail` stays empty in the expected line, so the kept game went from the folder without
         // being taken, and the emptied list gave way to the menu.
         h.keys.type("kdd");
       },
       Step::menu, kept_state, "step 2, 1 waiting, BEGIN      ", "step 2, 0 waiting, BEGIN      "},
      {"LOW BORDER + with LIMIT 5 on 2 x 2",
       [](Harness& h) {
         // The border stays at 01 in both runs; the mode only adds the reason beside it.
         h.app.game.gs.limit = 5;
         h.keys.ext(key::down).enter().type("++");
       },
       Step::options, [](Harness& h, Step) { return h.text(21, 55, 2) + " " + h.text(21, 60, 17); },
       "01" + std::string(18, ' '), "01 RAISE LIMIT FIRST"},
      {"VERTICAL - at 2",
       [](Harness& h) { h.keys.ext(key::down).ext(key::down).enter().type("-"); },
       Step::options, [](Harness& h, Step) { return h.text(22, 55, 2) + " " + h.text(22, 60, 14); },
       "02" + std::string(15, ' '), "02 2 IS THE LEAST"},
  };
  for (const auto& p : pairs) {
    for (bool comfort : {false, true}) {
      SCOPED_TRACE(std::string(p.what) + (comfort ? ", in the comfort mode" : ", in the original"));
      // Built anew for each run, so saves, kept games and queued keys do not carry over.
      Harness h;
      trail.clear();
      // Set before the setup, which already draws through the game's own code.
      h.app.comfort = comfort;
      h.con.record_startup_facts();
      // Only queues the keys; they are read in drive(), when the files the setup wrote are already
      // in place.
      p.setup(h);
      const Step stopped = h.drive(p.from);
      // EXPECT rather than ASSERT, so one row that differs does not hide the rows after it; the
      // trace above names the row and the mode.
      EXPECT_EQ(p.seen(h, stopped), comfort ? p.comfort : p.original);
    }
  }
}

}  // namespace
