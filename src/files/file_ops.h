#pragma once
// The file operations of saved games and score tables, over POSIX descriptors. Names come
// from the record (bytes up to a zero, MIK code page) and live in the game's directory; a file
// made with file_create replaces the old one only when it is closed after a complete write.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace files {

using sumgrid::App;
using game::Byte;

// Record bytes as the char text the standard library and the console take.
inline std::string_view as_chars(std::span<const Byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The prompt of both name entries, "ИМЕ= " in MIK; the name is typed right after it.
inline constexpr std::string_view kNamePrompt = "\x88\x8C\x85= ";
inline constexpr std::string_view kOpenFailed = " -- CAN'T OPEN FILE  -- ";
inline constexpr std::string_view kCreateFailed = "\t\t!!!  CAN'T CRATE FILE !!!";
inline constexpr std::string_view kReadFailed = "\t!!! CAN'T READ FILE  !!!";
inline constexpr std::string_view kWriteFailed = "\t!!! CAN'T WRITE FILE !!!";

// How strictly a name field is read.
enum class NameRule {
  plain,       // the bytes before the zero
  saved_game,  // one to three typed bytes, then ".sav" and a zero
};

// The bytes before the field's first zero (the whole field when it has none).
std::span<const Byte> name_bytes(std::span<const Byte> field);

// The name on disk: the field's bytes in UTF-8, or nothing when they name no file in the game's
// directory (empty, ".", "..", a "/", a control byte, no zero in the field, or for a saved game
// a field that is not a typed name followed by ".sav").
std::optional<std::string> disk_name(std::span<const Byte> field, NameRule rule = NameRule::plain);

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // an uncommitted new file is thrown away

  bool is_open() const { return fd_ >= 0; }

 private:
  friend std::optional<File> file_open(App&, std::span<const Byte>, NameRule);
  friend std::optional<File> file_create(App&, std::span<const Byte>, NameRule);
  friend std::uint64_t file_length(File&);
  friend void file_rewind(File&);
  friend std::optional<std::size_t> file_read(App&, File&, std::span<Byte>);
  friend bool file_write(App&, File&, std::span<const Byte>);
  friend bool file_close(App&, File&);

  void discard();

  int fd_ = -1;
  std::filesystem::path target_;  // a created file: the name it takes on close
  std::filesystem::path temp_;    // ... and the name it is written under until then
  bool write_failed_ = false;
};

// Up to `limit` bytes from the start of the regular file at `path`, or the errno of a failure
// (EINVAL for something that is not a regular file). Opened as file_open opens; prints nothing,
// for reads that happen without the game's screen.
struct FileHead {
  std::vector<Byte> bytes;
  int error = 0;
};
FileHead read_file_head(const std::filesystem::path& path, std::size_t limit);

// Opens an existing regular file for reading. On failure prints the name and the open message
// at the cursor.
std::optional<File> file_open(App& app, std::span<const Byte> name, NameRule rule = NameRule::plain);
// Starts a new file that replaces `name` on file_close; the handle goes into gs.file_handle.
// On failure prints the create message.
std::optional<File> file_create(App& app, std::span<const Byte> name, NameRule rule = NameRule::plain);
// The length in bytes; the position is left at the end.
std::uint64_t file_length(File& f);
void file_rewind(File& f);
// Reads up to buffer.size() bytes (fewer only at the end of the file); prints the read message
// and gives nothing on an error.
std::optional<std::size_t> file_read(App& app, File& f, std::span<Byte> buffer);
// Writes every byte or prints the write message.
bool file_write(App& app, File& f, std::span<const Byte> bytes);
// Closes the file. A created file then takes its name, if every write went through; otherwise
// the old file stays as it was. False (after the write message) when the new file did not
// take its place.
bool file_close(App& app, File& f);

// What else ends a wait for a lock: a request to quit. `fd` turns readable when a signal came
// (the front end's self-pipe) and `asked` then says whether it asks the program to end; the
// wait then throws console::QuitRequested, as a wait for a key does. Set once at start-up;
// without it a wait ends only by the lock or by its patience.
struct QuitWatch {
  int fd = -1;
  bool (*asked)() = nullptr;
};
void watch_for_quit(QuitWatch watch);

// An exclusive flock on ".NAME.lock" beside a file, for one read-change-write of it. The file
// itself is still replaced by rename, so readers need no lock. The lock file is made with the
// mode of the files beside it (0666 less the umask) and opened for reading only, so that
// players who share a directory share its locks.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  enum class Failure { none, cannot_open, busy };

  // Waits up to `patience` for the lock, and goes on within moments of its release; nothing
  // when the lock file cannot be made or used (not a regular file, not readable; or the
  // directory cannot be made) or another holder keeps it that long. Throws
  // console::QuitRequested when a quit comes while it waits (see QuitWatch).
  static std::optional<FileLock> acquire(const std::filesystem::path& dir, const std::string& disk_name,
                                         std::chrono::milliseconds patience, Failure* why = nullptr);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Whether anything at all stands under this name in the game's directory.
bool name_taken(const App& app, std::span<const Byte> name, NameRule rule = NameRule::plain);

}  // namespace files
