#pragma once
// The reading mode (--reader), for screen readers and braille displays: a second view of the
// screen the game draws. While the game waits for a key the cursor stands where the player
// looks (the selected cell, the chosen line, the value being changed), and row 24 says in
// words what the last key changed. Both come from the game's state, never from the screen.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "console/keys.h"

namespace run {

inline constexpr int kReaderRow = 24;

// What the reading mode compares from one wait to the next.
struct Moment {
  sumgrid::WaitingAt at;
  game::GameState gs;
  int menu_choice = 0;
};
Moment moment_of(const sumgrid::App& app);

// The line for the wait `now`, after the wait `before` (none: the run's first) and the last
// wait of the play loop `last_play`; empty when nothing worth saying changed. Texts are bytes
// of the code page, as on the screen.
std::string describe(const std::optional<Moment>& before, const std::optional<Moment>& last_play,
                     const Moment& now, const sumgrid::App& app);

// What the guess made at the play loop's wait `last_play` did, seen at the wait `now`.
enum class Guess { none, right, wrong };
Guess guess_outcome(const std::optional<Moment>& last_play, const Moment& now);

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
  // The terminal's bell once after a right guess and twice after a wrong one (--bell).
  void ring_on_guesses(bool on) { bell_ = on; }

 private:
  void before_wait();
  void after_wait(const console::Input* got);
  // One wait of the inner keys, `wait`, between the two.
  template <class Wait>
  auto around_wait(Wait wait) -> decltype(wait());

  console::KeySource& inner_;
  sumgrid::App* app_ = nullptr;
  std::optional<Moment> now_, before_, last_play_;
  std::function<void(const std::string&)> on_line_;
  bool bell_ = false;
  bool judged_ = true;  // the guess of the last play wait has had its bell
  int game_row_ = 0, game_col_ = 0;
};

}  // namespace run
