#pragma once
// The time of day, as the game reads it: hours, minutes, seconds, hundredths.
#include <ctime>

#include "screen.h"

namespace console {

struct TimeOfDay {
  Byte hours = 0;
  Byte minutes = 0;
  Byte seconds = 0;
  Byte hundredths = 0;
  bool operator==(const TimeOfDay&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay now() = 0;
  // Returns once the hundredths have moved on, for a pick that the current reading cannot
  // satisfy. A clock that cannot wait is simply read again.
  virtual void wait_next_hundredth() {}
};

// Local time of day from the system clock.
class SystemClock : public Clock {
 public:
  TimeOfDay now() override;
  void wait_next_hundredth() override;

 private:
  // The local time of the last whole second read: the random picks read the clock thousands of
  // times a second, and only the hundredths change between seconds.
  std::time_t second_ = -1;
  TimeOfDay local_;
};

}  // namespace console
