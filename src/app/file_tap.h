#pragma once
// A watch on the files the game reads and writes, for a run that is recorded or replayed: a
// recording keeps what each file held when the game opened it, a replay puts that back first.
#include <cstdint>
#include <filesystem>
#include <string>

namespace sumgrid {

class FileTap {
 public:
  virtual ~FileTap() = default;
  // The game is about to open `path` to read it, and refuses it when it is longer than `most`
  // bytes: what lies past that is never seen, so a recording need not keep it.
  virtual void opening(const std::filesystem::path& path, std::uint64_t most) = 0;
  // A file the game wrote has just taken its name.
  virtual void written(const std::filesystem::path& path) = 0;
  // The handle the record keeps of a file being written, given the descriptor it has: the
  // number the system gave is an input from outside like any other.
  virtual int handle(int fd) = 0;
  // The line the main menu shows of the kept games that wait (empty: none). It comes from
  // outside the game, the data directory and the command line, so a recording keeps it.
  virtual std::string waiting_notice(std::string notice) = 0;
  // The comfort mode's list of the saved games, as one text (empty: none), read from the data
  // directory outside the file operations; kept like the line above.
  virtual std::string saved_listing(std::string listing) = 0;
};

}  // namespace sumgrid
