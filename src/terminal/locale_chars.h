#pragma once
// What the C library's locale says about the characters the terminal shows and sends. No
// terminal here. (Not "locale.h": that would shadow the C header wherever this folder is searched.)
#include <array>
#include <string>

namespace terminal {

// Whether the locale can put `c` on the terminal as one narrow cell.
bool locale_shows(char32_t c);

// The bytes of `c` in the locale's encoding; empty when it has none.
std::string locale_bytes(char32_t c);

// Whether typed characters arrive in a single-byte character set of the locale's. A UTF-8
// locale, and the C locale (which says nothing about the terminal), read UTF-8.
bool single_byte_locale();

// The locale's character for each byte 0x80-0xFF, 0 where the byte is none.
std::array<char32_t, 128> locale_upper_half();

}  // namespace terminal
