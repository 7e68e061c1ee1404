#pragma once
// Random numbers from the time of day, and the window of recent draws that keeps a series free
// of repeats.
#include <array>

#include "clock.h"
#include "screen.h"

namespace console {

enum class DrawSite { board = 0, hidden_list = 1, reveal = 2 };

struct DrawState {
  std::array<Byte, 3> running_draw{};  // one per draw site, 0 to 99
  std::array<Byte, 100> recent_numbers{};
  Byte recent_pos = 0;
};

// (running value of the site + hundredths now) modulo 100.
Byte draw_random(DrawState& draws, Clock& clock, DrawSite site);
// Whether value equals one of entries 0 to last - 1.
bool is_recent(const DrawState& draws, Byte value, Byte last);
// Stores value at recent_pos; past `last` the window starts afresh.
void remember_number(DrawState& draws, Byte value, Byte last);

}  // namespace console
