#pragma once
// The four high-score tables as plain UTF-8 text, for reading without a terminal.
#include <filesystem>
#include <string>

namespace storage {

struct ScoreReport {
  std::string text;
  bool read_failed = false;  // a table is there but could not be read
};

// Every class in turn: its name, a line of column titles and one line per whole entry (place,
// name, found, time as h:mm:ss, level); an empty or missing table says so in one line.
ScoreReport score_report(const std::filesystem::path& dir);

}  // namespace storage
