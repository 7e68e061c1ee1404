/*
 * Checks one path against the run's other files, then against the game's directories, and words
 * the first match as a message.
 */
#include "run_files.h"

#include "console/same_file.h"
#include "storage/data_dir.h"

namespace shell {

std::optional<std::string> clash(const RunFile& file, std::span<const RunFile> others,
                                 std::span<const std::filesystem::path> dirs) {
  const std::string name = file.what + " " + file.path.string();
  for (const auto& other : others)
    if (console::same_file(file.path, other.path)) return name + " is " + other.what + " " + other.path.string() + " itself";
  // Reached only when nothing in `others` matched, so that message takes precedence.
  for (const auto& dir : dirs)
    if (storage::is_game_file(dir, file.path)) return name + " is a file the game keeps in " + dir.string();
  return std::nullopt;
}

}  // namespace shell
