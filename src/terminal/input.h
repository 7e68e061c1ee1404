#pragma once
// What the terminal sends, turned into the game's key bytes and mouse events. No I/O: the
// caller feeds the raw bytes as they arrive and says when nothing further came within the
// escape delay. Every key comes out as the PC keyboard gives it: a byte, or 0 and a scan code
// (Shift, Ctrl and Alt forms included); a key the PC has no code for is dropped. Every
// sequence a terminal sends is swallowed whole, and a byte that fits nothing is dropped by
// itself, so no key after it is lost.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "console/utf8.h"

namespace terminal {

using Keys = std::vector<console::Byte>;
// Key bytes, and mouse events in terminal cells counted from 0 (the caller takes off the
// layout).
using Events = std::vector<console::Input>;

// Whether the decoder can give `scan` after a 0: the scan codes of the PC keyboard's keys.
bool is_scan_code(console::Byte scan);

class InputDecoder {
 public:
  // The longest escape sequence kept for decoding; a longer one is followed to its end and
  // swallowed unread.
  static constexpr std::size_t kLongestSequence = 32;
  // After this many bytes a terminal string (OSC, DCS, ...) is taken to be noise, and the
  // bytes after it are decoded afresh.
  static constexpr std::size_t kLongestString = 4096;

  // An escape sequence the terminal's own description names (kf1, kcuu1, ...), decoded to
  // `keys`. It is matched before the built-in rules, which cover the common terminal families.
  void add_sequence(std::string_view sequence, Keys keys);
  // For a terminal in a single-byte character set: the character of each byte 80h-FFh (0 for
  // none). Without it the bytes above 7Fh are read as UTF-8.
  void set_single_byte_charset(const std::array<char32_t, 128>& upper);

  // Appends to `out` what `b` completes.
  void feed(console::Byte b, Events& out);
  void feed(std::string_view bytes, Events& out);
  // Nothing followed within the escape delay: settles a pending Esc, drops a partial sequence
  // or character. (Not called timeout: curses has a macro of that name.)
  void delay_passed(Events& out);
  // In the middle of a sequence or character: the caller should wait only the escape delay.
  bool pending() const { return state_ != State::ground; }

 private:
  enum class State : unsigned char {
    ground,
    utf8,      // a multibyte character, more bytes to come
    esc,       // Esc and, maybe, the start of a terminfo sequence
    csi,       // Esc [
    ss3,       // Esc O
    linux_fn,  // Esc [ [ on the Linux console
    x10,       // Esc [ M and its three raw bytes
    string,    // OSC, DCS, APC, PM or SOS, up to BEL or Esc backslash
    string_esc,
  };

  void ground(console::Byte b, Events& out);
  void utf8(console::Byte b, Events& out);
  void escape(console::Byte b, Events& out);
  void csi(console::Byte b, Events& out);
  void ss3(console::Byte b, Events& out);
  void linux_fn(console::Byte b, Events& out);
  void x10(console::Byte b, Events& out);
  void text_string(console::Byte b, Events& out);

  // A byte that ends a sequence unfinished: what came so far is dropped.
  void cut_short(console::Byte b, Events& out);
  // The final byte of a sequence, which the terminfo table knows or `decode` turns into
  // events: decode(sequence, modifiers to add, events) says whether it was a key.
  template <class Decode>
  void complete(console::Byte b, Events& out, Decode decode);
  bool csi_final(std::string_view params, char final, int more, Events& out);
  bool ss3_final(std::string_view params, char final, int more, Events& out);
  void keep(console::Byte b);  // adds to seq_, up to kLongestSequence
  bool table_match(Events& out);
  bool table_prefix() const;
  void typed(char32_t c, Events& out);
  // Esc and one byte at once: Alt and that key.
  void alt(console::Byte b, Events& out);
  // A key given by its character and the modifiers of an xterm parameter (CSI u and the
  // modifyOtherKeys form).
  void character_key(long code, long modifiers, int more, Events& out);
  void not_a_sequence(Events& out);
  // A sequence that was no key after Esc, Esc: the first Esc was a key of its own.
  void esc_before(bool meta, Events& out);
  // Drops the sequence so far and goes back to ground, an Esc before it given as a key.
  void drop_sequence(Events& out);
  void start_over() { state_ = State::ground, seq_.clear(), length_ = 0, meta_ = false, drop_char_ = false; }

  std::vector<std::pair<std::string, Keys>> table_;
  std::array<char32_t, 128> upper_{};
  bool single_byte_ = false;

  State state_ = State::ground;
  std::string seq_;         // the escape sequence so far, starting with Esc
  std::size_t length_ = 0;  // bytes of the sequence or string so far, kept or not
  bool meta_ = false;        // an Esc came before the sequence's own: Alt, if it is a key
  bool drop_char_ = false;   // the character being put together came with Alt: no PC code
  bool after_ctrl_f_ = false;
  console::Utf8Decoder utf8_;  // the character being put together from UTF-8
};

}  // namespace terminal
