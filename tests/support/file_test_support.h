#pragma once
// Small helpers shared by the files tests.
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "console/codepage.h"
#include "storage/save_file.h"
#include "storage/score_table.h"
#include "support/harness.h"

namespace files_test {

// A kept game that passes the checks of a load, for a test that wants one waiting.
inline storage::KeptGame loadable_kept_game() {
  storage::KeptGame game;
  game.record.last_cell = 3;
  game.step = sumgrid::Step::play;
  game.screen = console::Screen{};
  return game;
}

// Every name in a directory, for checking that nothing else appeared (temporary files too).
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Writes beyond `bytes` fail with EFBIG while this lives: a real write failure, also for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_{};
};

// A result as a table holds it: the name followed by "$", the rest of the field zeros.
inline storage::ScoreEntry entry(game::Byte level, game::Byte found, const std::string& name,
                               game::Byte hours = 0, game::Byte minutes = 0, game::Byte seconds = 0) {
  storage::ScoreEntry e;
  e.level = level;
  e.found = found;
  std::string field = name + "$";
  field.resize(7, '\0');
  std::memcpy(e.player_name.data(), field.data(), 7);
  e.hours = hours;
  e.minutes = minutes;
  e.seconds = seconds;
  return e;
}

// Runs `body` in a child process as the user `uid` (group `uid` too) when this process runs
// as root, and as this user otherwise; its result is the child's exit status, -1 when it did
// not end normally. For the rights of players who are not root, or of several players.
inline int as_user(uid_t uid, const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The permission bits of a file.
inline mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t{0};
}

// The screen text of a row, with the MIK letters as UTF-8.
inline std::string utf8_text(const testing_support::Harness& h, int row, int col, int count) {
  return console::mik_to_utf8(h.text(row, col, count));
}

}  // namespace files_test
