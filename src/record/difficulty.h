#pragma once
// The difficulty classes: the record's difficulty byte, which class a board's spread of
// numbers puts it in, each screen's name of the class, and its table file's digit. A class past
// the last one is read as the last wherever a screen names it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace game {

struct DifficultyClass {
  int top_margin;               // the widest spread of numbers beyond the board's cells in it
  std::string_view option;      // the options menu's name, beside LIMIT
  std::string_view panel;       // the status panel's, under the board
  std::string_view table;       // the high-score page's title
  std::string_view title;       // --scores and the reading mode
};

// Each screen spells the classes its own way, as the original does.
inline constexpr std::array<DifficultyClass, 4> kClasses = {{
    {11, "NIRMAL  ", "NORMAL  ", "NORMAL  ", "NORMAL"},
    {33, "HARD  ", "HARD  ", "HARD  ", "HARD"},
    {55, "VERY  HARD   ", "VERY  HARD  ", "VERY  HARD  ", "VERY HARD"},
    {255, "SUPER   HARD  ", "SUPER HARD", "SUPER  HARD  ", "SUPER HARD"},
}};
inline constexpr int kClassCount = static_cast<int>(kClasses.size());
inline constexpr int kLastClass = kClassCount - 1;

// Class `d`, one past the last as the last.
constexpr const DifficultyClass& class_of(int d) {
  return kClasses[static_cast<std::size_t>(std::clamp(d, 0, kLastClass))];
}

// The class of a spread `margin` numbers beyond the board's cells (a margin below 0 reads as
// 256 more, as the byte the game keeps it in).
constexpr int class_of_margin(unsigned char margin) {
  int d = 0;
  while (margin > kClasses[static_cast<std::size_t>(d)].top_margin) ++d;
  return d;
}

// "score0.dat" to "score3.dat": where the class digit stands in the table's name.
inline constexpr std::size_t kTableDigitAt = 5;

}  // namespace game
