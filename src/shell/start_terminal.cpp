/*
 * Settles the colour option from the environment, then builds the terminal, turning a StartError
 * into a message and a null pointer.
 */
#include "start_terminal.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

terminal::Options in_chosen_colours(terminal::Options options) {
  const char* no_color = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset; "0" still turns colour off.
  options.colour = !(no_color && *no_color);
  return options;
}

std::unique_ptr<terminal::Terminal> start_terminal(console::Screen& screen, terminal::Options options) {
  options = in_chosen_colours(options);
  try {
    return std::make_unique<terminal::Terminal>(screen, stdin, stdout, nullptr, options);
  } catch (const terminal::StartError& e) {
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return nullptr;
  }
}

}  // namespace shell
