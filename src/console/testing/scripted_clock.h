#pragma once
// A clock for tests and fuzz targets.
#include <deque>

#include "console/clock.h"

namespace console {

// It stands still unless told otherwise; each read first takes the next queued hundredths
// value, if any. The default hundredths (37) are prime to 100, so a random pick reading a
// standing clock still visits every value. A wait for the next hundredth moves the hundredths
// on by one (the seconds stay).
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
