#pragma once
// A directory of machine-wide tables as the package sets it up, and record-score run on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/score_entry.h"
#include "support/harness.h"

namespace shared_test {

// Every class with its empty table and spare (readable by all) and its lock (group only).
inline void make_shared_dir(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (int d = 0; d < game::kClassCount; ++d) {
    auto table = storage::table_name(d);
    for (const auto& [name, mode] : {std::pair{table, 0664}, {"." + table + ".spare", 0664},
                                     {"." + table + ".lock", 0660}}) {
      testing_support::write_bytes(dir / name, {});
      ::chmod((dir / name).c_str(), static_cast<mode_t>(mode));
    }
  }
}

inline std::vector<unsigned char> request(int difficulty, const storage::ScoreEntry& e) {
  auto bytes = storage::request_bytes({difficulty, e});
  return {bytes.begin(), bytes.end()};
}

// Starts record-score on `dir` with `input` on its standard input; `in_child` runs in the
// child just before the exec (to pass descriptors, an environment, a umask). The child's pid.
inline pid_t start_writer(const std::filesystem::path& dir, const std::vector<unsigned char>& input,
                            const std::function<void()>& in_child = {}, char* const* envp = nullptr) {
  int in[2];
  if (::pipe(in) != 0) return -1;
  // The request fits in the pipe: written now, read when the child gets to it.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
  ::close(in[1]);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    if (in_child) in_child();
    std::string path = RECORD_SCORE_AT;
    std::string where = dir.string();
    char* argv[] = {path.data(), where.data(), nullptr};
    char* no_env[] = {nullptr};
    ::execve(path.c_str(), argv, envp ? envp : no_env);
    ::_exit(127);
  }
  ::close(in[0]);
  return pid;
}

// The exit status, or -1 when it did not exit.
inline int wait_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline int run_writer(const std::filesystem::path& dir, const std::vector<unsigned char>& input) {
  return wait_status(start_writer(dir, input));
}

}  // namespace shared_test
