#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "console/timeout.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(MsUntil, RoundsUpSoThatAWaitThatEndsHasReachedTheDeadline) {
  const auto now = steady_clock::now();
  EXPECT_EQ(console::ms_until(now - 5s), 0);  // passed: poll returns at once
  // A part of a millisecond left is a whole one, else poll(0) would spin until the deadline.
  EXPECT_GE(console::ms_until(steady_clock::now() + 300us), 1);
  const int ten = console::ms_until(steady_clock::now() + 10ms);
  EXPECT_GT(ten, 0);
  EXPECT_LE(ten, 10);  // never more than is left
  EXPECT_EQ(console::ms_until(now + std::chrono::hours(24 * 365 * 100)), INT_MAX);
}

}  // namespace
