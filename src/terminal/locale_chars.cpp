/*
 * Answers from the C library's current locale, so setlocale must have run first for the user's own
 * to count.
 */
#include "locale_chars.h"

#include <langinfo.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace terminal {

bool locale_shows(char32_t c) {
  auto wc = static_cast<wchar_t>(c);
  // Control characters give -1, combining marks 0, wide ones 2: none fills exactly one cell.
  if (wcwidth(wc) != 1) return false;
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  return std::wcrtomb(buf, wc, &st) != static_cast<std::size_t>(-1);
}

std::string locale_bytes(char32_t c) {
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(c), &st);
  if (n == static_cast<std::size_t>(-1)) return {};
  return std::string(buf, n);
}

bool single_byte_locale() {
  if (MB_CUR_MAX > 1) return false;
  const char* set = nl_langinfo(CODESET);
  // glibc reports the C locale's set as ANSI_X3.4-1968.
  return set && std::strcmp(set, "ANSI_X3.4-1968") != 0 && std::strcmp(set, "ASCII") != 0;
}

std::array<char32_t, 128> locale_upper_half() {
  std::array<char32_t, 128> t{};
  for (int b = 0x80; b < 0x100; ++b) {
    // In UTF-8 no byte from 0x80 up is a character alone, so the table stays all 0.
    wint_t w = btowc(b);
    if (w != WEOF) t[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(w);
  }
  return t;
}

}  // namespace terminal
