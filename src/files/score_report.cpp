/*
 * Builds a plain-text report of the score tables in one directory, class by class. score_report
 * reads each class's file through read_file, decodes it with parse_table and turns each entry into
 * a line with entry_line. A class that cannot be read gets a line saying why, and the remaining
 * classes are still reported.
 */
#include "score_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "score_table.h"

namespace files {

namespace {

constexpr std::string_view kClassTitles[kClasses] = {"NORMAL", "HARD", "VERY HARD", "SUPER HARD"};
// The padding in entry_line subtracts a name's length from this as unsigned, so a longer name
// would wrap to a huge count.
constexpr std::size_t kNameWidth = 7;  // the longest name a file can hold

// The bytes of a table file, or the reason there are none.
std::optional<std::vector<Byte>> read_file(const std::filesystem::path& path, int* error) {
  // O_NONBLOCK keeps a FIFO under this name from blocking the open; fstat then turns it away.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  struct stat st {};
  // EINVAL also stands for an oversized file here; score_report words it as "not a table file".
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxTableBytes) {
    *error = EINVAL;
    ::close(fd);
    return std::nullopt;
  }
  std::vector<Byte> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      ::close(fd);
      return std::nullopt;
    }
    // The file shrank after fstat: the resize below drops the unread tail.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// Place 1, name ABC, 12 found, 0:03:07, level 5: three name bytes get four spaces, then the
// numbers.
std::string entry_line(std::size_t place, const ScoreEntry& e) {
  auto name_bytes = shown_name(e);
  std::string name = console::mik_to_utf8(
      std::string_view(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size()));
  // Every byte is one glyph, so the padding counts bytes of the file, not of the UTF-8.
  name.append(kNameWidth - name_bytes.size(), ' ');
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "  %3u  %u:%02u:%02u  %2u\n", e.found, e.hours, e.minutes,
                e.seconds, e.level);
  char head[32];
  std::snprintf(head, sizeof head, "%3zu  ", place);
  return head + name + numbers;
}

}  // namespace

ScoreReport score_report(const std::filesystem::path& dir) {
  ScoreReport r;
  for (int d = 0; d < kClasses; ++d) {
    if (d > 0) r.text += '\n';
    r.text += kClassTitles[d];
    r.text += '\n';
    const std::string file = "score" + std::to_string(d) + ".dat";
    int error = 0;
    auto bytes = read_file(dir / file, &error);
    if (!bytes) {
      // A missing table is a normal state and leaves read_failed unset.
      if (error == ENOENT) {
        r.text += "  no results yet (no " + file + ")\n";
      } else {
        r.text += "  cannot read " + file + ": " +
                  (error == EINVAL ? std::string("not a table file") : std::string(std::strerror(error))) + "\n";
        r.read_failed = true;
      }
      continue;
    }
    auto table = parse_table(*bytes);  // a partial entry at the end is left out
    for (std::size_t k = 0; k < table.size(); ++k) r.text += entry_line(k + 1, table[k]);
  }
  return r;
}

}  // namespace files
