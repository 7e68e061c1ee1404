/*
 * Feeds byte strings to the terminal input decoder and compares the key and mouse events that come
 * out with what a PC keyboard would give. Most tests are tables of rows run through check(), which
 * copies a prepared decoder for each row, adds a marker key and demands that the marker comes out
 * last with nothing left pending. decode() plays the part of the terminal: it splits the input at
 * the delay marker and tells the decoder there that the wait is over, so timing is tested without
 * a clock. The remaining tests drive one decoder directly, for state kept between calls, for
 * bounds on length, and for exhaustive and random inputs.
 */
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

// The decoder is taken by reference, so a sequence begun in one call can go on in the next. Input
// that does not end in the delay marker leaves an unfinished sequence open, which is what the
// pending() checks look at.
Events decode(InputDecoder& d, std::string_view input) {
  Events out;
  for (;;) {
    auto at = input.find(kDelay);
    // With no marker left, `at` is npos and substr takes the whole rest. A marker at the very
    // start or end just gives an empty feed, so the delay can also be tested by itself.
    d.feed(input.substr(0, at), out);
    if (at == std::string_view::npos) return out;
    d.delay_passed(out);
    // Drops the fed part along with the marker, or the marker's own letters would be typed into
    // the decoder.
    input.remove_prefix(at + kDelay.size());
  }
}

Events keys(std::initializer_list<Byte> bytes) {
  Events out;
  for (Byte b : bytes) out.emplace_back(b);
  return out;
}
// An extended key is two events, 0 and then its scan code, just as a PC program reads it in two
// steps. Expected lists and size counts must reckon with both.
Events ext(Byte scan) { return keys({key::extended, scan}); }
Events none() { return {}; }
// Row first and both counted from 0, while the reports carry the column first and count from 1:
// the report "0;12;5M" is click(4, 11).
Events click(int row, int col) { return {Mouse{Mouse::Kind::click, row, col}}; }
Events wheel_up(int row, int col) { return {Mouse{Mouse::Kind::wheel_up, row, col}}; }
Events wheel_down(int row, int col) { return {Mouse{Mouse::Kind::wheel_down, row, col}}; }
// Appends in order, so a row with several keys also checks where one sequence ends and the next
// begins.
Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The input is a std::string and not a char pointer, because some rows hold a NUL byte that a C
// string would end at.
struct Row {
  const char* what;
  std::string input;
  Events expected;
};

// Every event is a key byte the PC gives, an extended key whole, or a mouse event.
void expect_in_range(const Events& got, const std::string& input) {
  // Walks the events in pairs where needed. A 0 must be followed by a byte that is_scan_code()
  // accepts; mouse events and other key bytes pass as they are.
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto* b = std::get_if<Byte>(&got[i]);
    if (!b || *b != key::extended) continue;
    // An ASSERT in a helper leaves the helper alone; the calling test goes on with its next input.
    ASSERT_LT(i + 1, got.size()) << testing::PrintToString(input) << ": 0 without a scan code";
    const auto* scan = std::get_if<Byte>(&got[i + 1]);
    ASSERT_TRUE(scan && terminal::is_scan_code(*scan)) << testing::PrintToString(input);
    // Skips the scan code just judged, so that it is not looked at again as a key of its own.
    ++i;
  }
}

// Each input is followed by a marker key that must come out after what is expected: a
// decoder that swallows too much loses it, and one left inside a sequence holds it back.
void check(const std::vector<Row>& rows, const InputDecoder& setup = {}) {
  // Two markers, since each misses something. An open control sequence would take "z" as its final
  // byte and lose it, but is cut by Enter, which still arrives ("\x1b[1;\r" gives Enter). With
  // Enter alone such a decoder would pass.
  for (const char* marker : {"z", "\r"}) {
    for (const Row& r : rows) {
      // A fresh copy for each row keeps what one row leaves behind out of the next, while
      // sequences and charsets added to `setup` carry over.
      InputDecoder d = setup;
      Events want = r.expected + keys({static_cast<Byte>(*marker == '\r' ? key::enter : 'z')});
      // The marker follows at once, with no delay between. A row that ends in a bare Esc, or in
      // Esc and a byte that can open a longer sequence, therefore has to carry kDelay itself, or
      // the marker would be read as part of it.
      Events got = decode(d, r.input + marker);
      EXPECT_EQ(got, want) << r.what << ", then " << testing::PrintToString(marker);
      expect_in_range(got, r.input);
      EXPECT_FALSE(d.pending()) << r.what << ": left a sequence open";
    }
  }
}

