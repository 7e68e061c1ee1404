#include "shared_scores.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "console/keys.h"
#include "file_lock.h"
#include "file_ops.h"
#include "regular_file.h"

namespace storage {

namespace {

// The writer's wait status once it has ended; nothing while WNOHANG finds it running, or when
// it cannot be waited for (`lost` then says so).
std::optional<int> reap(pid_t pid, int options, bool& lost) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, options);
    if (got == pid) return status;
    if (got == 0) return std::nullopt;
    if (errno != EINTR) {
      lost = true;
      return std::nullopt;
    }
  }
}

// Waits for the writer, and for a quit beside it: a writer that is stopped (its user may stop
// it) or waits for a lock held by a stopped one must not hold the game. On a quit the writer
// is killed, so that a result kept for --resume is not recorded behind its back as well, and
// the quit goes on as console::QuitRequested unless the writer had recorded it by then.
std::optional<int> wait_for_writer(pid_t pid) {
  const QuitWatch watch = quit_watch();
  bool lost = false;
  if (!watch.asked) return reap(pid, 0, lost);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::optional<int> status;
  while (!(status = reap(pid, WNOHANG, lost)) && !lost) {
    if (watch.asked()) {
      ::kill(pid, SIGKILL);
      status = reap(pid, 0, lost);
      if (pidfd >= 0) ::close(pidfd);
      if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == static_cast<int>(WriterStatus::recorded))
        return status;
      throw console::QuitRequested();
    }
    // Without a pidfd (kernels before 5.3) the writer's end is looked for every 10 ms.
    pollfd fds[2] = {{watch.fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    ::poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 10);
  }
  if (pidfd >= 0) ::close(pidfd);
  return status;
}

}  // namespace

std::optional<WriterStatus> run_score_writer(const std::filesystem::path& writer, const ScoreRequest& request) {
  struct stat st {};
  if (::stat(writer.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_ISGID) == 0 ||
      (st.st_mode & S_ISUID) != 0)
    return std::nullopt;

  // The request fits in a pipe whole: written before the writer starts, it cannot block, and
  // a writer that ends early cannot bring a SIGPIPE.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  auto bytes = request_bytes(request);
  bool sent = write_fully(pipe_fds[1], bytes);
  ::close(pipe_fds[1]);
  if (!sent) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ::posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  std::string path = writer.string();
  char* argv[] = {path.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;

  auto status = wait_for_writer(pid);
  if (!status || !WIFEXITED(*status)) return WriterStatus::cannot_write;
  int code = WEXITSTATUS(*status);
  if (code < 0 || code > static_cast<int>(WriterStatus::below_table)) return WriterStatus::cannot_write;
  return static_cast<WriterStatus>(code);
}

Outcome<SharedWrite> send_shared(const sumgrid::FilePlace& files, std::span<const Byte> name,
                                    const ScoreEntry& e) {
  ScoreRequest request{name[game::kTableDigitAt] - '0', e};
  auto status = run_score_writer(files.shared_scores.writer, request);
  if (status == WriterStatus::recorded) return SharedWrite::recorded;
  if (status == WriterStatus::below_table) return SharedWrite::below_table;
  if (!status) return fault_on(Fault::Kind::create, name);
  if (*status == WriterStatus::cannot_open) return fault_on(Fault::Kind::open, name);
  if (*status == WriterStatus::cannot_read) return fault_on(Fault::Kind::read, name);
  return fault_on(Fault::Kind::write, name);
}

}  // namespace storage
