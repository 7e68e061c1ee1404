#include "codepage.h"

#include <array>

namespace console {

namespace {

using Table = std::array<char32_t, 256>;

// What a PC shows for the control bytes; 00h is a blank cell.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kHouse = U'\u2302';  // 7Fh

// The upper half, 80h-FFh: the Cyrillic letters in alphabetical order, then the box-drawing,
// Greek and mathematical signs where the PC's original code page has them.
constexpr std::array<char32_t, 128> kUpperHalf = {
    U'\u0410', U'\u0411', U'\u0412', U'\u0413', U'\u0414', U'\u0415', U'\u0416', U'\u0417',  // 80h
    U'\u0418', U'\u0419', U'\u041A', U'\u041B', U'\u041C', U'\u041D', U'\u041E', U'\u041F',  // 88h
    U'\u0420', U'\u0421', U'\u0422', U'\u0423', U'\u0424', U'\u0425', U'\u0426', U'\u0427',  // 90h
    U'\u0428', U'\u0429', U'\u042A', U'\u042B', U'\u042C', U'\u042D', U'\u042E', U'\u042F',  // 98h
    U'\u0430', U'\u0431', U'\u0432', U'\u0433', U'\u0434', U'\u0435', U'\u0436', U'\u0437',  // A0h
    U'\u0438', U'\u0439', U'\u043A', U'\u043B', U'\u043C', U'\u043D', U'\u043E', U'\u043F',  // A8h
    U'\u0440', U'\u0441', U'\u0442', U'\u0443', U'\u0444', U'\u0445', U'\u0446', U'\u0447',  // B0h
    U'\u0448', U'\u0449', U'\u044A', U'\u044B', U'\u044C', U'\u044D', U'\u044E', U'\u044F',  // B8h
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u2563', U'\u2551',  // C0h
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2510',  // C8h
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2116', U'\u00A7', U'\u2557',  // D0h
    U'\u255D', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8h
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0h
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8h
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0h
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8h
};

// Built at compile time: nothing of it is made or loaded when the program runs.
constexpr Table kTable = [] {
  // The steps below must cover all 256 entries: 32 control glyphs, 95 ASCII characters, 7Fh and
  // the 128 of the upper half. An entry left out would stay U+0000.
  Table built{};
  for (std::size_t b = 0; b < 0x20; ++b) built[b] = kControlGlyphs[b];
  for (std::size_t b = 0x20; b < 0x7F; ++b) built[b] = static_cast<char32_t>(b);
  built[0x7F] = kHouse;
  // The upper half counts from 80h, so byte C4h takes entry 44h, the line U+2500.
  for (std::size_t b = 0x80; b < 0x100; ++b) built[b] = kUpperHalf[b - 0x80];
  return built;
}();

const Table& table() { return kTable; }

// The lead byte tells the length and each following byte carries six bits under the mark 80h.
// U+0410 becomes D0 90, and U+2551 becomes E2 95 91.
void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One Latin letter per Cyrillic capital А..Я, after the usual Bulgarian transliteration.
constexpr char kLatinCapitals[] = "ABVGDEJZIYKLMNOPRSTUFHCCSSAYYEUQ";

// The order matters: the switch picks out single signs before the range tests at the end, which
// would otherwise turn the straight lines U+2500 and U+2502 into "+" like the corners.
char standin_for(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  // The offset in the alphabet is the index: U+0416 is 6 places after U+0410 and gives "J". Some
  // letters share a Latin one, so the result cannot be turned back.
  if (c >= U'\u0410' && c <= U'\u042F') return kLatinCapitals[c - U'\u0410'];
  if (c >= U'\u0430' && c <= U'\u044F') return static_cast<char>(kLatinCapitals[c - U'\u0430'] + ('a' - 'A'));
  switch (c) {
    case U'\u2500': case U'\u2550': case U'\u25AC':
      return '-';
    case U'\u2502': case U'\u2551':
      return '|';
    case U'\u2191': case U'\u25B2':
      return '^';
    case U'\u2193': case U'\u25BC':
      return 'v';
    case U'\u2192': case U'\u25BA':
      return '>';
    case U'\u2190': case U'\u25C4':
      return '<';
    case U'\u2022': case U'\u2219': case U'\u00B7': case U'\u25D8': case U'\u25CB': case U'\u25D9':
    case U'\u25A0':
      return '*';
    case U'\u00A0':
      return ' ';
    case U'\u00B1':
      return '+';
    case U'\u00F7':
      return '/';
    case U'\u2261':
      return '=';
    case U'\u2265':
      return '>';
    case U'\u2264':
      return '<';
    case U'\u2116':
      return '#';
    case U'\u00B0':
      return 'o';
    default:
      break;
  }
  if (c >= U'\u2500' && c <= U'\u257F') return '+';  // corners and joints
  if (c >= U'\u2580' && c <= U'\u259F') return '#';  // blocks and shades
  // Signs with no similar character end here, such as the Greek letters and the card suits.
  return '?';
}

}  // namespace

char32_t mik_to_unicode(Byte b) { return table()[b]; }

std::optional<Byte> unicode_to_mik(char32_t c) {
  // Only printable bytes: a typed glyph must never turn into Enter, Esc or another control key.
  if (c >= 0x20 && c < 0x7F) return static_cast<Byte>(c);
  if (c < 0xA0) return std::nullopt;
  const Table& t = table();
  // The search starts at 80h, so a glyph found only among the control bytes, such as U+2665, has
  // no answer. U+00A7 stands at both 15h and D6h and gives D6h.
  for (int b = 0x80; b < 0x100; ++b)
    if (t[static_cast<std::size_t>(b)] == c) return static_cast<Byte>(b);
  return std::nullopt;
}

std::string mik_to_utf8(std::string_view bytes) {
  std::string s;
  // Two bytes each is only a first guess: a Cyrillic letter takes two, a box-drawing sign three,
  // and the string grows when needed.
  s.reserve(bytes.size() * 2);
  for (char c : bytes) append_utf8(s, mik_to_unicode(static_cast<Byte>(c)));
  return s;
}

char ascii_standin(Byte b) {
  if (b == 0) return ' ';
  return standin_for(mik_to_unicode(b));
}

std::string ascii_tail(std::string_view text, std::size_t room) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<Byte>(c) < 0x20 || static_cast<Byte>(c) >= 0x7F) c = '?';
  // With room 6, "abcdefgh" becomes "...fgh". The test for 3 keeps the unsigned `room - 3` from
  // wrapping; with less room the text comes back at its full length.
  if (out.size() > room && room >= 3) out = "..." + out.substr(out.size() - (room - 3));
  return out;
}

}  // namespace console
