#pragma once
// --cast: the run as an asciicast file (version 2, the format of asciinema), every byte the
// terminal got with the moment it got it. The program goes on in a child process on a
// pseudo-terminal of the terminal's size; this process passes the bytes between the two and
// writes down the output, as a terminal recorder does.
#include <optional>
#include <string>

namespace terminal {

// Starts the cast. Returns nothing in the child, which goes on with the program, its standard
// input, output and error on the pseudo-terminal. In this process it returns once the child
// has ended, with its exit status, or ends by the signal that ended the child. Throws
// StartError, before anything starts, when there is no terminal or FILE cannot be written.
std::optional<int> run_cast(const std::string& file);

// The JSON text of `bytes` (UTF-8; what is not valid UTF-8 shows as U+FFFD), quotes included.
// A character cut off at the end is left in `bytes` for the next piece.
std::string json_text(std::string& bytes);

}  // namespace terminal
