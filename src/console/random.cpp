#include "random.h"

#include <algorithm>

namespace console {

namespace {
// The window has 100 entries; boards never come near that, but a bound keeps indexing safe
// whatever `last` a caller passes.
std::size_t compared(Byte last) { return std::min<std::size_t>(last, 100); }
}  // namespace

Byte draw_random(RandomState& random, Clock& clock, DrawSite site) {
  Byte h = static_cast<Byte>(clock.now().hundredths % 100);
  Byte& running = random.running_draw[static_cast<std::size_t>(site)];
  running = static_cast<Byte>((running + h) % 100);
  return running;
}

bool is_recent(const RandomState& random, Byte value, Byte last) {
  auto begin = random.recent_numbers.begin();
  return std::find(begin, begin + static_cast<std::ptrdiff_t>(compared(last)), value) !=
         begin + static_cast<std::ptrdiff_t>(compared(last));
}

void remember_number(RandomState& random, Byte value, Byte last) {
  std::size_t pos = std::min<std::size_t>(random.recent_pos, random.recent_numbers.size() - 1);
  random.recent_numbers[pos] = value;
  ++random.recent_pos;
  if (random.recent_pos > last || random.recent_pos >= random.recent_numbers.size()) {
    random.recent_pos = 0;
    std::fill_n(random.recent_numbers.begin(), compared(last), Byte{0});
  }
}

}  // namespace console
