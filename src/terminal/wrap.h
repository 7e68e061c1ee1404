#pragma once
// Word wrapping, for the notice shown on a terminal too small for the game.
#include <string>
#include <vector>

namespace terminal {

// The lines of `text` broken at spaces, none wider than `width` (at least 1); a word longer
// than a line is cut.
std::vector<std::string> wrap(const std::string& text, int width);

}  // namespace terminal
