#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace files {

std::string lock_name(const std::string& disk_name) { return "." + disk_name + ".lock"; }

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& dir, const std::string& disk_name,
                                          std::chrono::milliseconds patience, Failure* why, Missing missing) {
  auto fail = [&](Failure f) -> std::optional<FileLock> {
    if (why) *why = f;
    return std::nullopt;
  };
  if (why) *why = Failure::none;
  auto path = dir / lock_name(disk_name);
  int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  int fd = missing == Missing::create ? ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0600)
                                      : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | flags);
  if (fd < 0) return fail(Failure::cannot_open);
  FileLock lock(fd);
  // Polled rather than blocking: a holder that was stopped must not freeze this game for ever,
  // and a quit signal must not be lost in a wait that restarts.
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return fail(Failure::cannot_open);
    if (std::chrono::steady_clock::now() >= deadline) return fail(Failure::busy);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace files
