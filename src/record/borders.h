#pragma once
// LIMIT and LOW BORDER fitted to the board, so that there are more numbers to pick from than
// cells: the options keep them so as they change, and level setup fits whatever a load or the
// options left. The bounds are whole numbers, so a step below 0 or a sum past 255 is not cut to
// a byte before it is compared; only the result is stored.
#include <algorithm>

namespace game {

// LIMIT at least LOW BORDER plus the cells, and at most 99.
inline int fitted_limit(int limit, int low_border, int cells) {
  return std::min(std::max(limit, low_border + cells), 99);
}

// LOW BORDER at least 1 and at most LIMIT less the cells. While LIMIT leaves no room above the
// cells, no LOW BORDER fits under the upper bound; the lower bound then stands.
inline int fitted_low_border(int low_border, int limit, int cells) {
  int low = std::max(low_border, 1);
  const int high = limit - cells;
  if (high >= 0 && low > high) low = high;
  return std::min(low, 255);
}

}  // namespace game