// Letters come out in the MIK code page, not as Unicode: capitals start at 80h and small letters
// at A0h, so З, the eighth, is 87h and ч is A0h + 17h = B7h. A character without a place there
// gives no event at all. U+009B written as UTF-8 is such a character and must not open a control
// sequence.
TEST(InputDecoder, PlainKeys) {
  check({
      {"carriage return", "\r", keys({key::enter})},
      {"DEL as backspace", "\x7f", keys({key::backspace})},
      {"Ctrl-H as backspace", "\b", keys({key::backspace})},
      {"digits and signs", "12+-", keys({'1', '2', '+', '-'})},
      {"letters", "yn vh", keys({'y', 'n', ' ', 'v', 'h'})},
      {"a dollar sign", "$", keys({'$'})},
      {"Cyrillic letters as UTF-8", "Зч", keys({0x87, 0xB7})},
      {"a character MIK lacks", "€", none()},
      {"a character beyond the BMP", "\xf0\x9f\x98\x80", none()},
      {"C1 controls as UTF-8", "\xc2\x9b\xc2\x85", none()},
  });
}

// NUL is the exception among these bytes: since 0 announces an extended key, it becomes 0 and scan
// code 03h. Line feed and carriage return stay apart, as Ctrl-Enter and Enter. The marker after
// the Ctrl-F row shows that Ctrl-F does not swallow an ordinary key after it.
TEST(InputDecoder, ControlKeysAreTheirBytes) {
  // The terminal sends them as the PC gives them; Ctrl-C, Ctrl-Z and Ctrl-\ never arrive
  // (they are signals), nor do Ctrl-S and Ctrl-Q while flow control is on.
  check({
      {"Tab", "\t", keys({key::tab})},
      {"Ctrl-A, Ctrl-B, Ctrl-G", "\x01\x02\x07", keys({0x01, 0x02, 0x07})},
      {"Ctrl-S, Ctrl-Q, Ctrl-V, Ctrl-O", "\x13\x11\x16\x0f", keys({0x13, 0x11, 0x16, 0x0F})},
      {"Ctrl-Z as a byte", "\x1a", keys({0x1A})},
      {"Ctrl-J, Ctrl-Enter", "\n", keys({key::ctrl_enter})},
      {"Ctrl-\\, Ctrl-], Ctrl-^, Ctrl-_", "\x1c\x1d\x1e\x1f", keys({0x1C, 0x1D, 0x1E, 0x1F})},
      {"Ctrl-Space and Ctrl-2 send NUL", std::string(1, '\0'), ext(0x03)},
      {"Ctrl-F is a key too", "\x06", keys({0x06})},
  });
}

// Shift makes no difference to the code: Alt with "!" gives 78h, the place of the 1 key, although
// Alt with a plain 1 stands in for F1. A failed character after Esc takes the Esc with it, so
// "\x1b\xd1y" leaves just y. Literals are split where a hex digit follows, because "\x1ba" would
// be read as one escape.
TEST(InputDecoder, AltAndAKeyAsThePcGivesThem) {
  // Esc and a key at once, as terminals send Alt with it: 0 and the key's scan code.
  check({
      {"Alt-Q, Alt-P", "\x1bq\x1bp", ext(0x10) + ext(0x19)},
      {"Alt-A, Alt-L", "\x1b" "a\x1bl", ext(0x1E) + ext(0x26)},
      {"Alt-Z, Alt-M", "\x1bz\x1bm", ext(0x2C) + ext(0x32)},
      {"Alt-X, not Esc", "\x1bx", ext(0x2D)},
      {"Alt-N with Shift", "\x1bN", ext(0x31)},
      {"Alt-6, Alt-9, Alt-0", "\x1b" "6\x1b" "9\x1b" "0", ext(0x7D) + ext(0x80) + ext(0x81)},
      {"Alt-minus, Alt-equals", "\x1b-\x1b=", ext(0x82) + ext(0x83)},
      {"Alt and a sign with Shift", "\x1b!\x1b+", ext(0x78) + ext(0x83)},
      {"Alt-; Alt-, Alt-/", "\x1b;\x1b,\x1b/", ext(0x27) + ext(0x33) + ext(0x35)},
      {"Alt-Enter", "\x1b\r", ext(0x1C)},
      {"Alt-Tab", "\x1b\t", ext(0xA5)},
      {"Alt-Backspace", "\x1b\x7f\x1b\b", ext(0x0E) + ext(0x0E)},
      {"Alt-Space is a space", "\x1b ", keys({' '})},
      {"Ctrl-Alt-A: Alt wins", "\x1b\x01", ext(0x1E)},
      {"Alt with a Cyrillic letter has no code", "\x1b\xd1\x87", none()},
      {"Alt with a character cut short", "\x1b\xd1y", keys({'y'})},
      // Esc and a byte that starts a sequence, then nothing: Alt and that key.
      {"Alt-[", "\x1b[" + kDelay, ext(0x1A)},
      {"Alt-O", "\x1bO" + kDelay, ext(0x18)},
      {"Alt-]", "\x1b]" + kDelay, ext(0x1B)},
      {"Alt-P with Shift", "\x1bP" + kDelay, ext(0x19)},
      {"Alt-X with Shift", "\x1bX" + kDelay, ext(0x2D)},
      {"Alt-_ is Alt-minus", "\x1b_" + kDelay, ext(0x82)},
  });
}

