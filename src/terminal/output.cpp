#include "output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "signals.h"

namespace terminal {

namespace {

constexpr int kExitWaitMs = 100;

// What the terminal took goes on to the copy as well.
void took(std::string_view& bytes, ssize_t n, OutputCopy* copy) {
  if (copy) copy->copy(bytes.substr(0, static_cast<std::size_t>(n)));
  bytes.remove_prefix(static_cast<std::size_t>(n));
}

// Writes from the front of `bytes` until all is written, a quit signal is pending or the
// terminal fails; what is left stays in `bytes`.
bool write_until_quit(int fd, std::string_view& bytes, OutputCopy* copy) {
  while (!bytes.empty()) {
    if (quit_signal()) return false;
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;  // a quit is seen above; anything else goes on
    if (n <= 0) return false;               // a terminal that is gone needs nothing more
    took(bytes, n, copy);
  }
  return true;
}

}  // namespace

bool write_all(int fd, std::string_view bytes, OutputCopy* copy) { return write_until_quit(fd, bytes, copy); }

bool write_at_exit(int fd, std::string_view bytes, OutputCopy* copy) {
  if (write_until_quit(fd, bytes, copy)) return true;
  if (!quit_signal()) return false;
  // Non-blocking for these last bytes only: the shell shares this open file and gets it back
  // as it was.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  bool waited = false;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      took(bytes, n, copy);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !waited) {
      waited = true;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, kExitWaitMs);
      continue;
    }
    break;
  }
  fcntl(fd, F_SETFL, flags);
  return bytes.empty();
}

void forget_stuck_terminal(int fd) {
  struct stat out {}, err {};
  if (fstat(fd, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return;
  if (!S_ISCHR(err.st_mode) || err.st_rdev != out.st_rdev) return;
  // Only this process's descriptor changes; the open terminal itself is left as it is.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDERR_FILENO);
  close(null);
}

}  // namespace terminal
