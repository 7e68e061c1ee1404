#pragma once
// A quit asked a while after a wait began, through the watch that the file waits heed.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "storage/file_lock.h"

namespace testing_support {

// The watch is in force from construction on; start() asks the quit `delay` later, from a
// thread of its own; stop() (or the end of the scope) waits for that thread and takes the
// watch away. One at a time: the flag is the watch's, and the watch is the process's.
class QuitLater {
 public:
  QuitLater() {
    asked_ = false;
    EXPECT_EQ(::pipe(fds_), 0);
    storage::watch_for_quit({fds_[0], [] { return asked_.load(); }});
  }
  ~QuitLater() { stop(); }
  QuitLater(const QuitLater&) = delete;
  QuitLater& operator=(const QuitLater&) = delete;

  void start(std::chrono::milliseconds delay) {
    asker_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      asked_ = true;
      EXPECT_EQ(::write(fds_[1], "q", 1), 1);
    });
  }

  void stop() {
    if (asker_.joinable()) asker_.join();
    if (fds_[0] < 0) return;
    storage::watch_for_quit({});
    ::close(fds_[0]);
    ::close(fds_[1]);
    fds_[0] = fds_[1] = -1;
  }

 private:
  static inline std::atomic<bool> asked_{false};
  int fds_[2] = {-1, -1};
  std::thread asker_;
};

}  // namespace testing_support
