#include "terminal/input.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

using terminal::InputDecoder;
using terminal::Keys;
namespace key = console::key;

// Marks the point in an input where the escape delay runs out with nothing more arriving.
constexpr char32_t kDelay = 0x110000;

Keys decode(InputDecoder& d, std::u32string_view input) {
  Keys out;
  for (char32_t c : input) {
    if (c == kDelay)
      d.delay_passed(out);
    else
      d.feed(c, out);
  }
  return out;
}

Keys ext(console::Byte scan) { return {key::extended, scan}; }

struct Row {
  const char* what;
  std::u32string input;
  Keys expected;
};

void check(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    InputDecoder d;
    EXPECT_EQ(decode(d, r.input), r.expected) << r.what;
    EXPECT_FALSE(d.pending()) << r.what << ": left a sequence open";
  }
}

TEST(InputDecoder, PlainKeys) {
  check({
      {"carriage return", U"\r", {key::enter}},
      {"line feed", U"\n", {key::enter}},
      {"DEL as backspace", U"\x7f", {key::backspace}},
      {"Ctrl-H as backspace", U"\b", {key::backspace}},
      {"digits and signs", U"12+-", {'1', '2', '+', '-'}},
      {"letters", U"yn vh", {'y', 'n', ' ', 'v', 'h'}},
      {"a dollar sign", U"$", {'$'}},
      {"Cyrillic letters", U"Зч", {0x87, 0xB7}},
      {"a character MIK lacks", U"€", {}},
      {"tab and other control keys", U"\t\x01\x02\x7\x1a", {}},
      {"C1 controls", U"\u009b\u0085", {}},
  });
}

TEST(InputDecoder, EscAloneNeedsTheDelay) {
  InputDecoder d;
  EXPECT_EQ(decode(d, U"\x1b"), Keys{});
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(decode(d, std::u32string(1, kDelay)), Keys{key::esc});
  EXPECT_FALSE(d.pending());
}

TEST(InputDecoder, EscCombinations) {
  check({
      {"Esc twice", U"\x1b\x1b" + std::u32string(1, kDelay), {key::esc, key::esc}},
      {"Esc then a letter typed later", U"\x1b" + std::u32string(1, kDelay) + U"n", {key::esc, 'n'}},
      {"Esc then a letter at once", U"\x1bn", {key::esc, 'n'}},
      {"Esc then Enter at once", U"\x1b\r", {key::esc, key::enter}},
      {"Esc then [ typed", U"\x1b[" + std::u32string(1, kDelay), {key::esc, '['}},
      {"Esc then O typed", U"\x1bO" + std::u32string(1, kDelay), {key::esc, 'O'}},
      {"Esc before an arrow", U"\x1b\x1b[A", {key::esc, key::extended, key::up}},
      {"a sequence cut short", U"\x1b[1;" + std::u32string(1, kDelay) + U"x", {'x'}},
  });
}

TEST(InputDecoder, XtermAndVte) {
  check({
      {"up", U"\x1b[A", ext(key::up)},
      {"down", U"\x1b[B", ext(key::down)},
      {"right", U"\x1b[C", ext(key::right)},
      {"left", U"\x1b[D", ext(key::left)},
      {"ctrl-up", U"\x1b[1;5A", ext(key::up)},
      {"F1", U"\x1bOP", ext(key::f1)},
      {"F2", U"\x1bOQ", ext(key::f2)},
      {"F3", U"\x1bOR", ext(key::f3)},
      {"F4", U"\x1bOS", ext(key::f4)},
      {"shift-F1", U"\x1b[1;2P", ext(key::f1)},
      {"old shift-F3", U"\x1bO2R", ext(key::f3)},
      {"F4 then a digit", U"\x1bOS7", {key::extended, key::f4, '7'}},
  });
}

TEST(InputDecoder, ApplicationModeVt100) {
  check({
      {"up", U"\x1bOA", ext(key::up)},
      {"down", U"\x1bOB", ext(key::down)},
      {"right", U"\x1bOC", ext(key::right)},
      {"left", U"\x1bOD", ext(key::left)},
      {"keypad +", U"\x1bOk", {'+'}},
      {"keypad -", U"\x1bOm", {'-'}},
      {"keypad Enter", U"\x1bOM", {key::enter}},
      {"keypad 0 and 9", U"\x1bOp\x1bOy", {'0', '9'}},
      {"keypad 5", U"\x1bOu", {'5'}},
      {"keypad * / .", U"\x1bOj\x1bOo\x1bOn", {'*', '/', '.'}},
  });
}

