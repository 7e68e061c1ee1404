#include "score_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/codepage.h"
#include "record/difficulty.h"
#include "regular_file.h"
#include "score_entry.h"

namespace storage {

namespace {

constexpr std::size_t kNameWidth = 7;  // the longest name a file can hold

// Over the columns of entry_line: the numbers right-aligned under their titles.
constexpr std::string_view kHeader = "Place  Name     Found       Time  Level";

std::string entry_line(std::size_t place, const ScoreEntry& e) {
  auto name_bytes = shown_name(e);
  std::string name = console::mik_to_utf8(
      std::string_view(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size()));
  // Every byte is one glyph, so the padding counts bytes of the file, not of the UTF-8.
  name.append(kNameWidth - name_bytes.size(), ' ');
  char time[32];
  std::snprintf(time, sizeof time, "%u:%02u:%02u", e.hours, e.minutes, e.seconds);
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "  %5u  %9s  %5u\n", e.found, time, e.level);
  char head[32];
  std::snprintf(head, sizeof head, "%5zu  ", place);
  return head + name + numbers;
}

}  // namespace

ScoreReport score_report(const std::filesystem::path& dir, const EntryNote& note) {
  ScoreReport r;
  for (int d = 0; d < game::kClassCount; ++d) {
    if (d > 0) r.text += '\n';
    r.text += game::class_of(d).title;
    r.text += '\n';
    const std::string file = "score" + std::to_string(d) + ".dat";
    // One byte past the size that is read, so that a larger file is seen to be one.
    auto head = read_file_head(dir / file, kMaxTableBytes + 1);
    int error = head.error;
    if (!error && head.bytes.size() > kMaxTableBytes) error = EINVAL;
    if (error) {
      if (error == ENOENT) {
        r.text += "  no results yet (no " + file + ")\n";
      } else {
        r.text += "  cannot read " + file + ": " +
                  (error == EINVAL ? std::string("not a table file") : std::string(std::strerror(error))) + "\n";
        r.read_failed = true;
      }
      continue;
    }
    auto table = parse_table(head.bytes);  // a partial entry at the end is left out
    if (table.empty()) {
      r.text += "  no results yet\n";
      continue;
    }
    r.text += kHeader;
    r.text += note ? "  Timed\n" : "\n";
    for (std::size_t k = 0; k < table.size(); ++k) {
      std::string line = entry_line(k + 1, table[k]);
      if (note)
        if (auto word = note(d, table[k]); !word.empty()) line.insert(line.size() - 1, "  " + word);
      r.text += line;
    }
  }
  return r;
}

}  // namespace storage
