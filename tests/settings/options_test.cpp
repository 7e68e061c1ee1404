/*
 * Drives the options menu and its four editors with scripted keys and clicks, then reads back the
 * game state and the drawn screen. A test queues input on h.keys, hands the menu or one editor to
 * run(), and compares fields of gs with the text and attributes on rows 20 to 23. State stays in
 * the fixture between runs within one test, so a later run goes on from what the former left;
 * gtest builds a new fixture for each test.
 */
#include <gtest/gtest.h>

#include "console/numbers.h"
#include "settings/options.h"
#include "support/harness.h"

namespace {

using sumgrid::Step;
namespace key = console::key;

struct OptionsTest : ::testing::Test {
  testing_support::Harness h;
  // A reference into h, so h has to stay declared first: members are built in the order of
  // declaration.
  game::GameState& gs = h.app.game.gs;

  // Runs an editor or the menu until the script is used up.
  template <typename F>
  void run(F f) {
    // An editor loops until Esc, so a script without one ends in ScriptEnd, with state and screen
    // as the last key left them. Any other exception still fails the test.
    try {
      f(h.app);
    } catch (const console::ScriptedKeys::ScriptEnd&) {
    }
  }
  std::string spread() const { return h.text(20, 55, 2); }
  std::string cls() const { return h.text(20, 60, 14); }
};

TEST_F(OptionsTest, MenuDrawsItsLinesWithTheBarOnLimit) {
  run(settings::options_menu);
  const char* texts[] = {"LIMIT", "LOW  BORDER  ", "VERTICAL", "HORIZONTAL"};
  for (int i = 0; i < 4; ++i) {
    std::string t = texts[i];
    EXPECT_EQ(h.text(20 + i, 40, static_cast<int>(t.size())), t);
    EXPECT_EQ(h.attr(20 + i, 40), i == 0 ? 0x70 : 0x07);
  }
  EXPECT_EQ(h.screen.row, 24);
  EXPECT_EQ(h.screen.col, 40);
}

TEST_F(OptionsTest, HighlightStopsAtBothEnds) {
  h.keys.ext(key::up);
  run(settings::options_menu);
  EXPECT_EQ(h.app.menu.choice, 0);
  // With four lines, the third down reaches index 3 and the fourth has to leave it there instead
  // of wrapping to 0.
  h.keys.ext(key::down).ext(key::down).ext(key::down).ext(key::down);
  run(settings::options_menu);
  EXPECT_EQ(h.app.menu.choice, 3);
  EXPECT_EQ(h.attr(23, 40), 0x70);
  EXPECT_EQ(h.attr(20, 40), 0x07);
}

TEST_F(OptionsTest, LimitAtProgramStart) {
  h.keys.enter();
  run(settings::options_menu);
  EXPECT_EQ(gs.limit, 5);  // LOW BORDER 1 plus 4 cells
  EXPECT_EQ(spread(), "04");
  EXPECT_EQ(cls(), "NIRMAL        ");
  EXPECT_EQ(gs.difficulty, 0);
  EXPECT_EQ(gs.number_spread, 4);
}

TEST_F(OptionsTest, LimitBoundsAndSteps) {
  struct Row {
    int limit, low, v, h;
    const char* keys;
    int expected;
  };
  // The range is LOW BORDER + v * h up to 99: with 10, 1, 2, 2 the floor is 1 + 4 = 5, so two
  // steps down give 8. Where the floor passes 99, as with 95 + 36 = 131, 99 wins.
  const Row rows[] = {
      {99, 1, 2, 2, "+", 99},
      {5, 1, 2, 2, "-", 5},       // at LOW BORDER + cells
      {10, 1, 2, 2, "--", 8},
      {0, 95, 6, 6, "", 99},      // LOW BORDER + cells above 99
      {99, 95, 6, 6, "-", 99},    // "-" to 98, the bounds bring it back
      {0, 0, 2, 2, "-", 4},       // a step below 0 is below every lower bound
      {255, 1, 2, 2, "x+", 99},   // other keys are ignored
  };
  for (const auto& row : rows) {
    gs.limit = static_cast<game::Byte>(row.limit);
    gs.low_border = static_cast<game::Byte>(row.low);
    gs.vertical = static_cast<game::Byte>(row.v);
    gs.horizontal = static_cast<game::Byte>(row.h);
    h.keys.type(row.keys);
    run(settings::edit_limit);
    EXPECT_EQ(gs.limit, row.expected) << row.limit << " " << row.keys;
  }
}

TEST_F(OptionsTest, ClassBoundariesUseTheUnsignedMargin) {
  struct Row {
    int limit, low, last_cell;
    int cls;
    const char* text;
  };
  // The margin is LIMIT - LOW BORDER - last_cell, kept in a byte, and the class changes at 12, 34
  // and 56. The limits here lie from 5 to 99, so the bounds for the 2 by 2 board do not alter them
  // first.
  const Row rows[] = {
      {12, 1, 0, 0, "NIRMAL        "},   // margin 11
      {13, 1, 0, 1, "HARD          "},   // 12
      {34, 1, 0, 1, "HARD          "},   // 33
      {35, 1, 0, 2, "VERY  HARD    "},   // 34
      {56, 1, 0, 2, "VERY  HARD    "},   // 55
      {57, 1, 0, 3, "SUPER   HARD  "},   // 56
      {13, 1, 35, 3, "SUPER   HARD  "},  // 12 - 35 reads as 233
      {99, 1, 35, 3, "SUPER   HARD  "},  // 98 - 35 = 63
  };
  for (const auto& row : rows) {
    gs.limit = static_cast<game::Byte>(row.limit);
    gs.low_border = static_cast<game::Byte>(row.low);
    gs.last_cell = static_cast<game::Byte>(row.last_cell);
    run(settings::edit_limit);
    EXPECT_EQ(gs.difficulty, row.cls) << row.limit << "/" << row.last_cell;
    EXPECT_EQ(cls(), row.text);
    EXPECT_EQ(h.text(21, 0, 9), "         ");  // the blanks run on into row 21
  }
}

TEST_F(OptionsTest, ShorterClassTextLeavesNoTraceAndEscClearsIt) {
  gs.limit = 57;
  // 57 gives margin 56 and SUPER HARD; the steps pass through VERY HARD to 13, margin 12, where
  // the shorter HARD must cover what was there.
  h.keys.type(std::string(44, '-'));  // 57 down to 13
  run(settings::edit_limit);
  EXPECT_EQ(cls(), "HARD          ");
  h.keys.esc();
  run(settings::edit_limit);
  EXPECT_EQ(h.text(20, 60, 20), std::string(20, ' '));
  EXPECT_EQ(spread(), "12");  // the number stays
}

TEST_F(OptionsTest, LowBorderBounds) {
  struct Row {
    int low, limit;
    const char* keys;
    int expected;
  };
  // The board has 2 * 2 = 4 cells, so the range is 1 to LIMIT - 4: LIMIT 20 gives 16. LIMIT 3
  // would make the upper bound negative, so it is dropped and 0 rises to 1.
  const Row rows[] = {
      {1, 20, "-", 1},
      {0, 20, "", 1},
      {16, 20, "+", 16},  // LIMIT - cells
      {10, 4, "", 0},     // LIMIT equal to the cells: the upper bound wins
      {10, 0, "", 10},    // no room under LIMIT: only the lower bound applies
      {0, 3, "", 1},
      {5, 20, "++-", 6},
  };
  for (const auto& row : rows) {
    gs.low_border = static_cast<game::Byte>(row.low);
    gs.limit = static_cast<game::Byte>(row.limit);
    h.keys.type(row.keys);
    run(settings::edit_low_border);
    EXPECT_EQ(gs.low_border, row.expected) << row.low << " " << row.limit;
    EXPECT_EQ(h.text(21, 55, 2), std::string(console::last_digits(console::format_number(gs.low_border), 2)));
  }
}

TEST_F(OptionsTest, EscFromLowBorderContinuesAsLimitEditor) {
  gs.limit = 30;
  gs.low_border = 10;
  h.keys.esc().type("+");
  run(settings::edit_low_border);
  EXPECT_EQ(gs.limit, 31);  // "+" now steps LIMIT
  EXPECT_EQ(spread(), "21");
  EXPECT_EQ(gs.difficulty, 1);

  // A second Esc leaves both editors; the menu keeps its highlight on LOW BORDER.
  h.app.menu.choice = 0;
  h.keys.ext(key::down).enter().esc().esc();
  run(settings::options_menu);
  EXPECT_EQ(h.app.menu.choice, 1);
  EXPECT_EQ(h.attr(21, 40), 0x70);
}

TEST_F(OptionsTest, EscFromLowBorderDoesNotApplyLimitBounds) {
  gs.limit = 0;
  gs.low_border = 1;
  // Opening edit_limit directly would lift this limit to 5; arriving through Esc works out spread
  // and class from the 0 as it stands.
  h.keys.esc();
  run(settings::edit_low_border);
  EXPECT_EQ(gs.limit, 0);
  EXPECT_EQ(gs.number_spread, 255);  // 0 - 1 as a byte
  EXPECT_EQ(gs.difficulty, 3);
}

TEST_F(OptionsTest, DimensionsStayBetweenTheirBounds) {
  struct Row {
    void (*editor)(sumgrid::App&);
    // The pointer to member lets one table cover both editors; the loop applies it with
    // gs.*row.field.
    game::Byte game::GameState::*field;
    int row;
    int start;
    const char* keys;
    int expected;
  };
  const Row rows[] = {
      {settings::edit_vertical, &game::GameState::vertical, 22, 6, "+", 6},
      {settings::edit_vertical, &game::GameState::vertical, 22, 2, "-", 2},
      {settings::edit_vertical, &game::GameState::vertical, 22, 8, "", 6},  // grown boards come back
      {settings::edit_vertical, &game::GameState::vertical, 22, 3, "+x+", 5},
      {settings::edit_horizontal, &game::GameState::horizontal, 23, 6, "+", 6},
      {settings::edit_horizontal, &game::GameState::horizontal, 23, 2, "-", 2},
      {settings::edit_horizontal, &game::GameState::horizontal, 23, 7, "", 6},
  };
  for (const auto& row : rows) {
    gs.*row.field = static_cast<game::Byte>(row.start);
    h.keys.type(row.keys);
    run(row.editor);
    EXPECT_EQ(gs.*row.field, row.expected) << row.start << " " << row.keys;
    EXPECT_EQ(h.text(row.row, 55, 2), std::string(1, '0') + static_cast<char>('0' + row.expected));
  }
  EXPECT_EQ(gs.limit, 0);  // nothing else changes
  EXPECT_EQ(gs.difficulty, 0);
}

TEST_F(OptionsTest, AClickPutsTheBarOnALineAndAClickOnTheBarOpensItsEditor) {
  std::vector<int> bars;
  auto bar = [&] { bars.push_back(h.app.menu.choice); };
  // VERTICAL covers columns 40 to 47, so 47 is the last that hits. then(bar) notes the highlight
  // between events, which a check after the run could not see.
  h.keys.click(22, 48).then(bar)  // one past "VERTICAL"
      .click(1, 0).then(bar)      // a main menu line is no line of this menu
      .click(22, 47).then(bar)
      .click(22, 40)              // the bar is there: the VERTICAL editor
      .click(21, 40).key('+')     // the editor takes keys only
      .esc().then(bar);
  run(settings::options_menu);
  EXPECT_EQ(bars, (std::vector<int>{0, 0, 2, 2}));
  EXPECT_EQ(gs.vertical, 3);
  EXPECT_EQ(gs.low_border, 1);
  EXPECT_EQ(h.text(22, 55, 2), "03");
  EXPECT_EQ(h.attr(22, 40), 0x70);
  EXPECT_EQ(h.attr(20, 40), 0x07);
  EXPECT_TRUE(h.keys.waits.empty());
}

TEST_F(OptionsTest, EscBlanksTheLinesAndRestartsTheMainMenu) {
  // Starts as quit so that menu_start can only come from the menu's own return; if the script ran
  // out first, next would still be quit.
  Step next = Step::quit;
  h.keys.esc();
  run([&](sumgrid::App& app) { next = settings::options_menu(app); });
  EXPECT_EQ(next, Step::menu_start);
  for (int r = 20; r < 24; ++r) EXPECT_EQ(h.text(r, 40, 15), std::string(15, ' '));
}

TEST_F(OptionsTest, ADailyRunSaysOnTheBottomRowThatItsGamesKeepTheFirstSettings) {
  run(settings::options_menu);
  EXPECT_EQ(h.text(24, 0, 80), std::string(80, ' '));
  h.app.random.seed.emplace("2026-12-25");
  h.app.random.daily = true;
  run(settings::options_menu);
  EXPECT_EQ(h.text(24, 0, 80),
            "DAILY GAMES KEEP THE FIRST SETTINGS: CHANGES HERE DO NOT APPLY TO THEM" + std::string(10, ' '));
  EXPECT_EQ(h.text(0, 0, 80), std::string(80, ' '));  // a line, not a scroll
}

}  // namespace
