#pragma once
// The time of day, as the game reads it: hours, minutes, seconds, hundredths.
#include <deque>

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
};

// Local time of day from the system clock.
class SystemClock : public Clock {
 public:
  TimeOfDay now() override;
};

// A clock for tests. It stands still unless told otherwise; each read first takes the next
// queued hundredths value, if any. The default hundredths (37) are prime to 100, so a draw
// loop reading a standing clock still visits every value.
class ScriptedClock : public Clock {
 public:
  TimeOfDay time{10, 0, 0, 37};
  std::deque<Byte> hundredths;
  unsigned reads = 0;

  TimeOfDay now() override {
    ++reads;
    if (!hundredths.empty()) {
      time.hundredths = hundredths.front();
      hundredths.pop_front();
    }
    return time;
  }
  void set(Byte h, Byte m, Byte s) { time.hours = h; time.minutes = m; time.seconds = s; }
  void advance_seconds(unsigned n) {
    unsigned total = (time.hours * 3600u + time.minutes * 60u + time.seconds + n) % 86400u;
    time.hours = static_cast<Byte>(total / 3600);
    time.minutes = static_cast<Byte>(total / 60 % 60);
    time.seconds = static_cast<Byte>(total % 60);
  }
};

}  // namespace console
