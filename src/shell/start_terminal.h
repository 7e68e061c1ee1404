#pragma once
// The terminal that play and replay run on.
#include <memory>

#include "console/screen.h"
#include "terminal/terminal.h"

namespace shell {

// The options with the colour the user chose: none where NO_COLOR is set to some text.
terminal::Options in_chosen_colours(terminal::Options options);

// Takes over the terminal on standard input and output for `screen`, in colour unless NO_COLOR
// is set to some text. Null when there is none to run on, once the reason is on standard error.
std::unique_ptr<terminal::Terminal> start_terminal(console::Screen& screen, terminal::Options options);

}  // namespace shell
