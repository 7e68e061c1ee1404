/*
 * Drives the field editor with scripted keys and checks the bytes left in the buffer, the cells on
 * row 22 and the cursor column. The fixture sets the cursor where the field begins and edits one
 * shared buffer, so a second run in a test starts from the bytes of the first. Number fields put
 * the terminator at a fixed place, name fields right after the furthest typed character. The last
 * test runs the erasing style, where Backspace and Left take characters away.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/field.h"
#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"

namespace {

using console::Byte;
using console::FieldKind;
using console::FieldResult;
namespace key = console::key;

struct FieldTest : ::testing::Test {
  console::Screen screen;
  console::ScriptedKeys keys;
  console::ScriptedClock clock;
  console::Console con{screen, keys, clock};
  std::array<Byte, 8> buf{};

  // `n` counts the typed positions only. The terminator and a closing zero follow them, so a name
  // of 3 with ".sav" needs 3 + 4 + 1 = 8 bytes, all that `buf` has.
  FieldResult run(int n, std::string_view terminator, FieldKind kind, int col = 11) {
    con.set_cursor(22, col);
    return console::edit_field(con, buf, n, terminator, kind);
  }
  std::vector<Byte> bytes(std::size_t count) const { return {buf.begin(), buf.begin() + count}; }
};

TEST_F(FieldTest, ThirdDigitOverwritesTheLastPosition) {
  keys.type("123");
  // With no Enter in the script the editor runs out of keys and throws, which leaves the buffer
  // and the screen as they stand in mid-edit.
  ASSERT_THROW(run(2, "$", FieldKind::number), console::ScriptedKeys::ScriptEnd);
  EXPECT_EQ(bytes(2), (std::vector<Byte>{'1', '3'}));
  EXPECT_EQ(screen.text(22, 11, 3), "13 ");
  EXPECT_EQ(screen.col, 12);  // on the 3

  keys.type("123").enter();
  EXPECT_EQ(run(2, "$", FieldKind::number), FieldResult::accepted);
  EXPECT_EQ(bytes(4), (std::vector<Byte>{'1', '3', '$', 0}));
}

TEST_F(FieldTest, NumberTerminatorStandsAfterTheFieldWhateverWasTyped) {
  keys.type("7").enter();
  // The terminator goes to index 2, the field's length, though only one digit was typed; the zero
  // at index 1 was there before the call.
  EXPECT_EQ(run(2, "$", FieldKind::number), FieldResult::accepted);
  EXPECT_EQ(bytes(4), (std::vector<Byte>{'7', 0, '$', 0}));
}

TEST_F(FieldTest, EscCancelsWithoutTerminator) {
  // The filler shows what Esc leaves alone: index 1 is the last position, not cleared at the
  // start, and "$" and its zero would have gone to indexes 2 and 3.
  buf.fill(0xEE);
  keys.type("7").esc();
  EXPECT_EQ(run(2, "$", FieldKind::number), FieldResult::cancelled);
  EXPECT_EQ(bytes(4), (std::vector<Byte>{'7', 0xEE, 0xEE, 0xEE}));  // last position kept, nothing appended
}

TEST_F(FieldTest, NamesEndAfterTheFurthestTypedPosition) {
  struct Row {
    const char* name;
    std::function<void(console::ScriptedKeys&)> script;
    std::vector<Byte> expected;
  };
  // The furthest typed position decides where the name ends, not the cursor: ABC with the cursor
  // moved back to the A still gives ABC.sav.
  const Row rows[] = {
      {"two letters", [](auto& k) { k.type("AB"); }, {'A', 'B', '.', 's', 'a', 'v', 0}},
      {"three then left twice",
       [](auto& k) { k.type("ABC").ext(key::left).ext(key::left); },
       {'A', 'B', 'C', '.', 's', 'a', 'v', 0}},
      {"fourth replaces third", [](auto& k) { k.type("ABCD"); }, {'A', 'B', 'D', '.', 's', 'a', 'v', 0}},
      {"nothing typed", [](auto&) {}, {'.', 's', 'a', 'v', 0}},
      {"backspace keeps the character",
       [](auto& k) { k.type("AB").key(key::backspace); },
       {'A', 'B', '.', 's', 'a', 'v', 0}},
  };
  for (const auto& row : rows) {
    buf.fill(0);
    row.script(keys);
    keys.enter();
    EXPECT_EQ(run(3, ".sav", FieldKind::name, 5), FieldResult::accepted) << row.name;
    EXPECT_EQ(bytes(row.expected.size()), row.expected) << row.name;
  }
}

TEST_F(FieldTest, LastPositionKeepsItsOldByteAndTheOthersAreCleared) {
  buf = {'d', 'u', 'v', '.', 's', 'a', 'v', 0};
  keys.enter();
  EXPECT_EQ(run(3, ".sav", FieldKind::name, 5), FieldResult::accepted);
  // Nothing was typed, so ".sav" and its zero take indexes 0 to 4, and the bytes at 5 and 6 are
  // left from the old name.
  EXPECT_EQ(bytes(7), (std::vector<Byte>{'.', 's', 'a', 'v', 0, 'a', 'v'}));

  buf = {'d', 'u', 'v', '.', 's', 'a', 'v', 0};
  keys.ext(key::right).ext(key::right).enter();  // moving over positions types nothing
  EXPECT_EQ(run(3, ".sav", FieldKind::name, 5), FieldResult::accepted);
  EXPECT_EQ(bytes(3), (std::vector<Byte>{'.', 's', 'a'}));
}

TEST_F(FieldTest, LeftOrBackspaceAtTheStartChangeNothing) {
  for (Byte k : {key::backspace, key::left}) {
    screen.blank(0x07);
    buf.fill(0);
    if (k == key::left) keys.ext(k); else keys.key(k);
    keys.enter();
    run(2, "$", FieldKind::number);
    EXPECT_EQ(screen.text(22, 0, 80), std::string(80, ' '));
    EXPECT_EQ(bytes(2), (std::vector<Byte>{0, 0}));
  }
}

TEST_F(FieldTest, RightThenLeftLeavesTheCharacter) {
  // The cursor goes from index 1 to 0, to 1 and back to 0, so it ends at column 11, on the 4.
  keys.type("4").ext(key::left).ext(key::right).ext(key::left);
  ASSERT_THROW(run(2, "$", FieldKind::number), console::ScriptedKeys::ScriptEnd);
  EXPECT_EQ(buf[0], '4');
  EXPECT_EQ(screen.text(22, 11, 2), "4 ");
  EXPECT_EQ(screen.col, 11);
}

TEST_F(FieldTest, FunctionKeysAreIgnored) {
  keys.ext(key::f1).ext(key::up).type("5").ext(key::f4).enter();
  EXPECT_EQ(run(2, "$", FieldKind::number), FieldResult::accepted);
  EXPECT_EQ(bytes(4), (std::vector<Byte>{'5', 0, '$', 0}));
}

TEST_F(FieldTest, SixCharacterNameRunsIntoTheByteAfterTheField) {
  std::array<Byte, 9> name{};
  name.fill(0xAA);
  keys.type("ABCDEFG").enter();  // the seventh replaces the sixth
  con.set_cursor(22, 5);
  // Six letters, "$" and a zero fill the span of 8 exactly; the ninth byte lies outside it and
  // must still be 0xAA.
  EXPECT_EQ(console::edit_field(con, std::span<Byte>(name).first(8), 6, "$", FieldKind::name),
            FieldResult::accepted);
  EXPECT_EQ(std::vector<Byte>(name.begin(), name.end()),
            (std::vector<Byte>{'A', 'B', 'C', 'D', 'E', 'G', '$', 0, 0xAA}));
}

}  // namespace

namespace {

// The erasing field against the same keys: a name of three over old text on row 22.
TEST(ErasingField, KeysAndWhatTheyLeave) {
  const struct {
    const char* what;
    std::vector<Byte> keys;
    std::string buffer;  // the name field after Enter, up to its zero
    std::string shown;   // row 22 from the field's column, 8 cells
  } rows[] = {
      {"typed, then Enter", {'a', 'b', key::enter}, "ab.sav", "ab      "},
      {"a fourth letter is not taken", {'a', 'b', 'c', 'd', key::enter}, "abc.sav",
       "abc     "},
      {"Backspace erases", {'a', 'b', key::backspace, 'x', key::enter}, "ax.sav",
       "ax      "},
      {"Left erases too", {'a', key::extended, key::left, key::enter}, ".sav", "        "},
      {"Backspace on nothing", {key::backspace, 'q', key::enter}, "q.sav", "q       "},
      {"Right and F1 do nothing", {'a', key::extended, key::right, key::extended,
                                   key::f1, 'b', key::enter}, "ab.sav", "ab      "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    console::Screen screen;
    console::ScriptedKeys keys;
    console::ScriptedClock clock;
    console::Console con{screen, keys, clock};
    // The old text reaches well past the field's three cells, so the blanks expected after the
    // name show that the erasing style clears beyond its own width.
    con.text_at(22, 0, "\x88\x8C\x85= OLD NAME AND MORE");
    // The rows spell out an extended key as its two bytes, so every byte is passed on singly.
    for (Byte k : row.keys) keys.key(k);
    std::array<Byte, 10> buf{'z', 'z', 'z', '.', 's', 'a', 'v', 0, 0, 0};
    con.set_cursor(22, 5);
    EXPECT_EQ(console::edit_field(con, buf, 3, ".sav", FieldKind::name, console::FieldStyle::erasing),
              FieldResult::accepted);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data())), row.buffer);
    EXPECT_EQ(screen.text(22, 5, 8), row.shown);
  }
}

}  // namespace
