#include "console/menu.h"

#include <gtest/gtest.h>

#include "console/testing/null_front_end.h"

namespace {

using console::MenuInput;
namespace key = console::key;

// Menus of other lengths than the main menu's four: the bar stops at their own last line, and
// a click reaches every line.
TEST(Menu, TheBarStopsAtTheEndsOfAMenuOfAnyLength) {
  const console::MenuLines<2> two = {"ONE", "TWO"};
  const console::MenuLines<6> six = {"A1", "B2", "C3", "D4", "E5", "F6"};
  struct Row {
    int downs;
    int ups;
    int expect_two;
    int expect_six;
  } rows[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {5, 0, 1, 5}, {9, 0, 1, 5}, {9, 1, 0, 4}, {0, 3, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.downs << " down, then " << r.ups << " up");
    console::NullFrontEnd f;
    console::MenuState m2, m6;
    console::select_menu_line(f.con, m2, two, 0);
    console::select_menu_line(f.con, m6, six, 0);
    for (int i = 0; i < r.downs; ++i) f.keys.ext(key::down).ext(key::down);
    for (int i = 0; i < r.ups; ++i) f.keys.ext(key::up).ext(key::up);
    for (int i = 0; i < r.downs + r.ups; ++i) {
      EXPECT_EQ(console::read_menu_input(f.con, m2, two, 0, 0), MenuInput::redraw);
      EXPECT_EQ(console::read_menu_input(f.con, m6, six, 0, 0), MenuInput::redraw);
    }
    EXPECT_EQ(m2.choice, r.expect_two);
    EXPECT_EQ(m6.choice, r.expect_six);
    // Exactly one line carries the bar, and it is drawn where the choice says.
    console::draw_menu(f.con, m6, six, 3, 10);
    for (int line = 0; line < 6; ++line)
      EXPECT_EQ(f.screen.at(3 + line, 10).attr, line == r.expect_six ? f.con.facts.bar() : console::kPlainAttr)
          << line;
  }
}

TEST(Menu, AClickOnTheSixthLineMovesTheBarThereAndASecondChoosesIt) {
  const console::MenuLines<6> six = {"A1", "B2", "C3", "D4", "E5", "F6"};
  console::NullFrontEnd f;
  console::MenuState m;
  console::select_menu_line(f.con, m, six, 0);
  f.keys.click(3 + 5, 11).click(3 + 5, 11).click(3 + 6, 10);
  EXPECT_EQ(console::read_menu_input(f.con, m, six, 3, 10), MenuInput::redraw);
  EXPECT_EQ(m.choice, 5);
  EXPECT_EQ(console::read_menu_input(f.con, m, six, 3, 10), MenuInput::choose);
  EXPECT_EQ(console::read_menu_input(f.con, m, six, 3, 10), MenuInput::redraw);  // under the menu
  EXPECT_EQ(m.choice, 5);
}

}  // namespace
