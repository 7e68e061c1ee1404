/*
 * Fills lines greedily, one space-separated word at a time, and starts a new line when the next
 * word no longer fits.
 */
#include "wrap.h"

#include <utility>

namespace terminal {

std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> out;
  std::string line;
  std::size_t pos = 0;
  auto w = static_cast<std::size_t>(width < 1 ? 1 : width);
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    while (word.size() > w) {  // a word longer than the terminal is cut
      if (!line.empty()) out.push_back(std::move(line)), line.clear();
      out.push_back(word.substr(0, w));
      word.erase(0, w);
    }
    // The 1 counts the joining space: at width 5, "ab" and "cd" need 5 and share a line, while
    // "ab" and "cde" need 6 and split.
    if (!line.empty() && line.size() + 1 + word.size() > w) out.push_back(std::move(line)), line.clear();
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace terminal
