#pragma once
// An exclusive flock on ".NAME.lock" beside a file, for one read-change-write of it. The file
// itself is replaced whole, so readers need no lock.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace storage {

// What else ends a wait for a lock: a request to quit. `fd` turns readable when a signal came
// (the front end's self-pipe) and `asked` then says whether it asks the program to end; the
// wait then throws console::QuitRequested, as a wait for a key does. Set once at start-up;
// without it a wait ends only by the lock or by its patience.
struct QuitWatch {
  int fd = -1;
  bool (*asked)() = nullptr;
};
void watch_for_quit(QuitWatch watch);
// The watch in force, for other waits that must end on a quit.
QuitWatch quit_watch();

// The lock file of a player's own directory is made with the mode of the files beside it
// (0666 less the umask) and opened for reading only, so that players who share a directory
// share its locks.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  enum class Failure { none, cannot_open, busy };
  // A player's own directory gets its lock files when first needed; in a machine-wide one
  // they are made with the directory, by its owner, and a missing one is a failure.
  enum class Missing { create, fail };

  // Waits up to `patience` for the lock, and goes on within moments of its release; nothing
  // when the lock file cannot be made or used (not a regular file, not readable) or another
  // holder keeps it that long. Throws console::QuitRequested when a quit comes while it waits
  // (see QuitWatch).
  static std::optional<FileLock> acquire(const std::filesystem::path& dir, const std::string& disk_name,
                                         std::chrono::milliseconds patience, Failure* why = nullptr,
                                         Missing missing = Missing::create);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The lock file's name for `disk_name`; like the temporary files it ends in neither ".sav"
// nor ".dat", so no typed name can reach it.
std::string lock_name(const std::string& disk_name);

}  // namespace storage
