#pragma once
// The screen as ncurses draws it, the way the program drew before it had a presenter of its
// own: the reference the presenter's output is checked against.
#include <string>

#include "console/screen.h"

namespace reference {

// The bytes ncurses sends to show `screen` on a fresh 80 x 25 terminal of type `term`, in the
// terminal's own 8 or 16 colours (colour pairs) or, without `colour`, in monochrome.
std::string curses_bytes(const console::Screen& screen, const char* term, bool colour);

}  // namespace reference
