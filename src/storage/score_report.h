#pragma once
// The four high-score tables as plain UTF-8 text, for reading without a terminal.
#include <filesystem>
#include <functional>
#include <string>

#include "storage/score_entry.h"

namespace storage {

struct ScoreReport {
  std::string text;
  bool read_failed = false;  // a table is there but could not be read
};

// What is known of an entry beyond its 16 bytes (how a host timed it), for a column of its own
// after the level; empty for nothing.
using EntryNote = std::function<std::string(int difficulty, const ScoreEntry& e)>;

// Every class in turn: its name, a line of column titles and one line per whole entry (place,
// name, found, time as h:mm:ss, level, and `note`'s word when it is given); an empty or missing
// table says so in one line.
ScoreReport score_report(const std::filesystem::path& dir, const EntryNote& note = {});

}  // namespace storage
