#include "utf8.h"

namespace console {

Utf8Decoder::Step Utf8Decoder::take(unsigned char b) {
  if (needed_ > 0) {
    if (b < low_ || b > high_) {
      needed_ = 0;
      return Step::cut;
    }
    code_ = code_ << 6 | (b & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    return --needed_ > 0 ? Step::more : Step::done;
  }
  if (b < 0x80) {
    code_ = b;
    return Step::done;
  }
  low_ = 0x80;
  high_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed_ = 2;
    if (b == 0xE0) low_ = 0xA0;   // overlong below U+0800
    if (b == 0xED) high_ = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed_ = 3;
    if (b == 0xF0) low_ = 0x90;   // overlong below U+10000
    if (b == 0xF4) high_ = 0x8F;  // past U+10FFFF
  } else {
    return Step::refused;  // a continuation byte alone, C0, C1, F5-FF
  }
  code_ = b & (0x3Fu >> needed_);
  return Step::more;
}

std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos) {
  Utf8Decoder utf8;
  while (pos < text.size()) {
    switch (utf8.take(static_cast<unsigned char>(text[pos]))) {
      case Utf8Decoder::Step::more: ++pos; break;
      case Utf8Decoder::Step::done: ++pos; return utf8.code();
      case Utf8Decoder::Step::refused: ++pos; return std::nullopt;
      case Utf8Decoder::Step::cut: return std::nullopt;
    }
  }
  return std::nullopt;  // cut off by the end of the text
}

}  // namespace console