TEST(InputDecoder, RxvtAndPutty) {
  check({
      {"F1", U"\x1b[11~", ext(key::f1)},
      {"F2", U"\x1b[12~", ext(key::f2)},
      {"F3", U"\x1b[13~", ext(key::f3)},
      {"F4", U"\x1b[14~", ext(key::f4)},
      {"shift-F2", U"\x1b[12;2~", ext(key::f2)},
      {"F5 means nothing", U"\x1b[15~", {}},
      {"F10 means nothing", U"\x1b[21~", {}},
      {"up", U"\x1b[A", ext(key::up)},
  });
}

TEST(InputDecoder, LinuxConsole) {
  check({
      {"F1", U"\x1b[[A", ext(key::f1)},
      {"F2", U"\x1b[[B", ext(key::f2)},
      {"F3", U"\x1b[[C", ext(key::f3)},
      {"F4", U"\x1b[[D", ext(key::f4)},
      {"F5 means nothing", U"\x1b[[E", {}},
      {"down", U"\x1b[B", ext(key::down)},
  });
}

TEST(InputDecoder, KeysTheGameDoesNotUseLeaveNoTrace) {
  // Each must vanish whole: a leaked Esc would cancel a field or end a game.
  check({
      {"page up", U"\x1b[5~", {}},
      {"home", U"\x1b[H", {}},
      {"home, VT220", U"\x1b[1~", {}},
      {"end, application mode", U"\x1bOF", {}},
      {"insert", U"\x1b[2~", {}},
      {"focus in and out", U"\x1b[I\x1b[O", {}},
      {"an SGR mouse report", U"\x1b[<0;12;5M", {}},
      {"a device attributes reply", U"\x1b[?62;22c", {}},
      {"kitty's Esc", U"\x1b[27u", {}},
      {"F12", U"\x1b[24~", {}},
      {"noise", U"\x1b[" + std::u32string(40, U'1') + U"z", {}},
  });
}

TEST(InputDecoder, AlternativesForF1ToF4) {
  check({
      {"Alt-1", U"\x1b" U"1", ext(key::f1)},
      {"Alt-4", U"\x1b" U"4", ext(key::f4)},
      {"Alt-5 is Esc and 5", U"\x1b" U"5", {key::esc, '5'}},
      {"Esc, wait, 1 is Esc and 1", U"\x1b" + std::u32string(1, kDelay) + U"1", {key::esc, '1'}},
      {"Ctrl-F 1", U"\x06" U"1", ext(key::f1)},
      {"Ctrl-F 3", U"\x06" U"3", ext(key::f3)},
      {"Ctrl-F then another key", U"\x06" U"7", {'7'}},
      {"Ctrl-F then an arrow", U"\x06\x1b[A", ext(key::up)},
      {"Ctrl-F waits as long as it takes", U"\x06" + std::u32string(1, kDelay) + U"2", ext(key::f2)},
  });
}

TEST(InputDecoder, TerminfoSequencesComeFirst) {
  InputDecoder d;
  d.add_sequence(U"\x1b[M", ext(key::f1));     // cons25
  d.add_sequence(U"\x1bP", ext(key::f1));      // vt52
  d.add_sequence(U"\x1b" U"A", ext(key::up));  // vt52
  d.add_sequence(U"\x1b[224z", ext(key::f1));  // sun
  EXPECT_EQ(decode(d, U"\x1b[M"), ext(key::f1));
  EXPECT_EQ(decode(d, U"\x1bP"), ext(key::f1));
  EXPECT_EQ(decode(d, U"\x1b" U"A"), ext(key::up));
  EXPECT_EQ(decode(d, U"\x1b[224z"), ext(key::f1));
  // The built-in rules still hold for everything else.
  EXPECT_EQ(decode(d, U"\x1bOQ"), ext(key::f2));
  EXPECT_EQ(decode(d, U"\x1b" U"2"), ext(key::f2));
  EXPECT_EQ(decode(d, U"\x1bn"), (Keys{key::esc, 'n'}));
  EXPECT_FALSE(d.pending());
}

}  // namespace
