#pragma once
// The writer of the machine-wide high-score tables. It runs setgid games for each result and
// takes nothing from its caller but one request on its standard input.
#include <filesystem>

#include "storage/score_entry.h"

namespace scorekeeper {

// Puts the process in a state of its own before anything else runs: descriptors 0 to 2 open
// (on /dev/null when they were closed) and none beyond them, no environment, a fixed umask
// and working directory, and a write past a file-size limit an error instead of a signal.
void harden_process();

// Reads one request from `input` and inserts its entry into the table of its class in `dir`
// under the table's lock, keeping the best kSharedTableEntries (an entry below them leaves the
// table as it is and gives WriterStatus::below_table). The new table is written into the table's spare, which then trades
// names with it in one step: a failure at any point leaves the table as it was, and every
// file keeps the owner and mode it was given. One line on standard error says why it failed.
storage::WriterStatus write_request(int input, const std::filesystem::path& dir);

// The spare beside a table, made with it by the directory's owner.
std::string spare_name(const std::string& table);

}  // namespace scorekeeper
