/*
 * Runs ssh as a child process with a recording on its standard input and takes the host's verdict
 * from its output and exit status. A finished file goes through send_file in one go; a game in
 * progress goes through LiveStream, where open comes first, then any number of writes, then
 * finish. Either way the result is a Sent, whose status settled sorts into final or worth
 * retrying. The outbox functions keep that decision on disk purely through file names, which
 * waiting reads back.
 */
#include "submit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "receive.h"

extern char** environ;

namespace host {

namespace {

// Retries when a signal interrupts the wait. A child killed by a signal gives 255, the same as a
// failure of ssh itself, so settled leaves the recording waiting.
int wait_for(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return 255;
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 255;
}

}  // namespace

std::vector<std::string> ssh_command(const char* ssh, const std::string& dest, std::string_view request) {
  std::vector<std::string> out;
  std::string_view words = ssh ? ssh : "";
  while (!words.empty()) {
    auto sp = words.find(' ');
    // A space at the front means a doubled or leading one, and the empty word is dropped: "ssh  -p
    // 22" gives "ssh", "-p", "22".
    if (sp != 0) out.emplace_back(words.substr(0, sp));
    if (sp == std::string_view::npos) break;
    words.remove_prefix(sp + 1);
  }
  if (out.empty()) out.emplace_back("ssh");
  // Ends ssh's options, so a destination that begins with "-" is not read as one.
  out.emplace_back("--");
  out.push_back(dest);
  out.emplace_back(request);
  return out;
}

Sent send_file(const std::vector<std::string>& command, const std::filesystem::path& file) {
  Sent out;
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return out;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ::close(in);
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on descriptors 0 and 1, so the child keeps these two while the
  // originals close at exec. The parent then closes its own write end too; otherwise the read loop
  // below would never see the end of the output.
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::vector<char*> argv;
  for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return out;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The size is tested before the append, so the reply can pass 65536 by up to one buffer.
    // Beyond that, output is still read but dropped, so that the child doesn't block on a full
    // pipe.
    if (out.reply.size() < 65536) out.reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  out.status = wait_for(pid);
  return out;
}

std::unique_ptr<LiveStream> LiveStream::open(const std::vector<std::string>& command,
                                             std::chrono::milliseconds patience, std::string& problem) {
  // A socket, not a pipe: a write to a host that went away fails instead of raising SIGPIPE.
  int sv[2], out[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    problem = std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    problem = std::strerror(errno);
    ::close(sv[0]);
    ::close(sv[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  ::close(out[1]);
  if (spawned != 0) {
    // posix_spawnp returns its error number, so the message is built from that and not from errno.
    problem = "cannot start " + command[0] + ": " + std::strerror(spawned);
    ::close(sv[0]);
    ::close(out[0]);
    return nullptr;
  }
  // From here the object owns the child and both descriptors: each early return below runs the
  // destructor, which closes them, then ends and reaps the child.
  std::unique_ptr<LiveStream> live(new LiveStream(pid, sv[0], out[0]));
  const auto due = std::chrono::steady_clock::now() + patience;
  std::string got;
  for (;;) {
    if (auto nl = got.find('\n'); nl != std::string::npos) {
      if (got.substr(0, nl) == "ready") {
        // One read may bring more than the first line; the rest is kept as the start of the reply
        // that finish returns.
        live->reply_ = got.substr(nl + 1);
        return live;
      }
      problem = "the host answered \"" + got.substr(0, nl) + "\"";
      return nullptr;
    }
    // The time left is worked out afresh on each pass, so an answer that trickles in can't stretch
    // the wait beyond patience in total.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
      problem = "no answer from the host";
      return nullptr;
    }
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = "no connection to the host";
      return nullptr;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// After finish, both descriptors and pid_ are -1 and nothing is left to do here. Without it, the
// child is told to stop and then reaped, so no zombie remains.
LiveStream::~LiveStream() {
  if (to_host_ >= 0) ::close(to_host_);
  if (from_host_ >= 0) ::close(from_host_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait_for(pid_);
  }
}

bool LiveStream::write(std::string_view text) {
  if (lost_) return false;
  // With MSG_DONTWAIT a full socket buffer gives an error or a short count at once; both count as
  // lost.
  const ssize_t n = ::send(to_host_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n == static_cast<ssize_t>(text.size())) return true;
  // A line cut in two, or none: the host would see a stream that is not the game's.
  lost_ = true;
  ::close(to_host_);
  to_host_ = -1;
  return false;
}

// Closing the sending side first gives the child its end of input; the loop then reads until the
// child's output closes, and only then is the exit status collected. After a failed write the
// sending side is already closed.
Sent LiveStream::finish() {
  Sent out;
  if (to_host_ >= 0) {
    ::close(to_host_);
    to_host_ = -1;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(from_host_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (reply_.size() < 65536) reply_.append(buf, static_cast<std::size_t>(n));
  }
  ::close(from_host_);
  from_host_ = -1;
  out.status = wait_for(pid_);
  pid_ = -1;
  out.reply = reply_;
  return out;
}

// Usage, host_fault, 255 and -1 all fall to the default and so stay unsettled. Status has int as
// its fixed underlying type, so casting a number it doesn't list is well defined.
bool settled(int status) {
  switch (static_cast<Status>(status)) {
    case Status::recorded:
    case Status::unreadable:
    case Status::differs:
    case Status::no_result:
    case Status::already:
    case Status::not_yours:
    case Status::ahead:
      return status >= 0;
    default:
      return false;
  }
}

std::filesystem::path outbox(const std::filesystem::path& data_dir) { return data_dir / "outbox"; }

std::optional<std::filesystem::path> new_outbox_file(const std::filesystem::path& data_dir) {
  std::error_code ec;
  const auto dir = outbox(data_dir);
  std::filesystem::create_directory(dir, ec);
  // Whether the folder exists now decides, not the error from creating it. Only the last level is
  // created, so data_dir must exist already.
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  char name[64];
  // The zero-padded time makes name order follow start order: time 1700000000 in process 42 gives
  // run-1700000000-42.rec. Only the name is made here, not the file.
  std::snprintf(name, sizeof name, "run-%010lld-%d.rec", static_cast<long long>(std::time(nullptr)),
                static_cast<int>(::getpid()));
  return dir / name;
}

std::vector<std::filesystem::path> waiting(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(outbox(data_dir), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "run-" and ".rec" take 8 characters, so a longer name has something between them. Files
    // renamed to "refused-" fail the prefix test.
    if (name.rfind("run-", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".rec" &&
        it->is_regular_file(ec))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void after_send(const std::filesystem::path& file, int status) {
  std::error_code ec;
  if (status == static_cast<int>(Status::recorded))
    std::filesystem::remove(file, ec);
  else if (settled(status))
    std::filesystem::rename(file, file.parent_path() / ("refused-" + file.filename().string()), ec);
}

}  // namespace host
