#pragma once
// A key source for tests and fuzz targets: plays a script of keys, mouse events and actions.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "console/keys.h"

namespace console {

// Plays its script, then throws ScriptEnd.
class ScriptedKeys : public KeySource {
 public:
  struct ScriptEnd : std::runtime_error {
    ScriptEnd() : std::runtime_error("key script used up") {}
  };
  using Action = std::function<void()>;

  ScriptedKeys& key(Byte b) { script_.emplace_back(Input{b}); return *this; }
  ScriptedKeys& mouse(Mouse m) { script_.emplace_back(Input{m}); return *this; }
  ScriptedKeys& click(int row, int col) { return mouse({Mouse::Kind::click, row, col}); }
  ScriptedKeys& wheel_up() { return mouse({Mouse::Kind::wheel_up, 0, 0}); }
  ScriptedKeys& wheel_down() { return mouse({Mouse::Kind::wheel_down, 0, 0}); }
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

  // The wait of every poll_input() call, in order, for tests of how the game waits.
  std::vector<int> waits;

  std::optional<Input> poll_input(int wait_ms) override {
    waits.push_back(wait_ms);
    if (script_.empty()) throw ScriptEnd();
    auto entry = std::move(script_.front());
    script_.pop_front();
    if (auto* in = std::get_if<Input>(&entry)) return *in;
    std::get<Action>(entry)();
    return std::nullopt;
  }
  Input read_input() override {
    for (;;) {
      if (script_.empty()) throw ScriptEnd();
      auto entry = std::move(script_.front());
      script_.pop_front();
      if (auto* in = std::get_if<Input>(&entry)) return *in;
      std::get<Action>(entry)();
    }
  }

 private:
  std::deque<std::variant<Input, Action>> script_;
};

}  // namespace console
