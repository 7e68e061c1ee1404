#include "clock.h"

#include <ctime>

namespace console {

TimeOfDay SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return TimeOfDay{static_cast<Byte>(local.tm_hour), static_cast<Byte>(local.tm_min),
                   static_cast<Byte>(local.tm_sec > 59 ? 59 : local.tm_sec),
                   static_cast<Byte>(ts.tv_nsec / 10'000'000)};
}

}  // namespace console
