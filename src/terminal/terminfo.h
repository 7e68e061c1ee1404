#pragma once
// Questions for the terminfo database, asked before curses takes the terminal over.
#include <optional>
#include <string>

namespace terminal {

// Why `term` cannot be used on `fd`, or nothing when it can.
std::optional<std::string> terminal_problem(const char* term, int fd);

// A capability string of the terminal curses runs on, padding removed; empty when it has none.
std::string capability(const char* name);

}  // namespace terminal
