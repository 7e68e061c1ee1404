#pragma once
// The file operations of saved games and score tables, over POSIX descriptors. Names come
// from the record (bytes up to a zero, MIK code page) and live in the game's directory; a file
// made with file_create replaces the old one only when it is closed after a complete write.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "files/file_lock.h"
#include "files/regular_file.h"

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

// A file message on a line of its own at the cursor.
void print_message(App& app, std::string_view text);
// The open message: the name as the record holds it, then kOpenFailed.
void print_open_failed(App& app, std::span<const Byte> name);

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
  friend std::optional<File> file_open_in(App&, const std::filesystem::path&, std::span<const Byte>, NameRule);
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

// Opens an existing regular file for reading. On failure prints the name and the open message
// at the cursor.
std::optional<File> file_open(App& app, std::span<const Byte> name, NameRule rule = NameRule::plain);
// The same in another directory than the game's (the machine-wide score tables).
std::optional<File> file_open_in(App& app, const std::filesystem::path& dir, std::span<const Byte> name,
                                 NameRule rule = NameRule::plain);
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

// Whether anything at all stands under this name in the game's directory.
bool name_taken(const sumgrid::FilePlace& files, std::span<const Byte> name, NameRule rule = NameRule::plain);

}  // namespace files
