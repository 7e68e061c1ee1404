// What a host takes in from strangers: the marks beside its tables, and a submission, up to the
// first zero byte and after it (from the key of player zeb). Every mark written reads back the same, a live stream's problem
// names one of its lines, and a submission ends in one status and its lines, a table written
// only when a result was recorded.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"
#include "host/receive.h"
#include "storage/temp_dir.h"

namespace {

using fuzz::require;

constexpr std::time_t kNow = 1798761600;  // 2027-01-01 00:00 UTC: "daily 2027-01-01" is its day

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::replay_folders_in_memory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const auto zero = all.find('\0');
  const std::string_view marks_text = all.substr(0, zero);
  const std::string_view submission = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);

  const auto marks = host::parse_marks(marks_text);
  std::string again;
  for (const auto& m : marks) again += host::mark_line(m);
  require(host::parse_marks(again) == marks, "marks that do not read back as written:", again);

  // A line every 40 ms, as a stream played at a fast pace would arrive.
  std::vector<std::uint64_t> arrival;
  for (std::size_t i = 0, n = 0; i < submission.size(); ++i)
    if (submission[i] == '\n') arrival.push_back(40 * ++n);
  const std::string live = host::live_problem(submission, arrival);
  require(live.empty() || live.starts_with("line "), "a live problem that names no line:", live);

  storage::TempDir dir("sumgrid-fuzz-host");
  const int fd = ::memfd_create("submission", MFD_CLOEXEC);
  require(fd >= 0, "no memfd");
  require(::write(fd, submission.data(), submission.size()) == static_cast<ssize_t>(submission.size()), "short write");
  ::lseek(fd, 0, SEEK_SET);
  host::Request req{fd, dir.path(), "zeb", false, kNow, host::kMaxSubmissionBytes};
  const host::Answer answer = host::receive(req);
  ::close(fd);
  const int status = static_cast<int>(answer.status);
  require(status >= 0 && status <= 8 && status != 2, "a status past the list");
  require(!answer.lines.empty(), "an answer without a line");
  for (const auto& line : answer.lines)
    require(line.starts_with("recorded: ") || line.starts_with("refused: ") || line.starts_with("not recorded: "),
            "a line that says nothing:", line);
  std::error_code ec;
  const bool any_table = std::filesystem::exists(dir.path() / "daily", ec) || std::filesystem::exists(dir.path() / "seeds", ec);
  if (answer.status != host::Status::recorded) {
    bool recorded_one = std::any_of(answer.lines.begin(), answer.lines.end(),
                                    [](const std::string& l) { return l.starts_with("recorded: "); });
    require(recorded_one || !std::filesystem::exists(dir.path() / "seeds" / "zebra" / "score0.dat", ec),
            "a table written for a refused submission");
  } else {
    require(any_table, "recorded, but no table");
  }
  return 0;
}
