#pragma once
// The files a run writes beside the game's own (the recording, the cast) must be none of the
// files it reads or writes: the one check every one of them is held to before anything starts.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace shell {

// A file of the run, named as the player knows it ("the recording", "the cast").
struct RunFile {
  std::string what;
  std::filesystem::path path;
};

// Why the run cannot write `file`: it is one of `others` (through any link, or the same name
// for one not made yet), or a file the game keeps in one of `dirs` (the data directory, the
// machine-wide tables; a kept game's name among them). Nothing when it is none of them.
std::optional<std::string> clash(const RunFile& file, std::span<const RunFile> others,
                                 std::span<const std::filesystem::path> dirs);

}  // namespace shell
