#pragma once
// The MIK code page every text of the game is stored in, and its way to and from Unicode.
#include <optional>
#include <string>
#include <string_view>

#include "screen.h"

namespace console {

// The glyph a PC shows for a byte: MIK letters and signs for 80h-FFh, the classic PC glyphs
// for the control bytes 00h-1Fh and 7Fh, ASCII otherwise. Never a control character.
char32_t mik_to_unicode(Byte b);
// The byte of a typed character, when MIK has one.
std::optional<Byte> unicode_to_mik(char32_t c);
// Bytes to UTF-8, each through mik_to_unicode.
std::string mik_to_utf8(std::string_view bytes);
// A printable ASCII stand-in for terminals that cannot show the glyph.
char ascii_standin(Byte b);
// Outside text (a path, a command) for a line of the screen: printable ASCII as it is, any
// other byte as "?", and its end after "..." when it is longer than `room`.
std::string ascii_tail(std::string_view text, std::size_t room);

}  // namespace console
