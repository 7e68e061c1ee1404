#include "codepage.h"

#include <iconv.h>

#include <array>
#include <cstring>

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
constexpr char32_t kReplacement = U'\uFFFD';

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The upper half comes from the C library's converter; should it lack MIK, the letters (which
// follow the Unicode order) are still right and the rest shows as a replacement mark.
void fill_upper_half(Table& t) {
  for (int b = 0x80; b < 0x100; ++b)
    t[static_cast<std::size_t>(b)] = b < 0xC0 ? U'\u0410' + static_cast<char32_t>(b - 0x80) : kReplacement;

  iconv_t cd = iconv_open("UTF-32LE", "MIK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inleft = 1, outleft = sizeof out;
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1) || outleft != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state after a failure
      continue;
    }
    char32_t c = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                 static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    if (!is_control(c)) t[static_cast<std::size_t>(b)] = c;
  }
  iconv_close(cd);
}

const Table& table() {
  static const Table t = [] {
    Table built{};
    for (int b = 0; b < 0x20; ++b) built[static_cast<std::size_t>(b)] = kControlGlyphs[static_cast<std::size_t>(b)];
    for (int b = 0x20; b < 0x7F; ++b) built[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
    built[0x7F] = kHouse;
    fill_upper_half(built);
    return built;
  }();
  return t;
}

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

char standin_for(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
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
  return '?';
}

}  // namespace

char32_t mik_to_unicode(Byte b) { return table()[b]; }

std::optional<Byte> unicode_to_mik(char32_t c) {
  // Only printable bytes: a typed glyph must never turn into Enter, Esc or another control key.
  if (c >= 0x20 && c < 0x7F) return static_cast<Byte>(c);
  if (c < 0xA0) return std::nullopt;
  const Table& t = table();
  for (int b = 0x80; b < 0x100; ++b)
    if (t[static_cast<std::size_t>(b)] == c && c != kReplacement) return static_cast<Byte>(b);
  return std::nullopt;
}

std::string mik_to_utf8(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size() * 2);
  for (char c : bytes) append_utf8(s, mik_to_unicode(static_cast<Byte>(c)));
  return s;
}

char ascii_standin(Byte b) {
  if (b == 0) return ' ';
  return standin_for(mik_to_unicode(b));
}

}  // namespace console
