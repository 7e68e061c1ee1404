#pragma once
// UTF-8 taken one byte at a time: typed keys, seed texts and the cast's output all pass here.
#include <cstddef>
#include <optional>
#include <string_view>

namespace console {

// The range the second byte must lie in after some lead bytes rules out overlong forms,
// surrogates and code points past U+10FFFF, so a character that cannot be one is refused at
// its first wrong byte.
class Utf8Decoder {
 public:
  enum class Step {
    more,     // the byte was taken; the character needs more
    done,     // the byte ended a character: code()
    refused,  // the byte cannot begin a character; it was taken
    cut,      // the byte cannot go on with the character under way, which is dropped; the
              // byte was not taken and begins afresh
  };
  Step take(unsigned char b);
  char32_t code() const { return code_; }
  // Forgets a character under way.
  void reset() { needed_ = 0; }

 private:
  char32_t code_ = 0;
  int needed_ = 0;  // bytes the character under way still needs
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

// The character at `pos` of `text`, advancing `pos` past the bytes it took; nothing where the
// bytes there are not one.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos);

}  // namespace console
