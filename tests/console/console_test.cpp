/*
 * Drives a console over an in-memory screen, scripted keys and a scripted clock, and checks the
 * cells, attributes and cursor that its calls leave behind. The fixture builds fresh devices for
 * each test and records the startup facts before the test body runs, so a test begins with blank
 * cells of attribute 07h and the cursor at the top left. Within a test the screen carries over
 * from one step to the next, so later expectations can rest on earlier writes.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"

namespace {

using console::Attr;
using console::Byte;
using console::Cell;

struct ConsoleTest : ::testing::Test {
  console::Screen screen;
  console::ScriptedKeys keys;
  console::ScriptedClock clock;
  // Must stay below the three devices it is built on, since members are constructed in the order
  // of declaration. The tests look at those same devices to see what the console did.
  console::Console con{screen, keys, clock};

  void SetUp() override { con.record_startup_facts(); }
  std::pair<int, int> cursor() const { return {screen.row, screen.col}; }
};

TEST_F(ConsoleTest, StartupFactsOfAFreshTextScreen) {
  EXPECT_EQ(con.facts.saved_video_mode, 3);
  EXPECT_EQ(screen.mode, console::kTextMode);
  EXPECT_EQ(con.facts.normal_attr, 0x07);
  EXPECT_EQ(con.facts.menu_bar_attr, 0x79);
  EXPECT_EQ(con.facts.bar(), 0x70);
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kCols; ++c) ASSERT_EQ(screen.at(r, c), (Cell{' ', 0x07}));
}

TEST_F(ConsoleTest, WriteAttrTextColoursEveryCellAndAdvances) {
  con.write_attr_text("BEGIN ", 0x70);
  EXPECT_EQ(cursor(), std::make_pair(0, 6));
  for (int c = 0; c < 6; ++c) EXPECT_EQ(screen.at(0, c).attr, 0x70) << c;
  EXPECT_EQ(screen.text(0, 0, 6), "BEGIN ");
  EXPECT_EQ(screen.at(0, 6).attr, 0x07);

  // A text that begins with "$" is empty: nothing is written and the cursor stays at column 6.
  con.write_attr_text("$", 0x4F);
  EXPECT_EQ(cursor(), std::make_pair(0, 6));
  con.write_attr_text("ab$cd", 0x13);  // stops at the "$"
  EXPECT_EQ(screen.text(0, 6, 4), "ab  ");
}

TEST_F(ConsoleTest, WritingWrapsAtColumn79AndScrollsPastRow24) {
  con.set_cursor(0, 78);
  con.write_attr_text("xyz", 0x13);
  EXPECT_EQ(screen.text(0, 78, 2), "xy");
  EXPECT_EQ(screen.at(1, 0), (Cell{'z', 0x13}));
  EXPECT_EQ(cursor(), std::make_pair(1, 1));

  con.set_cursor(0, 0);
  con.write_text("top");
  con.set_cursor(24, 79);
  con.write_text("!");  // the last cell: the screen scrolls up one line
  EXPECT_EQ(cursor(), std::make_pair(24, 0));
  EXPECT_EQ(screen.text(0, 0, 3), "z  ");  // row 1 moved up, "top" is gone
  // Written in row 24, then carried up to row 23 by the scroll it caused.
  EXPECT_EQ(screen.at(23, 79).ch, '!');
  EXPECT_EQ(screen.text(24), std::string(80, ' '));
}

TEST_F(ConsoleTest, WriteTextKeepsAttributesAndObeysControlCharacters) {
  con.set_cursor(5, 10);
  // Gives three cells a colour of their own without moving the cursor, so the text that follows
  // starts on the first of them.
  con.fill_cells(' ', 0x4F, 3);
  con.write_text("ab");
  EXPECT_EQ(screen.at(5, 10), (Cell{'a', 0x4F}));
  EXPECT_EQ(screen.at(5, 11), (Cell{'b', 0x4F}));

  struct Row {
    const char* text;
    int start_col;
    std::pair<int, int> cursor;
  };
  const Row rows[] = {
      {"ab\r", 10, {6, 0}},     // carriage return: column 0
      {"ab\n", 10, {7, 12}},    // line feed: one row down, same column
      {"\t", 10, {6, 16}},      // tab: next multiple of 8
      {"\t", 16, {6, 24}},
      {"\a", 10, {6, 10}},      // bell: no movement
      {"ab\b", 10, {6, 11}},    // backspace: one left
      {"x$\ry", 10, {6, 11}},   // "$" ends the text
  };
  for (const auto& row : rows) {
    con.set_cursor(6, row.start_col);
    con.write_text(row.text);
    EXPECT_EQ(cursor(), row.cursor) << row.text;
  }
  // The count runs over all the rows, and only the "\a" row rings.
  EXPECT_EQ(screen.bells, 1u);
}

TEST_F(ConsoleTest, PutCharPrintsTheDollarSign) {
  con.put_char('$');
  EXPECT_EQ(screen.at(0, 0).ch, '$');
  con.put_char(0x08);
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
  EXPECT_EQ(screen.at(0, 0).ch, '$');  // backspace does not erase
  con.put_char(0x08);                   // nor go past column 0
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

TEST_F(ConsoleTest, WriteGlyphsPutsControlBytesAsCells) {
  con.set_cursor(3, 3);
  con.fill_cells(' ', 0x84, 4);
  // Here the carriage return, line feed, "$" and bell each take a cell and move the cursor on,
  // from column 3 to 7. The attribute 84h laid down before stays.
  con.write_glyphs(std::string_view("\r\n$\x07", 4));
  EXPECT_EQ(screen.at(3, 3), (Cell{'\r', 0x84}));
  EXPECT_EQ(screen.at(3, 4), (Cell{'\n', 0x84}));
  EXPECT_EQ(screen.at(3, 5), (Cell{'$', 0x84}));
  EXPECT_EQ(screen.at(3, 6), (Cell{0x07, 0x84}));
  EXPECT_EQ(cursor(), std::make_pair(3, 7));
  EXPECT_EQ(screen.bells, 0u);
}

TEST_F(ConsoleTest, FillCellsLeavesTheCursorAndWrapsInReadingOrder) {
  con.set_cursor(20, 40);
  con.fill_cells('.', 0x07, 15);
  // The 15 dots fill columns 40 to 54; reading 17 cells from column 39 takes in one untouched cell
  // on either side.
  EXPECT_EQ(screen.text(20, 39, 17), " ............... ");
  EXPECT_EQ(cursor(), std::make_pair(20, 40));

  con.set_cursor(20, 60);
  con.fill_cells('#', 0x13, 29);  // the rest of row 20 and the first 9 cells of row 21
  EXPECT_EQ(screen.text(20, 60, 20), std::string(20, '#'));
  EXPECT_EQ(screen.text(21, 0, 10), std::string(9, '#') + " ");

  con.set_cursor(24, 75);
  con.fill_cells('#', 0x13, 100);  // stops at the screen's end
  EXPECT_EQ(screen.text(24, 75, 5), "#####");
}

TEST_F(ConsoleTest, BlankAtUsesTheNormalAttributeAndLeavesTheCursorForTheTextAfterIt) {
  con.facts.normal_attr = 0x1E;  // not the attribute already on screen
  con.set_cursor(0, 0);
  con.fill_cells('#', 0x4F, 80);
  // Seven blanks from column 72 reach column 78, so the last "#" at column 79 keeps its character
  // and colour.
  con.blank_at(0, 72, 7);
  EXPECT_EQ(screen.text(0, 70, 10), "##       #");
  EXPECT_EQ(screen.at(0, 72), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.at(0, 78), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.at(0, 79), (Cell{'#', 0x4F}));
  EXPECT_EQ(cursor(), std::make_pair(0, 72));
  con.write_text("026");  // the purse goes where the blanks start
  EXPECT_EQ(screen.text(0, 72, 4), "026 ");
}

TEST_F(ConsoleTest, ClearAreaUsesTheAttributeUnderTheCursorAndCutsAtTheEdges) {
  con.set_cursor(0, 0);
  con.write_text("keep");
  con.set_cursor(10, 10);
  // Puts 13h under the cursor, outside the area to be cleared, so the test can tell this attribute
  // from the one in the area.
  con.fill_cells('x', 0x13, 1);
  con.clear_area(19, 0, 25, 80);
  for (int r = 19; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(screen.at(r, c), (Cell{' ', 0x13})) << r << "," << c;
  // Row 18 lies just above the area and must be untouched. The bounds 25 and 80 are one past the
  // last row and column, and the clearing still stays on the screen.
  EXPECT_EQ(screen.at(18, 0).attr, 0x07);
  EXPECT_EQ(screen.text(0, 0, 4), "keep");
  EXPECT_EQ(cursor(), std::make_pair(10, 10));

  // The cursor stands on a 13h cell, yet the whole screen goes back to 07h and the cursor goes
  // home.
  con.clear_screen();
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
  EXPECT_EQ(screen.at(0, 0), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.at(24, 79), (Cell{' ', 0x07}));
}

TEST_F(ConsoleTest, CursorOutsideTheScreenIsClipped) {
  con.set_cursor(30, 100);
  EXPECT_EQ(cursor(), std::make_pair(24, 79));
  con.set_cursor(-1, -5);
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

TEST_F(ConsoleTest, ExtendedKeySeenByPollGivesItsScanCodeToRead) {
  keys.ext(console::key::right);
  // An extended key is read as two bytes: poll takes the leading 0, and the scan code waits for
  // the next read.
  EXPECT_EQ(con.keys.poll(), std::optional<Byte>(0));
  EXPECT_EQ(con.read_key(), console::key::right);
}

TEST_F(ConsoleTest, VideoModeRestoreBlanksTheScreen) {
  con.write_attr_text("BEGIN ", 0x70);
  con.set_video_mode(con.facts.saved_video_mode);
  EXPECT_EQ(screen.mode, 3);
  EXPECT_EQ(screen.text(0, 0, 6), "      ");
  EXPECT_EQ(screen.at(0, 0).attr, 0x07);
}

}  // namespace
