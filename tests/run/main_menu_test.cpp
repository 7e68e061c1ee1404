#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/pages.h"
#include "storage/save_file.h"
#include "run/main_menu.h"
#include "support/file_test_support.h"
#include "support/harness.h"

namespace {

using sumgrid::Step;
namespace key = console::key;

// Runs the menu's own steps and stops at the first step that leaves the menu.
struct MenuTest : ::testing::Test {
  testing_support::Harness h;

  Step run_menu(Step s = Step::start) {
    try {
      while (s == Step::start || s == Step::menu_start || s == Step::menu) {
        if (s == Step::start) s = run::startup(h.app);
        else if (s == Step::menu_start) s = run::menu_start(h.app);
        else s = run::main_menu(h.app);
      }
    } catch (const console::ScriptedKeys::ScriptEnd&) {
    }
    return s;
  }

  void expect_menu_with_bar_on(int line) {
    const char* texts[] = {"BEGIN ", "OPTIN", "LOAD  GAME ", "BEST RESUL"};
    for (int i = 0; i < 4; ++i) {
      std::string text = texts[i];
      EXPECT_EQ(h.text(i, 0, static_cast<int>(text.size()) + 1), text + " ") << i;
      for (int c = 0; c < static_cast<int>(text.size()); ++c)
        ASSERT_EQ(h.attr(i, c), i == line ? 0x70 : 0x07) << "line " << i << " col " << c;
      EXPECT_EQ(h.attr(i, static_cast<int>(text.size())), 0x07);
    }
    EXPECT_EQ(h.screen.row, 4);
    EXPECT_EQ(h.screen.col, 0);
  }
};

TEST_F(MenuTest, StartsWithTheBarOnBegin) {
  run_menu();
  expect_menu_with_bar_on(0);
}

TEST_F(MenuTest, BarMovesAndStopsAtBothEnds) {
  struct Row {
    std::vector<console::Byte> scans;
    int line;
  };
  const Row rows[] = {
      {{key::up}, 0},
      {{key::down}, 1},
      {{key::down, key::down, key::down}, 3},
      {{key::down, key::down, key::down, key::down, key::down}, 3},
      {{key::down, key::down, key::up}, 1},
      {{key::down, key::f1, key::left}, 1},  // other extended keys change nothing
  };
  for (const auto& row : rows) {
    testing_support::Harness fresh;
    std::swap(h.app.game.gs, fresh.app.game.gs);
    h.app.menu.choice = 0;
    for (auto scan : row.scans) h.keys.ext(scan);
    run_menu(Step::menu_start);
    SCOPED_TRACE(row.line);
    expect_menu_with_bar_on(row.line);
  }
}

TEST_F(MenuTest, ALetterRedrawsTheMenuUnchanged) {
  h.keys.ext(key::down).type("x");
  run_menu();
  expect_menu_with_bar_on(1);
}

TEST_F(MenuTest, EnterStartsTheHighlightedEntry) {
  const Step starts[] = {Step::new_game, Step::options, Step::load_from_menu, Step::best_results};
  for (int line = 0; line < 4; ++line) {
    h.app.menu.choice = 0;
    for (int i = 0; i < line; ++i) h.keys.ext(key::down);
    h.keys.enter();
    EXPECT_EQ(run_menu(Step::menu_start), starts[line]);
    EXPECT_EQ(h.screen.row, 4);  // operations start with the cursor on row 4, column 0
    EXPECT_EQ(h.screen.col, 0);
  }
}

TEST_F(MenuTest, ComingBackRedrawsWithoutClearingAndKeepsTheBar) {
  h.keys.ext(key::down).ext(key::down).ext(key::down).enter();
  ASSERT_EQ(run_menu(), Step::best_results);
  h.con.set_cursor(10, 10);
  h.con.write_text("left behind");
  run_menu(Step::menu);
  expect_menu_with_bar_on(3);
  EXPECT_EQ(h.text(10, 10, 11), "left behind");
}

TEST_F(MenuTest, AClickPutsTheBarOnALineAndAClickOnTheBarStartsIt) {
  using console::Mouse;
  struct Row {
    const char* what;
    std::vector<Mouse> events;
    int bar;
    Step want;  // Step::menu: still waiting in the menu
  };
  const Row rows[] = {
      {"first column of a line", {{Mouse::Kind::click, 2, 0}}, 2, Step::menu},
      {"last column of a line", {{Mouse::Kind::click, 2, 10}}, 2, Step::menu},
      {"past the end of a line", {{Mouse::Kind::click, 2, 11}}, 0, Step::menu},
      {"under the menu", {{Mouse::Kind::click, 4, 0}}, 0, Step::menu},
      {"the wheel over a line", {{Mouse::Kind::wheel_down, 1, 0}}, 0, Step::menu},
      {"the line under the bar", {{Mouse::Kind::click, 0, 5}}, 0, Step::new_game},
      {"a line, then again", {{Mouse::Kind::click, 3, 0}, {Mouse::Kind::click, 3, 9}}, 3,
       Step::best_results},
      {"a line, then another", {{Mouse::Kind::click, 3, 0}, {Mouse::Kind::click, 1, 4}}, 1,
       Step::menu},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing_support::Harness fresh;
    std::swap(h.app.game.gs, fresh.app.game.gs);
    h.keys.waits.clear();
    for (const auto& m : row.events) h.keys.mouse(m);
    EXPECT_EQ(run_menu(), row.want);
    expect_menu_with_bar_on(row.bar);
    EXPECT_TRUE(h.keys.waits.empty());  // the menu sleeps in its read, never polls
  }
}

TEST_F(MenuTest, EscBlanksTheMenuAndRestoresTheVideoMode) {
  h.keys.ext(key::down).esc();
  EXPECT_EQ(run_menu(), Step::quit);
  EXPECT_EQ(h.screen.mode, h.con.facts.saved_video_mode);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(h.text(r, 0, 80), std::string(80, ' '));
}

// The row the menu leaves empty says when kept games wait and how to go on with them; with
// none it stays as the menu always had it, and it empties again once they are gone. In a
// folder that holds nothing yet, it says how to open the help.
TEST_F(MenuTest, TheLastRowSaysWhenKeptGamesWait) {
  struct Row {
    int kept;
    std::string command;
    std::string shown;
    bool played_before = true;  // the folder holds a file of an earlier game
  };
  const Row rows[] = {
      {0, "sumgrid --resume", "NEW HERE? F5 ON ANY SCREEN SHOWS ITS KEYS AND WORDS (ALSO ALT-5, CTRL-F 5)", false},
      {0, "sumgrid --resume", ""},
      {1, "sumgrid --resume", "1 KEPT GAME WAITS: sumgrid --resume"},
      {2, "bin/sumgrid --dir kept --resume", "2 KEPT GAMES WAIT: bin/sumgrid --dir kept --resume"},
      {1, "sumgrid --dir " + std::string(90, 'd') + " --resume",
       "1 KEPT GAME WAITS: ..." + std::string(48, 'd') + " --resume"},  // its end, short of the last column
      {1, "sumgrid --dir caf\xC3\xA9 --resume", "1 KEPT GAME WAITS: sumgrid --dir caf?? --resume"},
      {0, "sumgrid --resume", ""},  // taken by another run since: the row is wiped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    for (const auto& f : std::filesystem::directory_iterator(h.app.files.dir)) std::filesystem::remove(f.path());
    if (row.played_before) std::ofstream(h.app.files.dir / "abc.sav") << "x";
    for (int k = 0; k < row.kept; ++k) ASSERT_TRUE(pages::keep_game(h.app, files_test::loadable_kept_game()));
    h.app.files.resume_command = row.command;
    run_menu(Step::menu);
    EXPECT_EQ(h.text(24, 0, 80), row.shown + std::string(80 - row.shown.size(), ' '));
    EXPECT_EQ(h.screen.row, 4) << "the cursor where the menu leaves it";
    EXPECT_EQ(h.screen.col, 0);
  }
}

}  // namespace
