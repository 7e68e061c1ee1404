#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

namespace console {

namespace {

struct ProcStat {
  bool ended = false;  // a zombie, or a process that is going away
  unsigned long long start = 0;
  unsigned uid = 0;
};

enum class Proc { found, absent, unknown };

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// /proc/PID/stat: its state, field 22 (the start) and its owner.
Proc read_stat(long pid, ProcStat& out) {
  if (pid <= 0) return Proc::absent;
  // The owner is the folder's: the files in it are root's once a process changed its user.
  const std::string path = "/proc/" + std::to_string(pid);
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno == ENOENT || errno == ESRCH ? Proc::absent : Proc::unknown;
  struct stat st {};
  const int fd = ::fstat(dir, &st) == 0 ? ::openat(dir, "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1;
  const int open_error = errno;
  ::close(dir);
  if (fd < 0) return open_error == ENOENT || open_error == ESRCH ? Proc::absent : Proc::unknown;
  // /proc gives its files no size, so the line is read into a buffer that holds any of them.
  std::array<char, 4096> buffer;
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  const int read_error = errno;
  ::close(fd);
  if (got <= 0) return got < 0 && read_error == ESRCH ? Proc::absent : Proc::unknown;
  const std::string_view stat(buffer.data(), static_cast<std::size_t>(got));
  // The name in parentheses may hold anything; the state follows it, field 22 is the 20th after it.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return Proc::unknown;
  std::string_view rest = stat.substr(close + 1), field;
  for (int i = 0; i < 20; ++i) {
    const auto begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) return Proc::unknown;
    rest.remove_prefix(begin);
    field = rest.substr(0, rest.find_first_of(" \n"));
    rest.remove_prefix(field.size());
    if (i == 0) out.ended = field == "Z" || field == "X" || field == "x";
  }
  if (!all_digits(field)) return Proc::unknown;
  out.start = std::stoull(std::string(field));
  out.uid = st.st_uid;
  return Proc::found;
}

bool proc_mounted() {
  ProcStat self;
  return read_stat(::getpid(), self) == Proc::found;
}

}  // namespace

std::optional<unsigned long long> process_start(long pid) {
  ProcStat s;
  if (read_stat(pid, s) != Proc::found || s.ended) return std::nullopt;
  return s.start;
}

bool still_running(long pid, unsigned long long start, std::optional<unsigned> uid) {
  if (pid <= 0) return false;
  ProcStat s;
  switch (read_stat(pid, s)) {
    case Proc::found: return !s.ended && (start == 0 || s.start == start) && (!uid || s.uid == *uid);
    case Proc::absent:
      if (proc_mounted()) return false;
      break;
    case Proc::unknown: break;
  }
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::optional<long> temp_file_writer(std::string_view entry, std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  if (entry.size() < name.size() + 2 + kTail.size() || entry[0] != '.') return std::nullopt;
  entry.remove_prefix(1);
  if (entry.substr(0, name.size()) != name || entry[name.size()] != '.') return std::nullopt;
  entry.remove_prefix(name.size() + 1);
  if (entry.size() < kTail.size() || entry.substr(entry.size() - kTail.size()) != kTail) return std::nullopt;
  entry.remove_suffix(kTail.size());
  auto dash = entry.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == entry.size()) return std::nullopt;
  // Written as the game writes them: no sign, no leading zero, so "0123" is nobody's.
  auto digits = [](std::string_view d) {
    return !d.empty() && d[0] != '0' &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(entry.substr(0, dash)) || !digits(entry.substr(dash + 1))) return std::nullopt;
  long pid = 0;
  auto [end, ec] = std::from_chars(entry.data(), entry.data() + dash, pid);
  if (ec != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

void remove_dead_writers_files(const std::filesystem::path& dir, std::string_view name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    auto writer = temp_file_writer(e->d_name, name);
    // A writer of another user's still runs; an ended one (a zombie too) writes no more.
    if (writer && !still_running(*writer)) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace console
