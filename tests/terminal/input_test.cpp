#include "terminal/input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/keys.h"
#include "printers.h"

namespace {

using console::Byte;
using console::Mouse;
using terminal::Events;
using terminal::InputDecoder;
namespace key = console::key;

// Marks the point in an input where the escape delay runs out with nothing more arriving.
const std::string kDelay = "{delay}";

Events decode(InputDecoder& d, std::string_view input) {
  Events out;
  for (;;) {
    auto at = input.find(kDelay);
    d.feed(input.substr(0, at), out);
    if (at == std::string_view::npos) return out;
    d.delay_passed(out);
    input.remove_prefix(at + kDelay.size());
  }
}

Events keys(std::initializer_list<Byte> bytes) {
  Events out;
  for (Byte b : bytes) out.emplace_back(b);
  return out;
}
Events ext(Byte scan) { return keys({key::extended, scan}); }
Events none() { return {}; }
Events click(int row, int col) { return {Mouse{Mouse::Kind::click, row, col}}; }
Events wheel_up(int row, int col) { return {Mouse{Mouse::Kind::wheel_up, row, col}}; }
Events wheel_down(int row, int col) { return {Mouse{Mouse::Kind::wheel_down, row, col}}; }
Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Row {
  const char* what;
  std::string input;
  Events expected;
};

// Each input is followed by a marker key that must come out after what is expected: a
// decoder that swallows too much loses it, and one left inside a sequence holds it back.
void check(const std::vector<Row>& rows, const InputDecoder& setup = {}) {
  for (const char* marker : {"z", "\r"}) {
    for (const Row& r : rows) {
      InputDecoder d = setup;
      Events want = r.expected + keys({static_cast<Byte>(*marker == '\r' ? key::enter : 'z')});
      EXPECT_EQ(decode(d, r.input + marker), want) << r.what << ", then " << testing::PrintToString(marker);
      EXPECT_FALSE(d.pending()) << r.what << ": left a sequence open";
    }
  }
}

TEST(InputDecoder, PlainKeys) {
  check({
      {"carriage return", "\r", keys({key::enter})},
      {"line feed", "\n", keys({key::enter})},
      {"DEL as backspace", "\x7f", keys({key::backspace})},
      {"Ctrl-H as backspace", "\b", keys({key::backspace})},
      {"digits and signs", "12+-", keys({'1', '2', '+', '-'})},
      {"letters", "yn vh", keys({'y', 'n', ' ', 'v', 'h'})},
      {"a dollar sign", "$", keys({'$'})},
      {"Cyrillic letters as UTF-8", "Зч", keys({0x87, 0xB7})},
      {"a character MIK lacks", "€", none()},
      {"a character beyond the BMP", "\xf0\x9f\x98\x80", none()},
      {"tab and other control keys", "\t\x01\x02\x07\x1a", none()},
      {"C1 controls as UTF-8", "\xc2\x9b\xc2\x85", none()},
  });
}

TEST(InputDecoder, AnInvalidByteIsDroppedAlone) {
  check({
      {"FF", "\xff", none()},
      {"F5", "\xf5", none()},
      {"a lone lead byte", "\xc3", none()},
      {"a lone continuation byte", "\x80", none()},
      {"a raw C1 CSI", "\x9b" "A", keys({'A'})},
      {"overlong slash", "\xc0\xaf", none()},
      {"overlong three-byte form", "\xe0\x80\xaf", none()},
      {"overlong four-byte form", "\xf0\x80\x80\xaf", none()},
      {"a surrogate", "\xed\xa0\x80", none()},
      {"past U+10FFFF", "\xf4\x90\x80\x80", none()},
      {"a five-byte form", "\xf8\x88\x80\x80\x80", none()},
      {"a lead byte cut by a letter", "\xd0y", keys({'y'})},
      {"a lead byte cut by the next character", "\xd0\xd0\x97", keys({0x87})},
      {"a three-byte form cut short", "\xe2\x82y", keys({'y'})},
      {"a lead byte cut by Esc", "\xd0\x1b[A", ext(key::up)},
      {"a lead byte cut by Enter", "\xe2\r", keys({key::enter})},
      {"a lead byte and then a pause", "\xd0" + kDelay + "\x97", none()},
      {"junk around a letter", "\xff\xc3\x80\xd0\x97\xed\xa0", keys({0x87})},
  });
}

TEST(InputDecoder, SingleByteCharset) {
  InputDecoder koi8;
  std::array<char32_t, 128> upper{};
  upper[0xE1 - 0x80] = U'А';  // KOI8-R
  upper[0xDE - 0x80] = U'Ч';
  koi8.set_single_byte_charset(upper);
  check({
            {"letters", "\xe1\xde", keys({0x80, 0x97})},
            {"a byte the charset lacks", "\xc3", none()},
            {"with Esc sequences around", "\x1b[A\xe1\x1bOP", ext(key::up) + keys({0x80}) + ext(key::f1)},
        },
        koi8);
}

TEST(InputDecoder, EscAloneNeedsTheDelay) {
  InputDecoder d;
  EXPECT_EQ(decode(d, "\x1b"), none());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(decode(d, kDelay), keys({key::esc}));
  EXPECT_FALSE(d.pending());
}

TEST(InputDecoder, EscCombinations) {
  check({
      {"Esc, then a pause", "\x1b" + kDelay, keys({key::esc})},
      {"Esc twice", "\x1b\x1b" + kDelay, keys({key::esc, key::esc})},
      {"Esc then a letter typed later", "\x1b" + kDelay + "n", keys({key::esc, 'n'})},
      {"Esc then a letter at once", "\x1bn", keys({key::esc, 'n'})},
      {"Esc then Enter at once", "\x1b\r", keys({key::esc, key::enter})},
      {"Alt with a Cyrillic letter", "\x1b\xd1\x87", keys({key::esc, 0xB7})},
      {"Esc then [ typed", "\x1b[" + kDelay, keys({key::esc, '['})},
      {"Esc then O typed", "\x1bO" + kDelay, keys({key::esc, 'O'})},
      {"Esc then ] typed", "\x1b]" + kDelay, keys({key::esc, ']'})},
      {"Esc then P typed", "\x1bP" + kDelay, keys({key::esc, 'P'})},
      {"Esc before an arrow", "\x1b\x1b[A", keys({key::esc}) + ext(key::up)},
      {"a sequence cut short", "\x1b[1;" + kDelay + "x", keys({'x'})},
      {"a sequence cut by a control key", "\x1b[1;\r", keys({key::enter})},
      {"a sequence cut by another", "\x1b[1;\x1b[B", ext(key::down)},
  });
}

TEST(InputDecoder, XtermVteAndKitty) {
  check({
      {"up", "\x1b[A", ext(key::up)},
      {"down", "\x1b[B", ext(key::down)},
      {"right", "\x1b[C", ext(key::right)},
      {"left", "\x1b[D", ext(key::left)},
      {"ctrl-up", "\x1b[1;5A", ext(key::up)},
      {"F1", "\x1bOP", ext(key::f1)},
      {"F2", "\x1bOQ", ext(key::f2)},
      {"F3", "\x1bOR", ext(key::f3)},
      {"F4", "\x1bOS", ext(key::f4)},
      {"shift-F1", "\x1b[1;2P", ext(key::f1)},
      {"old shift-F3", "\x1bO2R", ext(key::f3)},
      {"F4 then a digit", "\x1bOS7", ext(key::f4) + keys({'7'})},
      {"a position report is no F3", "\x1b[12;40R", none()},
  });
}

TEST(InputDecoder, ApplicationModeVt100) {
  check({
      {"up", "\x1bOA", ext(key::up)},
      {"down", "\x1bOB", ext(key::down)},
      {"right", "\x1bOC", ext(key::right)},
      {"left", "\x1bOD", ext(key::left)},
      {"keypad +", "\x1bOk", keys({'+'})},
      {"keypad -", "\x1bOm", keys({'-'})},
      {"keypad Enter", "\x1bOM", keys({key::enter})},
      {"keypad 0 and 9", "\x1bOp\x1bOy", keys({'0', '9'})},
      {"keypad 5", "\x1bOu", keys({'5'})},
      {"keypad * / .", "\x1bOj\x1bOo\x1bOn", keys({'*', '/', '.'})},
  });
}

TEST(InputDecoder, RxvtAndPutty) {
  check({
      {"F1", "\x1b[11~", ext(key::f1)},
      {"F2", "\x1b[12~", ext(key::f2)},
      {"F3", "\x1b[13~", ext(key::f3)},
      {"F4", "\x1b[14~", ext(key::f4)},
      {"shift-F2", "\x1b[12;2~", ext(key::f2)},
      {"F5 means nothing", "\x1b[15~", none()},
      {"F10 means nothing", "\x1b[21~", none()},
      {"up", "\x1b[A", ext(key::up)},
  });
}

TEST(InputDecoder, LinuxConsole) {
  check({
      {"F1", "\x1b[[A", ext(key::f1)},
      {"F2", "\x1b[[B", ext(key::f2)},
      {"F3", "\x1b[[C", ext(key::f3)},
      {"F4", "\x1b[[D", ext(key::f4)},
      {"F5 means nothing", "\x1b[[E", none()},
      {"down", "\x1b[B", ext(key::down)},
      {"cut short", "\x1b[[" + kDelay, none()},
  });
}

TEST(InputDecoder, KeysTheGameDoesNotUseLeaveNoTrace) {
  // Each must vanish whole: a leaked Esc would cancel a field or end a game.
  check({
      {"page up", "\x1b[5~", none()},
      {"home", "\x1b[H", none()},
      {"home, VT220", "\x1b[1~", none()},
      {"end, application mode", "\x1bOF", none()},
      {"insert", "\x1b[2~", none()},
      {"F12", "\x1b[24~", none()},
      {"kitty's Esc", "\x1b[27u", none()},
      {"kitty's shifted a", "\x1b[97;2u", none()},
  });
}

TEST(InputDecoder, WhatTerminalsSendUnaskedIsSwallowedWhole) {
  const std::string long_title(4000, 't');
  check({
      {"OSC colour reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", none()},
      {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", none()},
      {"OSC with UTF-8 and junk inside", "\x1b]2;Зч\xff\x80\x07", none()},
      {"OSC of 4000 bytes", "\x1b]2;" + long_title + "\x07", none()},
      {"OSC cut off by a key sequence", "\x1b]2;title\x1b[A", ext(key::up)},
      {"DCS reply", "\x1bP1$r0m\x1b\\", none()},
      {"DCS with a BEL-less tail", "\x1bP>|XTerm(390)\x1b\\", none()},
      {"APC", "\x1b_Gi=1;OK\x1b\\", none()},
      {"PM", "\x1b^private\x1b\\", none()},
      {"SOS", "\x1bXstring\x1b\\", none()},
      {"a string terminator alone", "\x1b\\", none()},
      {"device attributes", "\x1b[?62;22c", none()},
      {"secondary device attributes", "\x1b[>41;390;0c", none()},
      {"a mode report", "\x1b[?1000;1$y", none()},
      {"a position report", "\x1b[24;80R", none()},
      {"focus in and out", "\x1b[I\x1b[O", none()},
      {"bracketed paste: the text counts, the markers do not", "\x1b[200~ab\x1b[201~", keys({'a', 'b'})},
      {"a control sequence too long to be a key", "\x1b[" + std::string(40, '1') + "A", none()},
  });
}

TEST(InputDecoder, StringsAndSequencesAreBounded) {
  // An endless string or sequence is noise: after the bound, bytes are read afresh.
  for (const std::string start : {"\x1b]", "\x1bP", "\x1b[", "\x1bO"}) {
    InputDecoder d;
    std::string noise = start + std::string(InputDecoder::kLongestString, '1');
    Events got = decode(d, noise + "z");
    ASSERT_FALSE(got.empty()) << testing::PrintToString(start);
    EXPECT_EQ(got.back(), console::Input{Byte{'z'}}) << testing::PrintToString(start);
    EXPECT_LT(got.size(), 5u) << testing::PrintToString(start) << ": the bound came late";
    EXPECT_FALSE(d.pending());
  }
}

TEST(InputDecoder, ACutStringGivesUpAfterThePause) {
  // A reply cut short must not keep the keys typed later for the rest of a string.
  check({
      {"OSC", "\x1b]11;rgb:00" + kDelay + "n", keys({'n'})},
      {"DCS", "\x1bP1$r" + kDelay + "n", keys({'n'})},
      {"OSC at its Esc", "\x1b]11;x\x1b" + kDelay + "n", keys({'n'})},
      {"X10 mouse", "\x1b[M #" + kDelay + "n", keys({'n'})},
  });
}

TEST(InputDecoder, MouseReports) {
  check({
      // SGR (mode 1006): Esc [ < button ; column ; row, M on press and m on release.
      {"SGR left press", "\x1b[<0;12;5M", click(4, 11)},
      {"SGR left release", "\x1b[<0;12;5m", none()},
      {"SGR middle and right", "\x1b[<1;2;2M\x1b[<2;2;2M", none()},
      {"SGR drag", "\x1b[<32;13;5M", none()},
      {"SGR move, no button", "\x1b[<35;13;5M", none()},
      {"SGR ctrl-click", "\x1b[<16;1;1M", click(0, 0)},
      {"SGR wheel", "\x1b[<64;40;10M\x1b[<65;40;10M", wheel_up(9, 39) + wheel_down(9, 39)},
      {"SGR horizontal wheel", "\x1b[<66;1;1M\x1b[<67;1;1M", none()},
      {"SGR far corner", "\x1b[<0;300;100M", click(99, 299)},
      {"SGR with a missing number", "\x1b[<0;5M", none()},
      {"SGR with a zero coordinate", "\x1b[<0;0;5M", none()},
      {"SGR with huge numbers", "\x1b[<0;99999999999;1M", none()},
      // X10 (mode 1000 without 1006): Esc [ M and three bytes, each 32 more than its value.
      {"X10 left press", "\x1b[M #%", click(4, 2)},
      {"X10 release", "\x1b[M##%", none()},
      {"X10 wheel", "\x1b[M`!!\x1b[Ma!!", wheel_up(0, 0) + wheel_down(0, 0)},
      {"X10 bytes above 7Fh are not UTF-8", "\x1b[M \xd0\xd0", click(175, 175)},
      {"X10 bytes that look like Esc and Enter", "\x1b[M \x1b\r", none()},
      // urxvt (mode 1015): Esc [ button+32 ; column ; row M.
      {"urxvt left press", "\x1b[32;12;5M", click(4, 11)},
      {"urxvt release", "\x1b[35;12;5M", none()},
      {"urxvt wheel down", "\x1b[97;3;4M", wheel_down(3, 2)},
  });
}

TEST(InputDecoder, AlternativesForF1ToF4) {
  check({
      {"Alt-1", "\x1b" "1", ext(key::f1)},
      {"Alt-4", "\x1b" "4", ext(key::f4)},
      {"Alt-5 is Esc and 5", "\x1b" "5", keys({key::esc, '5'})},
      {"Esc, wait, 1 is Esc and 1", "\x1b" + kDelay + "1", keys({key::esc, '1'})},
      {"Ctrl-F 1", "\x06" "1", ext(key::f1)},
      {"Ctrl-F 3", "\x06" "3", ext(key::f3)},
      {"Ctrl-F then another key", "\x06" "7", keys({'7'})},
      {"Ctrl-F then an arrow", "\x06\x1b[A", ext(key::up)},
      {"Ctrl-F waits as long as it takes", "\x06" + kDelay + "2", ext(key::f2)},
  });
}

TEST(InputDecoder, TerminfoSequencesComeFirst) {
  InputDecoder d;
  d.add_sequence("\x1b[M", {key::extended, key::f1});    // cons25
  d.add_sequence("\x1bP", {key::extended, key::f1});      // vt52
  d.add_sequence("\x1b" "A", {key::extended, key::up});   // vt52
  d.add_sequence("\x1b[224z", {key::extended, key::f1});  // sun
  d.add_sequence("\x1bxy", {key::extended, key::f2});     // made up: a prefix of its own
  check(
      {
          {"cons25 F1, not an X10 report", "\x1b[M", ext(key::f1)},
          {"vt52 F1, not a DCS", "\x1bP", ext(key::f1)},
          {"vt52 up", "\x1b" "A", ext(key::up)},
          {"sun F1", "\x1b[224z", ext(key::f1)},
          {"a sequence of three", "\x1bxy", ext(key::f2)},
          {"its prefix and another key", "\x1bxn", keys({key::esc, 'x', 'n'})},
          {"its prefix and a pause", "\x1bx" + kDelay, keys({key::esc, 'x'})},
          // The built-in rules still hold for everything else.
          {"xterm F2", "\x1bOQ", ext(key::f2)},
          {"Alt-2", "\x1b" "2", ext(key::f2)},
          {"Esc and a letter", "\x1bn", keys({key::esc, 'n'})},
          {"an SGR click", "\x1b[<0;1;1M", click(0, 0)},
      },
      d);
}

TEST(InputDecoder, NoKeyIsLostAfterAnyTwoBytes) {
  // Whatever two bytes come first, an Enter after the escape delay arrives, and last.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      InputDecoder d;
      std::string input{static_cast<char>(a), static_cast<char>(b)};
      Events got = decode(d, input + kDelay + "\r");
      ASSERT_FALSE(got.empty()) << testing::PrintToString(input);
      ASSERT_EQ(got.back(), console::Input{key::enter}) << testing::PrintToString(input);
      ASSERT_FALSE(d.pending()) << testing::PrintToString(input);
    }
  }
}

TEST(InputDecoder, NoKeyIsLostAfterRandomSequenceFragments) {
  // Streams built from the bytes that start, fill and end sequences, strings and characters.
  const std::string alphabet = "\x1b\x1b\x1b[[]OPX_^\\<?;;0159MmA~u\x07\x18\r\x06\x80\xbf\xc3\xe2\xf0\xff z";
  std::mt19937 random(7);
  for (int run = 0; run < 20000; ++run) {
    std::string input(random() % 16 + 1, ' ');
    for (char& c : input) c = alphabet[random() % alphabet.size()];
    InputDecoder d;
    Events got = decode(d, input + kDelay + "\r");
    ASSERT_FALSE(got.empty()) << testing::PrintToString(input);
    ASSERT_EQ(got.back(), console::Input{key::enter}) << testing::PrintToString(input);
    ASSERT_FALSE(d.pending()) << testing::PrintToString(input);
  }
}

}  // namespace
