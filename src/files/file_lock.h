#pragma once
// An exclusive flock on ".NAME.lock" beside a file, for one read-change-write of it. The file
// itself is replaced whole, so readers need no lock.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace files {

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

  // Waits up to `patience` for the lock; nothing when the lock file cannot be opened (or
  // made) or another holder keeps it that long.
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

}  // namespace files