// A lone Esc cannot be told from the start of a sequence until time passes. It gives no event but
// is reported as pending, which tells the caller that a delay has to be timed; the second call
// feeds nothing except that delay.
TEST(InputDecoder, EscAloneNeedsTheDelay) {
  InputDecoder d;
  EXPECT_EQ(decode(d, "\x1b"), none());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(decode(d, kDelay), keys({key::esc}));
  EXPECT_FALSE(d.pending());
}

// What a first Esc means depends on what the second one begins. Before a letter, a click or a
// reply it is the Esc key; before a cursor or function key it is Alt, as the rxvt rows show. A
// sequence cut after its parameters gives nothing, whereas a bare "\x1b[" followed by the delay is
// Alt-[.
TEST(InputDecoder, EscCombinations) {
  check({
      {"Esc, then a pause", "\x1b" + kDelay, keys({key::esc})},
      {"Esc twice", "\x1b\x1b" + kDelay, keys({key::esc, key::esc})},
      {"Esc three times", "\x1b\x1b\x1b" + kDelay, keys({key::esc, key::esc, key::esc})},
      {"Esc then a letter typed later", "\x1b" + kDelay + "n", keys({key::esc, 'n'})},
      {"Esc, then Alt-N", "\x1b\x1bn", keys({key::esc}) + ext(0x31)},
      {"Esc, then a click", "\x1b\x1b[<0;1;1M", keys({key::esc}) + click(0, 0)},
      {"Esc, then a reply", "\x1b\x1b]11;x\x07", keys({key::esc})},
      {"Esc, then Alt-[", "\x1b\x1b[" + kDelay, keys({key::esc}) + ext(0x1A)},
      {"a string terminator alone", "\x1b\\", none()},
      {"a sequence cut short", "\x1b[1;" + kDelay + "x", keys({'x'})},
      {"a sequence cut by a control key", "\x1b[1;\r", keys({key::enter})},
      {"a sequence cut by another", "\x1b[1;\x1b[B", ext(key::down)},
  });
}

