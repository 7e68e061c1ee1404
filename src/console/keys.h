#pragma once
// Keyboard and mouse input: one byte per ordinary key; arrows and function keys as 0 then the
// scan code; mouse events beside them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>

#include "screen.h"

namespace console {

namespace key {
inline constexpr Byte enter = 0x0D;
inline constexpr Byte esc = 0x1B;
inline constexpr Byte backspace = 0x08;
inline constexpr Byte tab = 0x09;
inline constexpr Byte ctrl_enter = 0x0A;
inline constexpr Byte extended = 0x00;  // first byte of an arrow or function key
// Scan codes, the byte after `extended`.
inline constexpr Byte up = 0x48;
inline constexpr Byte down = 0x50;
inline constexpr Byte left = 0x4B;
inline constexpr Byte right = 0x4D;
inline constexpr Byte home = 0x47;
inline constexpr Byte end = 0x4F;
inline constexpr Byte page_up = 0x49;
inline constexpr Byte page_down = 0x51;
inline constexpr Byte insert = 0x52;
inline constexpr Byte del = 0x53;
inline constexpr Byte shift_tab = 0x0F;
inline constexpr Byte f1 = 0x3B;  // F1 to F10 follow one another, up to 44h
inline constexpr Byte f2 = 0x3C;
inline constexpr Byte f3 = 0x3D;
inline constexpr Byte f4 = 0x3E;
inline constexpr Byte f5 = 0x3F;
inline constexpr Byte f6 = 0x40;
inline constexpr Byte f7 = 0x41;
inline constexpr Byte f8 = 0x42;
inline constexpr Byte f9 = 0x43;
inline constexpr Byte f10 = 0x44;
inline constexpr Byte f11 = 0x85;
inline constexpr Byte f12 = 0x86;
}  // namespace key

// Thrown by a key source when the program has to end now (a signal, a closed terminal).
struct QuitRequested : std::runtime_error {
  QuitRequested() : std::runtime_error("quit requested") {}
};

// A mouse report, in cells of the 80 x 25 text screen (the front end takes off the centring).
struct Mouse {
  enum class Kind : std::uint8_t { click, wheel_up, wheel_down };
  Kind kind = Kind::click;  // click: the left button went down
  int row = 0;
  int col = 0;
  bool operator==(const Mouse&) const = default;
};

// One thing from the player: a key byte (extended keys as two inputs, 0 then the scan code),
// or a mouse event beside them.
using Input = std::variant<Byte, Mouse>;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // A waiting input, or nothing once `wait_ms` milliseconds passed without one (0: at once).
  virtual std::optional<Input> poll_input(int wait_ms) = 0;
  // Waits for an input.
  virtual Input read_input() = 0;
  // How long the program was stopped (Ctrl-Z) since the last call, or nothing when it was not:
  // the time of day alone cannot tell how many whole hours went by meanwhile.
  virtual std::optional<std::chrono::seconds> consume_time_stopped() { return std::nullopt; }

  // The byte-level reads: mouse events are passed over. A mouse event taken by poll() counts
  // as no key.
  std::optional<Byte> poll(int wait_ms = 0) {
    auto in = poll_input(wait_ms);
    if (!in) return std::nullopt;
    if (auto* b = std::get_if<Byte>(&*in)) return *b;
    return std::nullopt;
  }
  Byte read() {
    for (;;) {
      Input in = read_input();
      if (auto* b = std::get_if<Byte>(&in)) return *b;
    }
  }
};

}  // namespace console
