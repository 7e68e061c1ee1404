#pragma once
// The game's screen on a real terminal, and the terminal's keys as the game's key codes.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "console/keys.h"
#include "console/screen.h"
#include "palette.h"

namespace terminal {

class Cast;

// There is no terminal to run on; what() is one line for the user.
struct StartError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the player chose on the command line and in the environment.
struct Options {
  // Report clicks and the wheel to the game. The terminal's own selection then needs Shift
  // in most emulators, so players may turn it off.
  bool mouse = true;
  bool colour = true;  // false (NO_COLOR): the monochrome presentation
  // Whose colours the PC's 16 are drawn in (--palette); automatic: the default for the terminal.
  Palette palette = Palette::automatic;
  // --cast: begun as the terminal starts, so it holds the whole run, and finished as the
  // terminal is given back, so it holds that too.
  Cast* cast = nullptr;
  // --reader: a changed row 24 is shown blank with the rest of the change, and its text a
  // moment later on its own, so that a screen reader takes it as new text after the key's.
  bool reader = false;
};

class Terminal : public console::KeySource {
 public:
  // Takes over the terminal on `in` and `out` (its modes change here; the screen shows, and
  // the mouse reporting goes on, once the first input is asked for). `term` overrides $TERM.
  // Throws StartError. Ctrl-Z and window size changes are handled inside the waits below.
  explicit Terminal(console::Screen& screen, std::FILE* in = stdin, std::FILE* out = stdout,
                    const char* term = nullptr, Options options = {});
  // Puts the terminal back as it was found.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Both show the screen first. poll_input() waits up to `wait_ms` for an input (0: looks
  // once); read_input() until one comes. Mouse events are in cells of the 80 x 25 screen, and
  // only on it. Both throw console::QuitRequested when the program has to end: a quit signal
  // (see signals.h) or a terminal that is gone.
  std::optional<console::Input> poll_input(int wait_ms) override;
  console::Input read_input() override;
  // The time spent stopped by Ctrl-Z in the waits above since the last call.
  std::optional<std::chrono::seconds> consume_time_stopped() override;

  // Sends the cells that changed since the last time, the cursor and any new bells; nothing
  // when nothing changed.
  void present();
  // Restores the terminal; the destructor does it too. Safe to call twice.
  void restore();
  // Esc or q on the notice of a terminal too small for the game: the program is to end as the
  // player asked, the running game kept as on a quit.
  bool left_while_too_small() const;
  // Called after every present(), with the screen as the terminal got it: a shared game
  // publishes it there.
  void on_present(std::function<void()> hook);
  // Also ends the waits of poll_input() when `fd` becomes readable (-1: no longer), for a
  // program that waits on more than the terminal.
  void wake_on(int fd);
  // The terminal's size now, columns and lines; 0 and 0 when it cannot say.
  std::pair<int, int> size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace terminal
