#pragma once
// The one way bytes go to the terminal. A terminal can stop taking them (nobody reads it, or
// Ctrl-S upstream); a quit signal must still end the program then, so a write that the signal
// interrupts is not taken up again.
#include <string_view>

namespace terminal {

// Takes a copy of what the terminal got (a cast). It must not block: it is called from the
// write loop, once for each piece the terminal took.
class OutputCopy {
 public:
  virtual void copy(std::string_view written) = 0;

 protected:
  ~OutputCopy() = default;
};

// Writes all of `bytes` to `fd` (what the terminal took goes to `copy` too, when there is one), going on after a signal that interrupted it, unless a quit
// signal is pending: then it stops, so that the input pump can end the program. False when not
// everything was written (that quit, or a terminal that is gone).
bool write_all(int fd, std::string_view bytes, OutputCopy* copy);

// For the way out: as write_all, but once a quit signal is pending, only what the terminal
// takes without waiting (a tenth of a second at most), so that a terminal that takes nothing
// cannot keep the program from ending. False when not everything was written.
bool write_at_exit(int fd, std::string_view bytes, OutputCopy* copy);

// After a quit signal that found the terminal on `fd` taking nothing: standard error, when it
// is that terminal, goes nowhere from now on, so that no message on the way out waits on it.
void forget_stuck_terminal(int fd);

}  // namespace terminal
