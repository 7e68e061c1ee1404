#pragma once
// Whether a process a file names (the taker of a kept game, the writer of a temporary file, a
// shared game) is still that process: the one check every such name is held to.
#include <filesystem>
#include <optional>
#include <string_view>

namespace console {

// The start of process `pid` in clock ticks since boot, which tells it from a later process
// given the same number; nothing when there is no such process, or it has ended and waits
// only to be reaped (a zombie), or /proc cannot say.
std::optional<unsigned long long> process_start(long pid);

// Whether process `pid` runs on: it exists and has not ended (a zombie has), it began at
// `start` when that is known (not 0), and it runs as `uid` when one is given. Without /proc,
// only whether the number is in use.
bool still_running(long pid, unsigned long long start = 0, std::optional<unsigned> uid = std::nullopt);

// The writer's process id in the name of a temporary file of `name` (".NAME.PID-N.tmp", as
// the game names them while it writes them), if `entry` is one.
std::optional<long> temp_file_writer(std::string_view entry, std::string_view name);
// Removes from `dir` the temporary files of `name` whose writers have ended (killed before they
// put the file in place): nobody else would.
void remove_dead_writers_files(const std::filesystem::path& dir, std::string_view name);

}  // namespace console
