#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

#include "console/random.h"
#include "console/testing/scripted_clock.h"

namespace {

using console::Byte;
using console::DrawSite;

TEST(DrawRandom, AddsTheHundredthsToEachSitesRunningValue) {
  console::RandomState random;
  console::ScriptedClock clock;
  clock.time.hundredths = 37;
  random.running_draw[static_cast<int>(DrawSite::reveal)] = 90;
  EXPECT_EQ(console::draw_random(random, clock, DrawSite::reveal), 27);
  EXPECT_EQ(console::draw_random(random, clock, DrawSite::reveal), 64);
  EXPECT_EQ(console::draw_random(random, clock, DrawSite::reveal), 1);
  // Other sites keep their own running values.
  EXPECT_EQ(console::draw_random(random, clock, DrawSite::board), 37);
  EXPECT_EQ(random.running_draw[static_cast<int>(DrawSite::hidden_list)], 0);
}

TEST(RecentWindow, ASeriesOfLastPlusOneHasNoRepeatAndThenStartsAfresh) {
  console::RandomState random;
  const Byte last = 3;
  for (Byte v : {Byte{7}, Byte{8}, Byte{9}, Byte{10}}) {
    EXPECT_FALSE(console::is_recent(random, v, last));
    console::remember_number(random, v, last);
  }
  EXPECT_EQ(random.recent_pos, 0);
  EXPECT_EQ(random.recent_numbers[0], 0);
  EXPECT_EQ(random.recent_numbers[1], 0);
  EXPECT_EQ(random.recent_numbers[2], 0);
  EXPECT_EQ(random.recent_numbers[3], 10);
}

TEST(RecentWindow, EntryLastIsNotComparedAndZeroEntriesHoldZeroBack) {
  console::RandomState random;
  random.recent_numbers[3] = 42;
  EXPECT_FALSE(console::is_recent(random, 42, 3));
  EXPECT_TRUE(console::is_recent(random, 0, 3));  // untouched entries hold 0
  random.recent_numbers = {};
  random.recent_numbers.fill(1);
  EXPECT_FALSE(console::is_recent(random, 0, 3));
  EXPECT_TRUE(console::is_recent(random, 1, 3));
}

TEST(RecentWindow, LargeLastNeverIndexesPastTheWindow) {
  console::RandomState random;
  random.recent_pos = 250;
  for (int i = 0; i < 300; ++i) console::remember_number(random, 5, 255);
  EXPECT_LT(random.recent_pos, 100);
  (void)console::is_recent(random, 5, 255);
}

TEST(DrawRandom, BoardSeriesWithoutRepeatsCoversAllCells) {
  // Picks as the board does: within bounds and not recent. With h = 37 every value comes round.
  console::RandomState random;
  console::ScriptedClock clock;
  std::set<Byte> seen;
  const Byte last = 8;
  for (int cell = 0; cell <= last; ++cell) {
    Byte d;
    do {
      d = console::draw_random(random, clock, DrawSite::board);
    } while (d < 1 || d > 20 || console::is_recent(random, d, last));
    console::remember_number(random, d, last);
    seen.insert(d);
  }
  EXPECT_EQ(seen.size(), 9u);
}

TEST(RandomAccepted, WaitsForTheNextHundredthOnlyOnceAStandingOneWentFullCircle) {
  // With the hundredths standing at h, a running value comes back to where it was after
  // 100 / gcd(h, 100) tries. The accepting test here takes the first try after the wait.
  struct Row {
    std::vector<Byte> readings;  // queued; the last one then stands
    unsigned reads_before_wait;
  };
  const Row table[] = {
      {{37}, 100}, {{50}, 2}, {{25}, 4}, {{20}, 5}, {{4}, 25}, {{0}, 1},
      {{50, 25}, 5},      // a new reading starts the count afresh
      {{25, 25, 50}, 4},  // ... and only the refusals of the standing reading count
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::PrintToString(row.readings));
    console::RandomState random;
    console::ScriptedClock clock;
    clock.hundredths.assign(row.readings.begin(), row.readings.end());
    const Byte got = console::random_accepted(random, clock, DrawSite::board,
                                            [&](Byte) { return clock.hundredth_waits > 0; });
    EXPECT_EQ(clock.reads, row.reads_before_wait + 1);
    EXPECT_EQ(clock.hundredth_waits, 1u);
    // Each read was a try: the running value holds the sum of all readings.
    unsigned sum = 0;
    for (unsigned i = 0; i < row.reads_before_wait; ++i)
      sum += i < row.readings.size() ? row.readings[i] : row.readings.back();
    sum += (row.readings.back() + 1) % 100;
    EXPECT_EQ(got, sum % 100);
    EXPECT_EQ(random.running_draw[static_cast<int>(DrawSite::board)], got);
  }
}

TEST(RandomAccepted, AValueTheReadingCanGiveIsTakenWithoutWaiting) {
  console::RandomState random;
  console::ScriptedClock clock;
  clock.time.hundredths = 50;  // from 0 the running value can only be 50 or 0
  EXPECT_EQ(console::random_accepted(random, clock, DrawSite::reveal, [](Byte v) { return v == 0; }), 0);
  EXPECT_EQ(clock.reads, 2u);
  EXPECT_EQ(clock.hundredth_waits, 0u);
}

}  // namespace
