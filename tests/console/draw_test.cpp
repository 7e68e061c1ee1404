/*
 * Checks the draw routine and the window that holds back recent numbers. A draw comes from a
 * running value kept for each site and the scripted clock's hundredths, so the expected numbers
 * can be worked out by hand. The last test joins both parts in the redraw loop a board needs.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

#include "console/draw.h"

namespace {

using console::Byte;
using console::DrawSite;

TEST(DrawRandom, AddsTheHundredthsToEachSitesRunningValue) {
  console::DrawState draws;
  console::ScriptedClock clock;
  clock.time.hundredths = 37;
  // 90 + 37 = 127 wraps at 100 to 27, then 27 + 37 = 64, and 64 + 37 = 101 gives 1.
  draws.running_draw[static_cast<int>(DrawSite::reveal)] = 90;
  EXPECT_EQ(console::draw_random(draws, clock, DrawSite::reveal), 27);
  EXPECT_EQ(console::draw_random(draws, clock, DrawSite::reveal), 64);
  EXPECT_EQ(console::draw_random(draws, clock, DrawSite::reveal), 1);
  // Other sites keep their own running values.
  EXPECT_EQ(console::draw_random(draws, clock, DrawSite::board), 37);
  EXPECT_EQ(draws.running_draw[static_cast<int>(DrawSite::hidden_list)], 0);
}

TEST(RecentWindow, ASeriesOfLastPlusOneHasNoRepeatAndThenStartsAfresh) {
  console::DrawState draws;
  const Byte last = 3;
  for (Byte v : std::initializer_list<Byte>{7, 8, 9, 10}) {
    EXPECT_FALSE(console::is_recent(draws, v, last));
    console::remember_number(draws, v, last);
  }
  // The fourth number lands in entry 3 and ends the series: the entries before it and the position
  // go back to 0. The 10 may stay, since entry `last` is not compared.
  EXPECT_EQ(draws.recent_pos, 0);
  EXPECT_EQ(draws.recent_numbers[0], 0);
  EXPECT_EQ(draws.recent_numbers[1], 0);
  EXPECT_EQ(draws.recent_numbers[2], 0);
  EXPECT_EQ(draws.recent_numbers[3], 10);
}

TEST(RecentWindow, EntryLastIsNotComparedAndZeroEntriesHoldZeroBack) {
  console::DrawState draws;
  draws.recent_numbers[3] = 42;
  EXPECT_FALSE(console::is_recent(draws, 42, 3));
  EXPECT_TRUE(console::is_recent(draws, 0, 3));  // untouched entries hold 0
  draws.recent_numbers = {};
  draws.recent_numbers.fill(1);
  EXPECT_FALSE(console::is_recent(draws, 0, 3));
  EXPECT_TRUE(console::is_recent(draws, 1, 3));
}

TEST(RecentWindow, LargeLastNeverIndexesPastTheWindow) {
  console::DrawState draws;
  draws.recent_pos = 250;
  for (int i = 0; i < 300; ++i) console::remember_number(draws, 5, 255);
  EXPECT_LT(draws.recent_pos, 100);
  (void)console::is_recent(draws, 5, 255);
}

TEST(DrawRandom, BoardDrawWithoutRepeatsCoversAllCells) {
  // Draws as the board does: within bounds and not recent. With h = 37 every value comes round.
  console::DrawState draws;
  console::ScriptedClock clock;
  std::set<Byte> seen;
  const Byte last = 8;
  // The ninth number is still checked against the eight before it, because the window is cleared
  // only once that number is remembered.
  for (int cell = 0; cell <= last; ++cell) {
    Byte d;
    do {
      d = console::draw_random(draws, clock, DrawSite::board);
    } while (d < 1 || d > 20 || console::is_recent(draws, d, last));
    console::remember_number(draws, d, last);
    seen.insert(d);
  }
  EXPECT_EQ(seen.size(), 9u);
}

}  // namespace
