#pragma once
// Questions for the terminfo database. The entry in use stays loaded from use_terminal_type()
// until release_terminal_type().
#include <initializer_list>
#include <optional>
#include <string>

#include "caps.h"

namespace terminal {

// Loads the entry of `term` for the terminal on `fd`; says why it cannot be used, or nothing
// when it can. An entry that cannot be used is not kept.
std::optional<std::string> use_terminal_type(const char* term, int fd);
// Forgets the entry in use. Safe to call when there is none.
void release_terminal_type();

// A capability string of the entry in use, padding removed; empty when it has none.
std::string capability(const char* name);
// The capabilities of the entry in use.
Caps read_caps();
// The capabilities of the entry `term`, or nothing when the database has none; the entry in
// use, if any, is put back afterwards. For tests and tools.
std::optional<Caps> caps_of(const char* term);

// A parameterised capability with its parameters (up to nine) filled in, padding removed.
std::string with_params(const std::string& cap, std::initializer_list<int> params);

}  // namespace terminal
