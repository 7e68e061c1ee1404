#pragma once
// Small helpers shared by the files tests.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "console/codepage.h"
#include "files/score_table.h"
#include "support/harness.h"

namespace files_test {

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
inline files::ScoreEntry entry(game::Byte level, game::Byte found, const std::string& name,
                               game::Byte hours = 0, game::Byte minutes = 0, game::Byte seconds = 0) {
  files::ScoreEntry e;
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

// The screen text of a row, with the MIK letters as UTF-8.
inline std::string utf8_text(const testing_support::Harness& h, int row, int col, int count) {
  return console::mik_to_utf8(h.text(row, col, count));
}

}  // namespace files_test