// The number after the semicolon is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 5 is
// Ctrl, 6 is Ctrl-Shift, 7 is Ctrl-Alt and 9 is Meta. The PC has one code per key for each
// modifier, so when several are held Alt goes before Ctrl and Ctrl before Shift. The final R is
// shared by F3 with a modifier and by the cursor position report, and the report for row 12,
// column 40 must not become a key.
TEST(InputDecoder, XtermAndVte) {
  check({
      {"up, down, right, left", "\x1b[A\x1b[B\x1b[C\x1b[D",
       ext(key::up) + ext(key::down) + ext(key::right) + ext(key::left)},
      {"application cursor keys", "\x1bOA\x1bOD", ext(key::up) + ext(key::left)},
      {"Home, End", "\x1b[H\x1b[F", ext(0x47) + ext(0x4F)},
      {"Home, End in application mode", "\x1bOH\x1bOF", ext(0x47) + ext(0x4F)},
      {"Insert, Delete", "\x1b[2~\x1b[3~", ext(0x52) + ext(0x53)},
      {"Page Up, Page Down", "\x1b[5~\x1b[6~", ext(0x49) + ext(0x51)},
      {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
      {"F5-F7", "\x1b[15~\x1b[17~\x1b[18~", ext(0x3F) + ext(0x40) + ext(0x41)},
      {"F8-F10", "\x1b[19~\x1b[20~\x1b[21~", ext(0x42) + ext(0x43) + ext(0x44)},
      {"F11, F12", "\x1b[23~\x1b[24~", ext(0x85) + ext(0x86)},
      {"Shift-F1, Shift-F4", "\x1b[1;2P\x1b[1;2S", ext(0x54) + ext(0x57)},
      {"Shift-F5, Shift-F10", "\x1b[15;2~\x1b[21;2~", ext(0x58) + ext(0x5D)},
      {"Shift-F11, Shift-F12", "\x1b[23;2~\x1b[24;2~", ext(0x87) + ext(0x88)},
      {"Ctrl-F1, Ctrl-F10", "\x1b[1;5P\x1b[21;5~", ext(0x5E) + ext(0x67)},
      {"Ctrl-F11, Ctrl-F12", "\x1b[23;5~\x1b[24;5~", ext(0x89) + ext(0x8A)},
      {"Alt-F1, Alt-F10", "\x1b[1;3P\x1b[21;3~", ext(0x68) + ext(0x71)},
      {"Alt-F11, Alt-F12", "\x1b[23;3~\x1b[24;3~", ext(0x8B) + ext(0x8C)},
      {"Ctrl-Shift-F1: Ctrl wins", "\x1b[1;6P", ext(0x5E)},
      {"Ctrl-Alt-F2: Alt wins", "\x1b[1;7Q", ext(0x69)},
      {"Meta-F1 as Alt", "\x1b[1;9P", ext(0x68)},
      {"Ctrl-Left, Ctrl-Right", "\x1b[1;5D\x1b[1;5C", ext(0x73) + ext(0x74)},
      {"Ctrl-Home, Ctrl-End", "\x1b[1;5H\x1b[1;5F", ext(0x77) + ext(0x75)},
      {"Ctrl-Page Up, Ctrl-Page Down", "\x1b[5;5~\x1b[6;5~", ext(0x84) + ext(0x76)},
      {"Ctrl-Up, Ctrl-Down", "\x1b[1;5A\x1b[1;5B", ext(0x8D) + ext(0x91)},
      {"Ctrl-Insert, Ctrl-Delete", "\x1b[2;5~\x1b[3;5~", ext(0x92) + ext(0x93)},
      {"Shift and the cursor block: the plain codes", "\x1b[1;2D\x1b[1;2H\x1b[6;2~",
       ext(0x4B) + ext(0x47) + ext(0x51)},
      {"Alt-Left, Alt-Up, Alt-Home", "\x1b[1;3D\x1b[1;3A\x1b[1;3H", ext(0x9B) + ext(0x98) + ext(0x97)},
      {"Alt-Delete, Alt-Page Down", "\x1b[3;3~\x1b[6;3~", ext(0xA3) + ext(0xA1)},
      {"Shift-Tab", "\x1b[Z", ext(0x0F)},
      {"old xterm Shift-F3", "\x1bO2R", ext(0x56)},
      {"F4 then a digit", "\x1bOS7", ext(key::f4) + keys({'7'})},
      {"a position report is no F3", "\x1b[12;40R", none()},
      // modifyOtherKeys: Esc [ 27 ; modifiers ; character ~
      {"Ctrl-Enter", "\x1b[27;5;13~", keys({key::ctrl_enter})},
      {"Ctrl-Tab", "\x1b[27;5;9~", ext(0x94)},
      {"Ctrl-A", "\x1b[27;5;97~", keys({0x01})},
      {"Alt-A", "\x1b[27;3;97~", ext(0x1E)},
      {"Alt-Enter", "\x1b[27;3;13~", ext(0x1C)},
      {"Ctrl-Backspace", "\x1b[27;5;127~", keys({0x7F})},
  });
}

// Here the first number is the character itself: 97 is a, and 1095 is U+0447, ч, which comes out
// as B7h. Ctrl keeps the low five bits of a letter, so 122 becomes 1Ah. The modifier sum goes on
// with Hyper as 16, so 17 is Hyper alone; the PC has nothing for it, and the key must vanish
// rather than be typed as a plain a.
TEST(InputDecoder, KittyKeyboard) {
  check({
      {"Esc", "\x1b[27u", keys({key::esc})},
      {"Enter, Tab, Backspace", "\x1b[13u\x1b[9u\x1b[127u", keys({key::enter, key::tab, key::backspace})},
      {"Ctrl-Enter", "\x1b[13;5u", keys({key::ctrl_enter})},
      {"Shift-Tab", "\x1b[9;2u", ext(0x0F)},
      {"Shift-A, Shift-1", "\x1b[97;2u\x1b[49;2u", keys({'A', '!'})},
      {"Ctrl-A, Ctrl-Z", "\x1b[97;5u\x1b[122;5u", keys({0x01, 0x1A})},
      {"Alt-A, Alt-Esc", "\x1b[97;3u\x1b[27;3u", ext(0x1E) + ext(0x01)},
      {"Alt-1 stands in for F1", "\x1b[49;3u", ext(key::f1)},
      {"a Cyrillic letter", "\x1b[1095u", keys({0xB7})},
      {"F13 has no code", "\x1b[57376u", none()},
      {"Hyper-A has no code", "\x1b[97;17u", none()},
      {"Ctrl-Cyrillic has no code", "\x1b[1095;5u", none()},
  });
}

// The final byte carries the modifier: ~ for none, $ for Shift, ^ for Ctrl and @ for both. In the
// mode report, $ comes before the final y, so the decoder must not stop at it there, or the y
// would be typed. Alt is an extra Esc in front, which must join the key instead of coming out as
// Esc.
TEST(InputDecoder, Rxvt) {
  check({
      {"F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
      {"F5, F10", "\x1b[15~\x1b[21~", ext(0x3F) + ext(0x44)},
      {"F11 (and Shift-F1, which is sent the same)", "\x1b[23~", ext(0x85)},
      {"Shift-F3, Shift-F4", "\x1b[25~\x1b[26~", ext(0x56) + ext(0x57)},
      {"Shift-F5, Shift-F6, Shift-F7", "\x1b[28~\x1b[29~\x1b[31~", ext(0x58) + ext(0x59) + ext(0x5A)},
      {"Shift-F10", "\x1b[34~", ext(0x5D)},
      {"Shift-F11, Shift-F12", "\x1b[23$\x1b[24$", ext(0x87) + ext(0x88)},
      {"Ctrl-F1, Ctrl-F10, Ctrl-F12", "\x1b[11^\x1b[21^\x1b[24^", ext(0x5E) + ext(0x67) + ext(0x8A)},
      {"Ctrl-Shift-F1", "\x1b[11@", ext(0x5E)},
      {"Home, End", "\x1b[7~\x1b[8~", ext(0x47) + ext(0x4F)},
      {"Shift-Home, Shift-Insert", "\x1b[7$\x1b[2$", ext(0x47) + ext(0x52)},
      {"Ctrl-Home, Ctrl-End", "\x1b[7^\x1b[8^", ext(0x77) + ext(0x75)},
      {"Ctrl-Page Up, Ctrl-Page Down", "\x1b[5^\x1b[6^", ext(0x84) + ext(0x76)},
      {"Ctrl-Delete", "\x1b[3^", ext(0x93)},
      {"Shift-Up, Shift-Left", "\x1b[a\x1b[d", ext(0x48) + ext(0x4B)},
      {"Ctrl-Up, Ctrl-Left, Ctrl-Right", "\x1bOa\x1bOd\x1bOc", ext(0x8D) + ext(0x73) + ext(0x74)},
      {"Alt-Left: Esc before the key", "\x1b\x1b[D", ext(0x9B)},
      {"Alt-F1, Alt-Home", "\x1b\x1b[11~\x1b\x1b[7~", ext(0x68) + ext(0x97)},
      {"Alt-Up in application mode", "\x1b\x1bOA", ext(0x98)},
      {"Alt-X", "\x1bx", ext(0x2D)},
      {"Shift-Tab", "\x1b[Z", ext(0x0F)},
      {"a mode report is no key", "\x1b[?1000;1$y", none()},
  });
}

TEST(InputDecoder, LinuxConsole) {
  InputDecoder linux_keys;  // the sequences its terminfo entry adds
  // Without this, Esc and Tab together are Alt-Tab, A5h, as the Alt test expects. The added
  // sequence has to win over that rule.
  linux_keys.add_sequence("\x1b\t", {key::extended, key::shift_tab});
  // F1 to F5 have a second bracket, which would itself be a valid final byte of a control
  // sequence. Ending there would type the letter after it. Cut short by the delay, the two
  // brackets give nothing, unlike a single one, which is Alt-[.
  check(
      {
          {"F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
           ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E) + ext(0x3F)},
          {"F6, F10, F11, F12", "\x1b[17~\x1b[21~\x1b[23~\x1b[24~", ext(0x40) + ext(0x44) + ext(0x85) + ext(0x86)},
          {"Shift-F3, Shift-F8", "\x1b[25~\x1b[32~", ext(0x56) + ext(0x5B)},
          {"Home, End", "\x1b[1~\x1b[4~", ext(0x47) + ext(0x4F)},
          {"Insert, Delete, Page Up, Page Down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
           ext(0x52) + ext(0x53) + ext(0x49) + ext(0x51)},
          {"down", "\x1b[B", ext(key::down)},
          {"Shift-Tab", "\x1b\t", ext(0x0F)},
          {"Alt-X", "\x1bx", ext(0x2D)},
          {"the keypad's middle key", "\x1b[G", none()},
          {"cut short", "\x1b[[" + kDelay, none()},
      },
      linux_keys);
}

// Home and End arrive as numbers 1 and 4 here, not as the letters H and F. In the row for M-[ and
// M-O each key needs a delay of its own, because both begin longer sequences. M-Escape is just two
// Esc bytes, so it comes out as Esc twice and not as the Alt-Esc code that the kitty form gives.
TEST(InputDecoder, Tmux) {
  // As tmux 3.3 sends them to the program in a pane (xterm-keys on), key by key.
  check({
      {"Tab, BTab", "\t\x1b[Z", keys({key::tab}) + ext(0x0F)},
      {"Home, End", "\x1b[1~\x1b[4~", ext(0x47) + ext(0x4F)},
      {"PPage, NPage, IC, DC", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", ext(0x49) + ext(0x51) + ext(0x52) + ext(0x53)},
      {"F1, F5, F12", "\x1bOP\x1b[15~\x1b[24~", ext(0x3B) + ext(0x3F) + ext(0x86)},
      {"S-F1, S-F5, S-F12", "\x1b[1;2P\x1b[15;2~\x1b[24;2~", ext(0x54) + ext(0x58) + ext(0x88)},
      {"C-F1, C-F5", "\x1b[1;5P\x1b[15;5~", ext(0x5E) + ext(0x62)},
      {"M-F1, M-F5", "\x1b[1;3P\x1b[15;3~", ext(0x68) + ext(0x6C)},
      {"M-S-F1, C-M-F1", "\x1b[1;4P\x1b[1;7P", ext(0x68) + ext(0x68)},
      {"C-Left, C-Right, C-Up", "\x1b[1;5D\x1b[1;5C\x1b[1;5A", ext(0x73) + ext(0x74) + ext(0x8D)},
      {"C-Home, C-End", "\x1b[1;5H\x1b[1;5F", ext(0x77) + ext(0x75)},
      {"C-PPage, C-NPage", "\x1b[5;5~\x1b[6;5~", ext(0x84) + ext(0x76)},
      {"S-Left, M-Left, M-Up, M-Home", "\x1b[1;2D\x1b[1;3D\x1b[1;3A\x1b[1;3H",
       ext(0x4B) + ext(0x9B) + ext(0x98) + ext(0x97)},
      {"M-x, M-1, M-6", "\x1bx\x1b" "1\x1b" "6", ext(0x2D) + ext(0x3B) + ext(0x7D)},
      {"M-X", "\x1bX" + kDelay, ext(0x2D)},
      {"M-Enter, M-Tab, M-BSpace", "\x1b\r\x1b\t\x1b\x7f", ext(0x1C) + ext(0xA5) + ext(0x0E)},
      {"M-C-a", "\x1b\x01", ext(0x1E)},
      {"M-[, M-O", "\x1b[" + kDelay + "\x1bO" + kDelay, ext(0x1A) + ext(0x18)},
      {"M-Escape", "\x1b\x1b" + kDelay, keys({key::esc, key::esc})},
      {"C-a, C-f, C-j, C-m", "\x01\x06\n\r", keys({0x01, 0x06, key::ctrl_enter, key::enter})},
      {"C-s, C-q, C-v, C-o", "\x13\x11\x16\x0f", keys({0x13, 0x11, 0x16, 0x0F})},
      {"BSpace", "\x7f", keys({key::backspace})},
      {"C-Space", std::string(1, '\0'), ext(0x03)},
  });
}

// A mixture of the forms above: cursor keys and F1 to F4 after Esc O, Home and End by number, and
// modified keys in xterm's form. None of them needs a sequence added to the decoder.
TEST(InputDecoder, Screen) {
  check({
      {"up, left in application mode", "\x1bOA\x1bOD", ext(key::up) + ext(key::left)},
      {"F1, F4, F5, F11", "\x1bOP\x1bOS\x1b[15~\x1b[23~", ext(0x3B) + ext(0x3E) + ext(0x3F) + ext(0x85)},
      {"Home, End", "\x1b[1~\x1b[4~", ext(0x47) + ext(0x4F)},
      {"Page Up, Delete", "\x1b[5~\x1b[3~", ext(0x49) + ext(0x53)},
      {"Shift-Tab", "\x1b[Z", ext(0x0F)},
      {"Ctrl-Left from an xterm outside", "\x1b[1;5D", ext(0x73)},
      {"Alt-X", "\x1bx", ext(0x2D)},
  });
}

// In keypad mode the final letter lies 40h above the character of the key: k is 6Bh and + is 2Bh,
// p is 70h and 0 is 30h, M is 4Dh and Enter is 0Dh. Small a, c and d after Esc O are rxvt's Ctrl
// with a cursor key, so the two sets have to be kept apart.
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

// In the last row the Esc in front counts as Alt with the character and goes with it. This differs
// from Esc before a mouse report, where the Esc is a key of its own.
TEST(InputDecoder, KeysThePcHasNoCodeForLeaveNoTrace) {
  // Each must vanish whole: a leaked Esc would cancel a field or end a game.
  check({
      {"the keypad's middle key", "\x1b[E\x1b[1;5E", none()},
      {"Hyper-F1", "\x1b[1;17P", none()},
      {"kitty's Meta-Home", "\x1b[1;33H", none()},
      {"an unknown VT220 key", "\x1b[35~", none()},
      {"a key with subparameters", "\x1b[97;5:1u", none()},
      {"Alt with a Cyrillic letter, rxvt", "\x1b\x1b[1095u", none()},
  });
}
// A byte that cannot continue a character ends it and is then read afresh. In D0 D0 97 the second
// D0 drops the first and starts again, and D0 97 is U+0417, З, which is 87h. The pause also gives
// up a half character, so the 97 that follows it stands alone and is dropped.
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
  // Starts as all zeros, which marks a byte as missing from the charset; without the braces the
  // other entries would hold arbitrary values. The index is the byte less 80h.
  std::array<char32_t, 128> upper{};
  upper[0xE1 - 0x80] = U'А';  // KOI8-R
  upper[0xDE - 0x80] = U'Ч';
  koi8.set_single_byte_charset(upper);
  // Two steps are tested: from the byte to Unicode by this table, then from Unicode to MIK, so E1h
  // becomes А and then 80h. C3h would start a UTF-8 character, but must be dropped by itself here
  // and not wait for a second byte.
  check({
            {"letters", "\xe1\xde", keys({0x80, 0x97})},
            {"a byte the charset lacks", "\xc3", none()},
            {"with Esc sequences around", "\x1b[A\xe1\x1bOP", ext(key::up) + keys({0x80}) + ext(key::f1)},
        },
        koi8);
}

TEST(InputDecoder, WhatTerminalsSendUnaskedIsSwallowedWhole) {
  // Long, but it has to stay within InputDecoder::kLongestString together with its opening: past
  // that bound the bytes are read as keys again.
  const std::string long_title(4000, 't');
  // If a reply were left too early, its tail would be typed into the game. A string ends at BEL,
  // at Esc and a backslash, or at an Esc that begins something else, and in that case the new
  // sequence still counts: the title cut by "\x1b[A" gives the up key.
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

TEST(InputDecoder, StringsAreBounded) {
  // An endless string is noise: after the bound, bytes are read afresh.
  for (const std::string start : {"\x1b]", "\x1bP", "\x1b_"}) {
    InputDecoder d;
    // The filler alone is as long as the bound, so with the opening in front the string runs just
    // over it and z falls outside.
    std::string noise = start + std::string(InputDecoder::kLongestString, '1');
    Events got = decode(d, noise + "z");
    ASSERT_FALSE(got.empty()) << testing::PrintToString(start);
    EXPECT_EQ(got.back(), console::Input{Byte{'z'}}) << testing::PrintToString(start);
    // Where exactly the bound falls is left open: besides z, up to three of the filler digits may
    // come out as keys.
    EXPECT_LT(got.size(), 5u) << testing::PrintToString(start) << ": the bound came late";
    EXPECT_FALSE(d.pending());
  }
}

// The bound for strings must not be applied here. If it were, the digits after it would come out
// as typed keys, so lengths on both sides of it are tried. The A at the end would be the up key in
// a short sequence, but after so long a number it gives nothing, and z is the sole event.
TEST(InputDecoder, AControlSequenceOfAnyLengthIsOneSequence) {
  // Followed to its final byte, it is swallowed whole: none of its digits is typed.
  for (std::size_t digits : {std::size_t{100}, InputDecoder::kLongestString, std::size_t{5000}, std::size_t{100000}}) {
    for (const std::string start : {"\x1b[", "\x1bO", "\x1b[?"}) {
      InputDecoder d;
      Events got = decode(d, start + std::string(digits, '1') + "A" + "z");
      EXPECT_EQ(got, keys({'z'})) << testing::PrintToString(start) << " and " << digits << " digits";
      EXPECT_FALSE(d.pending());
    }
  }
  // Cut short by the escape delay, it is given up like a short one.
  InputDecoder d;
  // Had the delay not closed the sequence, z would be taken as its final byte and lost.
  EXPECT_EQ(decode(d, "\x1b[" + std::string(5000, '2') + kDelay + "z"), keys({'z'}));
}

// In the mouse row two of the three bytes have arrived. Still waiting for the third, the decoder
// would take n, 6Eh, as the row and give a click at row 77 in place of the key.
TEST(InputDecoder, ACutStringGivesUpAfterThePause) {
  // A reply cut short must not keep the keys typed later for the rest of a string.
  check({
      {"OSC", "\x1b]11;rgb:00" + kDelay + "n", keys({'n'})},
      {"DCS", "\x1bP1$r" + kDelay + "n", keys({'n'})},
      {"OSC at its Esc", "\x1b]11;x\x1b" + kDelay + "n", keys({'n'})},
      {"X10 mouse", "\x1b[M #" + kDelay + "n", keys({'n'})},
  });
}

// Just a left press and the two vertical wheel steps give events. Button numbers add 16 for Ctrl,
// 32 for motion and 64 for the wheel, and 3 is a release. In X10 form "\x1b[M #%" is 32, 35 and
// 37: button 0, column 3, row 5, so click(4, 2). The three bytes are taken raw, which lets D0h
// mean 208 - 32 - 1 = 175 and keeps an Esc or Enter among them from becoming a key.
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

// Ctrl-F is handed on at once and also remembered, so the digit after it changes and the Ctrl-F
// does not disappear. The memory outlasts the escape delay but is used up by the next key,
// whatever it is: after Ctrl-F and x, 1 is a plain 1. Esc works only together with the digit;
// after the delay it is a key by itself.
TEST(InputDecoder, AlternativesForF1ToF5) {
  check({
      {"Alt-1", "\x1b" "1", ext(key::f1)},
      {"Alt-4", "\x1b" "4", ext(key::f4)},
      {"Alt-5, the help", "\x1b" "5", ext(key::f5)},
      {"Alt-6 has a code of its own", "\x1b" "6", ext(0x7D)},
      {"Ctrl-F 5, the help", "\x06" "5", keys({0x06}) + ext(key::f5)},
      {"Esc, wait, 1 is Esc and 1", "\x1b" + kDelay + "1", keys({key::esc, '1'})},
      {"Ctrl-F 1", "\x06" "1", keys({0x06}) + ext(key::f1)},
      {"Ctrl-F 3", "\x06" "3", keys({0x06}) + ext(key::f3)},
      {"Ctrl-F then another key", "\x06" "7", keys({0x06, '7'})},
      {"Ctrl-F then an arrow", "\x06\x1b[A", keys({0x06}) + ext(key::up)},
      {"Ctrl-F waits as long as it takes", "\x06" + kDelay + "2", keys({0x06}) + ext(key::f2)},
      {"Ctrl-F only for the next key", "\x06" "x1", keys({0x06, 'x', '1'})},
  });
}

TEST(InputDecoder, TerminfoSequencesComeFirst) {
  // These entries clash on purpose with the built-in meanings of the same bytes: an X10 mouse
  // report, a device control string, Alt with a letter.
  InputDecoder d;
  d.add_sequence("\x1b[M", {key::extended, key::f1});    // cons25
  d.add_sequence("\x1bP", {key::extended, key::f1});      // vt52
  d.add_sequence("\x1b" "A", {key::extended, key::up});   // vt52
  d.add_sequence("\x1b[224z", {key::extended, key::f1});  // sun
  // With this entry Esc x can no longer be decided at once as Alt-X. When n follows instead of y,
  // the held bytes must come out as Alt-X and n must be read again as a key; a pause settles it as
  // Alt-X too.
  d.add_sequence("\x1bxy", {key::extended, key::f2});     // made up: a prefix of its own
  check(
      {
          {"cons25 F1, not an X10 report", "\x1b[M", ext(key::f1)},
          {"vt52 F1, not a DCS", "\x1bP", ext(key::f1)},
          {"vt52 up", "\x1b" "A", ext(key::up)},
          {"sun F1", "\x1b[224z", ext(key::f1)},
          {"a sequence of three", "\x1bxy", ext(key::f2)},
          {"its prefix and another key", "\x1bxn", ext(0x2D) + keys({'n'})},
          {"its prefix and a pause", "\x1bx" + kDelay, ext(0x2D)},
          {"Esc before one: Alt with that key", "\x1b\x1bP\x1b\x1b" "A", ext(0x68) + ext(0x98)},
          // The built-in rules still hold for everything else.
          {"xterm F2", "\x1bOQ", ext(key::f2)},
          {"Alt-2", "\x1b" "2", ext(key::f2)},
          {"Alt and a letter", "\x1bn", ext(0x31)},
          {"an SGR click", "\x1b[<0;1;1M", click(0, 0)},
      },
      d);
}

// Covers all 65,536 pairs, NUL included. Earlier events are free to differ, so apart from the last
// one they are just checked for their form.
TEST(InputDecoder, NoKeyIsLostAfterAnyTwoBytes) {
  // Whatever two bytes come first, an Enter after the escape delay arrives, and last.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      InputDecoder d;
      std::string input{static_cast<char>(a), static_cast<char>(b)};
      // The delay stands between because an Enter that follows directly may rightly belong to what
      // is open, as after Esc, where it makes Alt-Enter.
      Events got = decode(d, input + kDelay + "\r");
      // Has to come first and has to stop the test: back() on an empty list is undefined.
      ASSERT_FALSE(got.empty()) << testing::PrintToString(input);
      ASSERT_EQ(got.back(), console::Input{key::enter}) << testing::PrintToString(input);
      ASSERT_FALSE(d.pending()) << testing::PrintToString(input);
      expect_in_range(got, input);
    }
  }
}

// Esc and the bracket stand in the alphabet more than once, so that more of the streams open
// sequences.
TEST(InputDecoder, NoKeyIsLostAfterRandomSequenceFragments) {
  // Streams built from the bytes that start, fill and end sequences, strings and characters.
  const std::string alphabet = "\x1b\x1b\x1b[[]OPX_^\\<?;;0159MmA~u$@\x07\x18\r\x06\x80\xbf\xc3\xe2\xf0\xff z";
  // A fixed seed, and plain remainders in place of a library distribution, give the same streams
  // on each run, so a failing input can be found again.
  std::mt19937 random(7);
  for (int run = 0; run < 20000; ++run) {
    // From 1 to 16 bytes, each overwritten below; enough for several sequences to cut into one
    // another.
    std::string input(random() % 16 + 1, ' ');
    for (char& c : input) c = alphabet[random() % alphabet.size()];
    InputDecoder d;
    Events got = decode(d, input + kDelay + "\r");
    ASSERT_FALSE(got.empty()) << testing::PrintToString(input);
    ASSERT_EQ(got.back(), console::Input{key::enter}) << testing::PrintToString(input);
    ASSERT_FALSE(d.pending()) << testing::PrintToString(input);
    expect_in_range(got, input);
  }
}

}  // namespace
