#include "draw.h"

#include <algorithm>

namespace console {

namespace {
// The window has 100 entries; boards never come near that, but a bound keeps indexing safe
// whatever `last` a caller passes.
std::size_t compared(Byte last) { return std::min<std::size_t>(last, 100); }
}  // namespace

Byte draw_random(DrawState& draws, Clock& clock, DrawSite site) {
  Byte h = static_cast<Byte>(clock.now().hundredths % 100);
  Byte& running = draws.running_draw[static_cast<std::size_t>(site)];
  running = static_cast<Byte>((running + h) % 100);
  return running;
}

bool is_recent(const DrawState& draws, Byte value, Byte last) {
  auto begin = draws.recent_numbers.begin();
  return std::find(begin, begin + static_cast<std::ptrdiff_t>(compared(last)), value) !=
         begin + static_cast<std::ptrdiff_t>(compared(last));
}

void remember_number(DrawState& draws, Byte value, Byte last) {
  std::size_t pos = std::min<std::size_t>(draws.recent_pos, draws.recent_numbers.size() - 1);
  draws.recent_numbers[pos] = value;
  ++draws.recent_pos;
  if (draws.recent_pos > last || draws.recent_pos >= draws.recent_numbers.size()) {
    draws.recent_pos = 0;
    std::fill_n(draws.recent_numbers.begin(), compared(last), Byte{0});
  }
}

}  // namespace console
