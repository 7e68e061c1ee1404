#pragma once
// Keyboard input: one byte per ordinary key; arrows and function keys as 0 then the scan code.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "screen.h"

namespace console {

namespace key {
inline constexpr Byte enter = 0x0D;
inline constexpr Byte esc = 0x1B;
inline constexpr Byte backspace = 0x08;
inline constexpr Byte extended = 0x00;  // first byte of an arrow or function key
// Scan codes, the byte after `extended`.
inline constexpr Byte up = 0x48;
inline constexpr Byte down = 0x50;
inline constexpr Byte left = 0x4B;
inline constexpr Byte right = 0x4D;
inline constexpr Byte f1 = 0x3B;
inline constexpr Byte f2 = 0x3C;
inline constexpr Byte f3 = 0x3D;
inline constexpr Byte f4 = 0x3E;
}  // namespace key

// Thrown by a key source when the program has to end now (a signal, a closed terminal).
struct QuitRequested : std::runtime_error {
  QuitRequested() : std::runtime_error("quit requested") {}
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // A waiting key, or nothing. May wait a short while (the terminal waits up to ~50 ms).
  virtual std::optional<Byte> poll() = 0;
  // Waits for a key.
  virtual Byte read() = 0;
};

// A key source for tests: plays a script, then throws ScriptEnd.
class ScriptedKeys : public KeySource {
 public:
  struct ScriptEnd : std::runtime_error {
    ScriptEnd() : std::runtime_error("key script used up") {}
  };
  using Action = std::function<void()>;

  ScriptedKeys& key(Byte b) { script_.emplace_back(b); return *this; }
  ScriptedKeys& ext(Byte scan) { return key(key::extended).key(scan); }
  ScriptedKeys& type(std::string_view text) {
    for (char c : text) key(static_cast<Byte>(c));
    return *this;
  }
  ScriptedKeys& enter() { return key(key::enter); }
  ScriptedKeys& esc() { return key(key::esc); }
  // Runs `a` when reached; poll() then reports no key once, read() goes on to the next entry.
  ScriptedKeys& then(Action a) { script_.emplace_back(std::move(a)); return *this; }
  // One poll() that reports no key.
  ScriptedKeys& idle() { return then([] {}); }

  bool empty() const { return script_.empty(); }

  std::optional<Byte> poll() override {
    if (script_.empty()) throw ScriptEnd();
    auto entry = std::move(script_.front());
    script_.pop_front();
    if (auto* b = std::get_if<Byte>(&entry)) return *b;
    std::get<Action>(entry)();
    return std::nullopt;
  }
  Byte read() override {
    for (;;) {
      if (script_.empty()) throw ScriptEnd();
      auto entry = std::move(script_.front());
      script_.pop_front();
      if (auto* b = std::get_if<Byte>(&entry)) return *b;
      std::get<Action>(entry)();
    }
  }

 private:
  std::deque<std::variant<Byte, Action>> script_;
};

}  // namespace console
