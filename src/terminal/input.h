#pragma once
// What the terminal sends, turned into the game's key bytes. No I/O: the caller feeds the
// characters as they arrive (already decoded from the locale's multibyte form) and says when
// no further character came within the escape delay.
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace terminal {

using Keys = std::vector<console::Byte>;

class InputDecoder {
 public:
  // An escape sequence the terminal's own description names (kf1, kcuu1, ...), decoded to
  // `keys`. It is matched before the built-in rules, which cover the common terminal families.
  void add_sequence(std::u32string sequence, Keys keys);

  // Appends to `out` the key bytes that `c` completes.
  void feed(char32_t c, Keys& out);
  // No character followed within the escape delay: settles a pending Esc. (Not called
  // timeout: curses has a macro of that name.)
  void delay_passed(Keys& out);
  // In the middle of an escape sequence: the caller should wait only the escape delay.
  bool pending() const { return !seq_.empty(); }

 private:
  enum class Verdict { wait, done };
  Verdict settle(Keys& out);  // looks at seq_ after a character was added
  bool table_prefix() const;
  void plain(char32_t c, Keys& out);
  void alt(char32_t c, Keys& out);

  std::vector<std::pair<std::u32string, Keys>> table_;
  std::u32string seq_;     // the escape sequence so far, starting with Esc
  bool after_ctrl_f_ = false;
  bool skipping_ = false;  // inside a sequence too long to be a key
};

}  // namespace terminal
