#include "clock.h"

#include <ctime>

namespace console {

namespace {
constexpr long kHundredthNs = 10'000'000;
}  // namespace

TimeOfDay SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != second_) {
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    local_ = TimeOfDay{static_cast<Byte>(local.tm_hour), static_cast<Byte>(local.tm_min),
                       static_cast<Byte>(local.tm_sec > 59 ? 59 : local.tm_sec), 0};
    second_ = ts.tv_sec;
  }
  TimeOfDay t = local_;
  t.hundredths = static_cast<Byte>(ts.tv_nsec / kHundredthNs);
  return t;
}

void SystemClock::wait_next_hundredth() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A relative sleep to the next boundary: a clock set back meanwhile cannot stretch it, and a
  // signal that cuts it short costs no more than one more look at the clock.
  timespec rest{0, kHundredthNs - ts.tv_nsec % kHundredthNs};
  nanosleep(&rest, nullptr);
}

}  // namespace console
