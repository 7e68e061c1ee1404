#pragma once
// The reading mode (--reader), for screen readers and braille displays: a second view of the
// screen the game draws. While the game waits for a key the cursor stands where the player
// looks (the selected cell, the chosen line, the value being changed), and row 24 says in
// words what the last key changed. Both come from the game's state, never from the screen.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <string>

#include "app/app.h"
#include "console/keys.h"

namespace run {

using sumgrid::Moment;

Moment moment_of(const sumgrid::App& app);

// The line for the wait `now` after `waits`, as the view it waits at says it; empty when it
// says nothing (a prompt, a field) or nothing worth saying changed.
std::string describe(const sumgrid::Waits& waits, const Moment& now, const sumgrid::App& app);

// F6 to F9: keys no screen of the game gives a meaning, which ask the reading mode to say
// something again (TextView::review_line).
bool is_review_key(console::Byte scan);

// Wraps the keys the game reads: before each wait it writes the line (when there is a new
// one) and moves the cursor to the focus the game named; after it the game's own cursor is
// back, so the game sees exactly what it sees without the mode. Until attached it passes the
// keys through untouched.
class ReaderKeys : public console::KeySource {
 public:
  explicit ReaderKeys(console::KeySource& inner) : inner_(inner) {}
  void attach(sumgrid::App& app) {
    app_ = &app;
    app.reading = true;
  }

  std::optional<console::Input> poll_input(int wait_ms) override;
  console::Input read_input() override;
  std::optional<std::chrono::seconds> consume_time_stopped() override { return inner_.consume_time_stopped(); }

  // Called with each new line, in the code page's bytes (--speak).
  void on_line(std::function<void(const std::string&)> said) { on_line_ = std::move(said); }
  // The terminal's bell once for a line that says a guess was right, twice for one that says
  // it was wrong (--bell).
  void ring_on_guesses(bool on) { bell_ = on; }

 private:
  void before_wait();
  void after_wait(const console::Input* got);
  // One wait of the inner keys, `wait`, between the two.
  template <class Wait>
  auto around_wait(Wait wait) -> decltype(wait());

  console::KeySource& inner_;
  sumgrid::App* app_ = nullptr;
  std::optional<Moment> now_;
  sumgrid::Waits waits_;
  bool extended_ = false;  // the last key was the 0 of an extended key
  std::optional<std::pair<console::Byte, const sumgrid::TextView*>> review_;  // a review key, and where
  std::function<void(const std::string&)> on_line_;
  bool bell_ = false;
  int game_row_ = 0, game_col_ = 0;
};

}  // namespace run
