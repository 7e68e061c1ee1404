#pragma once
// The file operations of saved games and score tables, over POSIX descriptors. Names come
// from the record (bytes up to a zero, MIK code page) and live in the game's directory; a file
// made with file_create replaces the old one only when it is closed after a complete write.
// They draw nothing: each says what went wrong, and fault_message.h puts that on the screen.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/app.h"
#include "storage/file_lock.h"

namespace storage {

using sumgrid::FilePlace;
using game::Byte;

// Record bytes as the char text the standard library and the console take.
inline std::string_view as_chars(std::span<const Byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The prompt of both name entries, "ИМЕ= " in MIK; the name is typed right after it.
inline constexpr std::string_view kNamePrompt = "\x88\x8C\x85= ";

// What went wrong with a file: one of the game's four file messages stands for each kind.
struct Fault {
  enum class Kind : std::uint8_t { open, create, read, write };
  Kind kind;
  std::string name;  // the name as the record holds it: the bytes before its zero
  bool operator==(const Fault&) const = default;
};

// A value, or the fault that kept it from being had. Outcome<> is a plain success or fault.
template <class T = std::monostate>
class Outcome {
 public:
  Outcome()
    requires std::is_same_v<T, std::monostate>
  = default;
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(Fault fault) : v_(std::move(fault)) {}

  explicit operator bool() const { return std::holds_alternative<T>(v_); }
  T& operator*() { return std::get<T>(v_); }
  const T& operator*() const { return std::get<T>(v_); }
  T* operator->() { return &std::get<T>(v_); }
  const Fault* fault() const { return std::get_if<Fault>(&v_); }
  friend bool operator==(const Outcome& o, const T& value) { return o && *o == value; }

 private:
  std::variant<T, Fault> v_;
};
using Status = Outcome<>;

// The fault of `kind` on the file named by the record field `name`.
Fault fault_on(Fault::Kind kind, std::span<const Byte> name);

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
  // A fault of `kind` on this file.
  Fault fault(Fault::Kind kind) const { return {kind, name_}; }
  // A created file's handle, which the record keeps as file_handle.
  std::uint16_t handle() const { return handle_; }

 private:
  friend Outcome<File> file_open_in(const FilePlace&, const std::filesystem::path&, std::span<const Byte>, NameRule);
  friend Outcome<File> file_create_in(const FilePlace&, const std::filesystem::path&, std::span<const Byte>,
                                      NameRule);
  friend std::uint64_t file_length(File&);
  friend void file_rewind(File&);
  friend Outcome<std::size_t> file_read(File&, std::span<Byte>);
  friend Status file_write(File&, std::span<const Byte>);
  friend Status file_close(const FilePlace&, File&);

  void discard();

  int fd_ = -1;
  std::string name_;              // as the record holds it, for the faults
  std::filesystem::path target_;  // a created file: the name it takes on close
  std::filesystem::path temp_;    // ... and the name it is written under until then
  bool write_failed_ = false;
  std::uint16_t handle_ = 0;
};

// Opens an existing regular file for reading; an open fault when there is none.
Outcome<File> file_open(const FilePlace& files, std::span<const Byte> name, NameRule rule = NameRule::plain);
// The same in another directory than the game's (a seed's tables, the machine-wide ones).
Outcome<File> file_open_in(const FilePlace& files, const std::filesystem::path& dir, std::span<const Byte> name,
                           NameRule rule = NameRule::plain);
// Starts a new file that replaces `name` on file_close, with the old file's mode; its handle()
// is what the record keeps of it. A create fault when it cannot be made, and when the file that
// stands there is one its owner may not write: that one is not replaced.
Outcome<File> file_create(const FilePlace& files, std::span<const Byte> name, NameRule rule = NameRule::plain);
Outcome<File> file_create_in(const FilePlace& files, const std::filesystem::path& dir, std::span<const Byte> name,
                             NameRule rule = NameRule::plain);
// The length in bytes; the position is left at the end.
std::uint64_t file_length(File& f);
void file_rewind(File& f);
// Reads up to buffer.size() bytes (fewer only at the end of the file); a read fault on an error.
Outcome<std::size_t> file_read(File& f, std::span<Byte> buffer);
// Writes every byte, or a write fault.
Status file_write(File& f, std::span<const Byte> bytes);
// Closes the file. A created file then takes its name, if every write went through; otherwise
// the old file stays as it was and the result is a write fault (the one file_write gave, when
// a write failed).
Status file_close(const FilePlace& files, File& f);

// The whole of a new file in one go (file_create_in, file_write, file_close): its first fault,
// after which the old file stays as it was. `handle` takes the new file's once it is made.
Status file_replace(const FilePlace& files, const std::filesystem::path& dir, std::span<const Byte> name,
                    std::span<const Byte> bytes, std::optional<std::uint16_t>& handle,
                    NameRule rule = NameRule::plain);

// Whether anything at all stands under this name in `dir`.
bool name_taken(const std::filesystem::path& dir, std::span<const Byte> name, NameRule rule = NameRule::plain);

}  // namespace storage
