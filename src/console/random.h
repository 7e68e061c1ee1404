#pragma once
// Random numbers from the time of day, and the window of recent numbers that keeps a series free
// of repeats.
#include <array>
#include <numeric>

#include "clock.h"
#include "screen.h"

namespace console {

enum class DrawSite { board = 0, hidden_list = 1, reveal = 2 };

struct RandomState {
  std::array<Byte, 3> running_draw{};  // one per draw site, 0 to 99
  std::array<Byte, 100> recent_numbers{};
  Byte recent_pos = 0;
};

// (running value of the site + hundredths now) modulo 100.
Byte draw_random(RandomState& random, Clock& clock, DrawSite site);
// Picks at `site` until `accept(value)` holds. While the hundredths stand still, a site's
// running value goes round a cycle of 100 / gcd(h, 100) values; once a whole cycle has been
// refused, reading the same hundredths again cannot help, so the pick waits for the next one.
// Every try still takes one reading, so the same readings give the same values.
template <class Accept>
Byte random_accepted(RandomState& random, Clock& clock, DrawSite site, Accept accept) {
  const Byte& running = random.running_draw[static_cast<std::size_t>(site)];
  int standing = -1;  // the hundredths of the refusals counted
  int refused = 0;
  for (;;) {
    const Byte before = running;
    const Byte value = draw_random(random, clock, site);
    if (accept(value)) return value;
    const int h = (value - before + 100) % 100;
    if (h != standing) {
      standing = h;
      refused = 0;
    }
    if (++refused >= 100 / std::gcd(h, 100)) {
      clock.wait_next_hundredth();
      refused = 0;
    }
  }
}

// Whether value equals one of entries 0 to last - 1.
bool is_recent(const RandomState& random, Byte value, Byte last);
// Stores value at recent_pos; past `last` the window starts afresh.
void remember_number(RandomState& random, Byte value, Byte last);

}  // namespace console
