#include "file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "console/keys.h"
#include "console/timeout.h"

namespace storage {

std::string lock_name(const std::string& disk_name) { return "." + disk_name + ".lock"; }

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

namespace {

QuitWatch g_quit_watch;

// Reads the watch's flag; a signal that came before the wait began is seen too, since the
// flag is set before the self-pipe is written.
bool quit_asked() { return g_quit_watch.asked && g_quit_watch.asked(); }

// The lock file, or -1. Opened without blocking (a pipe under its name must not hang the
// game) and for reading, which is all flock needs, so a lock file that another player made
// serves this one as well.
int open_lock_file(const std::filesystem::path& path, FileLock::Missing missing) {
  const int create = missing == FileLock::Missing::create ? O_CREAT : 0;
  int fd = ::open(path.c_str(), O_RDONLY | create | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class WaitEnd { locked, failed, busy };

// A blocking flock cannot watch a clock or a quit, so it runs on a thread of its own while
// this one waits on its word, the quit watch and the patience. A thread left behind (by a
// quit, or a holder that never lets go) lets the lock go as soon as it gets it.
struct LockWait {
  std::mutex mu;
  bool finished = false;   // the flock returned
  bool abandoned = false;  // nobody waits for it any more
  int error = 0;
  int fd = -1;
  int wake[2] = {-1, -1};  // the thread's word that it finished
};

void close_wait(LockWait& w, bool with_lock) {
  if (with_lock && w.fd >= 0) ::close(w.fd);
  ::close(w.wake[0]);
  ::close(w.wake[1]);
}

// Without a thread: the lock looked at every few milliseconds.
WaitEnd poll_for_lock(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return WaitEnd::locked;
    if (errno != EWOULDBLOCK && errno != EINTR) return WaitEnd::failed;
    if (quit_asked()) throw console::QuitRequested();
    if (std::chrono::steady_clock::now() >= deadline) return WaitEnd::busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Without a thread, and `fd` closed unless the lock is held on it.
WaitEnd poll_then_close(int fd, std::chrono::steady_clock::time_point deadline) {
  WaitEnd end = WaitEnd::failed;
  try {
    end = poll_for_lock(fd, deadline);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (end != WaitEnd::locked) ::close(fd);
  return end;
}

// The thread that blocks in flock, or an unjoinable one if none could be started. It takes
// no signal: they are for the thread that runs the game.
std::thread start_waiter(const std::shared_ptr<LockWait>& w) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread waiter;
  try {
    waiter = std::thread([w] {
      int r;
      do r = ::flock(w->fd, LOCK_EX);
      while (r != 0 && errno == EINTR);
      int error = r == 0 ? 0 : errno;
      std::lock_guard hold(w->mu);
      w->finished = true;
      w->error = error;
      if (w->abandoned) {
        close_wait(*w, true);
        return;
      }
      char b = 0;
      ssize_t ignored = ::write(w->wake[1], &b, 1);
      (void)ignored;
    });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return waiter;
}

// Ends the wait without the lock; the thread lets it go when it comes.
void give_up(const std::shared_ptr<LockWait>& w, std::thread& waiter) {
  std::unique_lock hold(w->mu);
  if (w->finished) {
    hold.unlock();
    waiter.join();
    close_wait(*w, true);
  } else {
    w->abandoned = true;
    hold.unlock();
    waiter.detach();
  }
}

// Waits on the thread's word, the quit watch and the deadline, whichever comes first.
WaitEnd await_waiter(const std::shared_ptr<LockWait>& w, std::thread& waiter,
                     std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (quit_asked()) throw console::QuitRequested();
    {
      std::unique_lock hold(w->mu);
      if (w->finished) {
        hold.unlock();
        waiter.join();
        bool locked = w->error == 0;
        close_wait(*w, !locked);
        return locked ? WaitEnd::locked : WaitEnd::failed;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      give_up(w, waiter);
      return WaitEnd::busy;
    }
    // A watch that cannot tell a quit would wake this for ever: then only the lock counts.
    const int watched = g_quit_watch.asked ? g_quit_watch.fd : -1;
    pollfd fds[2] = {{w->wake[0], POLLIN, 0}, {watched, POLLIN, 0}};
    ::poll(fds, watched >= 0 ? 2 : 1, console::ms_until(deadline));
  }
}

// Waits for the lock on `fd` until `deadline`. On WaitEnd::locked the lock is held on `fd`;
// otherwise `fd` has been taken care of (closed, or left to the thread).
WaitEnd wait_for_lock(int fd, std::chrono::steady_clock::time_point deadline) {
  if (quit_asked()) {
    ::close(fd);
    throw console::QuitRequested();
  }
  auto w = std::make_shared<LockWait>();
  w->fd = fd;
  if (::pipe2(w->wake, O_CLOEXEC | O_NONBLOCK) != 0) return poll_then_close(fd, deadline);
  std::thread waiter = start_waiter(w);
  if (!waiter.joinable()) {
    close_wait(*w, false);
    return poll_then_close(fd, deadline);
  }
  try {
    return await_waiter(w, waiter, deadline);
  } catch (...) {
    give_up(w, waiter);
    throw;
  }
}

}  // namespace

void watch_for_quit(QuitWatch watch) { g_quit_watch = watch; }
QuitWatch quit_watch() { return g_quit_watch; }

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& dir, const std::string& disk_name,
                                          std::chrono::milliseconds patience, Failure* why, Missing missing) {
  auto fail = [&](Failure f) -> std::optional<FileLock> {
    if (why) *why = f;
    return std::nullopt;
  };
  if (why) *why = Failure::none;
  int fd = open_lock_file(dir / lock_name(disk_name), missing);
  if (fd < 0) return fail(Failure::cannot_open);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
  if (errno != EWOULDBLOCK) {
    ::close(fd);
    return fail(Failure::cannot_open);
  }
  switch (wait_for_lock(fd, std::chrono::steady_clock::now() + patience)) {
    case WaitEnd::locked: return FileLock(fd);
    case WaitEnd::failed: return fail(Failure::cannot_open);
    case WaitEnd::busy: return fail(Failure::busy);
  }
  return fail(Failure::cannot_open);
}

}  // namespace storage
