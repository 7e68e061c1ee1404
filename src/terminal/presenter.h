#pragma once
// Everything that draws: takes the terminal over (its modes, the alternate screen, the mouse
// reporting), shows the 80 x 25 screen on it and gives it back. The only part of the front end
// that knows curses; the input side asks it no more than where the screen lies.
#include <cstdio>
#include <memory>
#include <string>

#include "console/screen.h"
#include "layout.h"
#include "terminal.h"

namespace terminal {

class Presenter {
 public:
  Presenter(console::Screen& screen, Options options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Starts curses on `in` and `out` as terminal type `term`; nothing shows before the first
  // present(). Throws StartError.
  void start(std::FILE* in, std::FILE* out, const char* term);
  // Puts the terminal back as it was found. Safe to call twice, and after a failed start.
  void restore();

  // The bytes that undo the takeover, for a crash that leaves no time for restore().
  std::string reset_bytes() const;

  // Sends the cells that changed since the last time, the cursor and any new bells; nothing
  // (not even a curses call that writes) when nothing changed. The mouse reporting goes on
  // after the first drawing, which takes the terminal over, and again after leave().
  void present();
  // Reads the window size again and paints every cell: after a resize, and after a stop,
  // when the emulator or the shell may have changed what shows.
  void redraw();
  // Gives the terminal to the shell for a while (Ctrl-Z); redraw() takes it back.
  void leave();

  // Where the screen lies on the terminal as last drawn.
  const Layout& layout() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace terminal
