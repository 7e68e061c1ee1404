#pragma once
// Reading regular files by path, without the game's screen: the part of the file operations
// that the machine-wide tables' writer shares with the game.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "record/game_state.h"

namespace storage {

using game::Byte;

// Opens a regular file for reading, with `flags` added (O_NOFOLLOW, say). Non-blocking while
// it is looked at, so that a pipe under the name cannot hang the caller. -1 with errno set
// (EINVAL: not a regular file) on failure.
int open_regular(const std::filesystem::path& path, int flags = 0);

// Reads until `buffer` is full or the input ends; nothing on an error (errno set).
std::optional<std::size_t> read_fully(int fd, std::span<Byte> buffer);

// Writes every byte; false on an error (errno set).
bool write_fully(int fd, std::span<const Byte> bytes);

// Up to `limit` bytes from the start of the regular file at `path`, or the errno of a failure
// (EINVAL for something that is not a regular file). Prints nothing, for reads that happen
// without the game's screen.
struct FileHead {
  std::vector<Byte> bytes;
  int error = 0;
};
FileHead read_file_head(const std::filesystem::path& path, std::size_t limit, int flags = 0);

// Flushes `dir` itself, so that a rename or unlink in it lasts; best effort, since the change
// has already happened.
void sync_directory(const std::filesystem::path& dir);

}  // namespace storage
