#include "console/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemClock, AWaitEndsOnANewHundredthAndTheSecondsMoveOnWithThem) {
  console::SystemClock clock;
  console::TimeOfDay before = clock.now();
  // At most a second of waits: each ends on a new reading, and when the hundredths wrap the
  // seconds have changed too.
  for (int i = 0; i < 150; ++i) {
    clock.wait_next_hundredth();
    console::TimeOfDay after = clock.now();
    ASSERT_NE(after, before) << "wait " << i;
    ASSERT_LT(after.hundredths, 100);
    if (after.hundredths < before.hundredths) {
      EXPECT_NE(after.seconds, before.seconds);
      return;
    }
    before = after;
  }
  FAIL() << "the hundredths never came round";
}

}  // namespace
