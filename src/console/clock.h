#pragma once
// The time of day, as the game reads it: hours, minutes, seconds, hundredths.
#include <ctime>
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
  // Returns once the hundredths have moved on, for a draw that the current reading cannot
  // satisfy. A clock that cannot wait is simply read again.
  virtual void wait_next_hundredth() {}
};

// Local time of day from the system clock.
class SystemClock : public Clock {
 public:
  TimeOfDay now() override;
  void wait_next_hundredth() override;

 private:
  // The local time of the last whole second read: the draw loops read the clock thousands of
  // times a second, and only the hundredths change between seconds.
  std::time_t second_ = -1;
  TimeOfDay local_;
};

// A clock for tests. It stands still unless told otherwise; each read first takes the next
// queued hundredths value, if any. The default hundredths (37) are prime to 100, so a draw
// loop reading a standing clock still visits every value. A wait for the next hundredth moves
// the hundredths on by one (the seconds stay).
class ScriptedClock : public Clock {
 public:
  TimeOfDay time{10, 0, 0, 37};
  std::deque<Byte> hundredths;
  unsigned reads = 0;
  unsigned hundredth_waits = 0;

  TimeOfDay now() override {
    ++reads;
    if (!hundredths.empty()) {
      time.hundredths = hundredths.front();
      hundredths.pop_front();
    }
    return time;
  }
  void wait_next_hundredth() override {
    ++hundredth_waits;
    time.hundredths = static_cast<Byte>((time.hundredths + 1) % 100);
  }
  void set(Byte h, Byte m, Byte s) { time.hours = h; time.minutes = m; time.seconds = s; }
  void advance_hundredths(unsigned n) {
    unsigned total = time.hundredths + n;
    time.hundredths = static_cast<Byte>(total % 100);
    advance_seconds(total / 100);
  }
  void advance_seconds(unsigned n) {
    unsigned total = (time.hours * 3600u + time.minutes * 60u + time.seconds + n) % 86400u;
    time.hours = static_cast<Byte>(total / 3600);
    time.minutes = static_cast<Byte>(total / 60 % 60);
    time.seconds = static_cast<Byte>(total % 60);
  }
};

}  // namespace console
