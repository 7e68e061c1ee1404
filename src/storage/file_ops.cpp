#include "file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "console/process.h"
#include "data_dir.h"
#include "regular_file.h"
#include "save_file.h"
#include "score_entry.h"

namespace storage {

namespace {

constexpr std::string_view kSaveSuffix = ".sav";

// A single name in the game's directory: no way out of it, nothing the terminal would act on.
bool plain_name_ok(std::span<const Byte> name) {
  if (name.empty()) return false;
  auto text = as_chars(name);
  if (text == "." || text == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](Byte b) { return b < 0x20 || b == 0x7F || b == '/'; });
}

// Whether the owner of the open file may write it: its mode says so, and it is neither
// immutable nor append-only (chattr +i, +a), which hold for root as well.
bool owner_may_write(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_mode & S_IWUSR) == 0) return false;
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
}

// The temporary names never end in ".sav" or ".dat", so no typed name can reach one.
std::filesystem::path temp_path(const std::filesystem::path& dir, const std::string& name) {
  static unsigned serial = 0;
  return dir / ("." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp");
}

}  // namespace

Fault fault_on(Fault::Kind kind, std::span<const Byte> name) {
  return {kind, std::string(as_chars(name_bytes(name)))};
}

std::span<const Byte> name_bytes(std::span<const Byte> field) {
  auto zero = std::find(field.begin(), field.end(), Byte{0});
  return field.first(static_cast<std::size_t>(zero - field.begin()));
}

std::optional<std::string> disk_name(std::span<const Byte> field, NameRule rule) {
  if (rule == NameRule::plain) {
    auto name = name_bytes(field);
    if (name.size() == field.size() || !plain_name_ok(name)) return std::nullopt;
    return console::mik_to_utf8(as_chars(name));
  }
  // A typed name is at most three bytes; the first ".sav" and zero after it ends it. A zero
  // inside the typed part (a position skipped with Right) makes it no name.
  for (std::size_t k = 1; k <= 3 && k + kSaveSuffix.size() < field.size(); ++k) {
    if (as_chars(field.subspan(k, kSaveSuffix.size())) != kSaveSuffix) continue;
    if (field[k + kSaveSuffix.size()] != 0) continue;
    auto stem = field.first(k);
    if (!plain_name_ok(stem)) return std::nullopt;
    return console::mik_to_utf8(as_chars(stem)) + std::string(kSaveSuffix);
  }
  return std::nullopt;
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      write_failed_(other.write_failed_),
      handle_(other.handle_) {
  other.fd_ = -1;
  other.temp_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    write_failed_ = other.write_failed_;
    handle_ = other.handle_;
    other.fd_ = -1;
    other.temp_.clear();
  }
  return *this;
}

File::~File() { discard(); }

void File::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Outcome<File> file_open(const FilePlace& files, std::span<const Byte> name, NameRule rule) {
  return file_open_in(files, files.dir, name, rule);
}

Outcome<File> file_open_in(const FilePlace& files, const std::filesystem::path& dir, std::span<const Byte> name,
                           NameRule rule) {
  const Fault failed = fault_on(Fault::Kind::open, name);
  auto disk = disk_name(name, rule);
  if (!disk) return failed;
  // A saved game of another length is refused unread; a table is read up to its bound.
  if (files.file_tap) files.file_tap->opening(dir / *disk, rule == NameRule::saved_game ? kSaveSize : kMaxTableBytes);
  int fd = open_regular(dir / *disk);
  if (fd < 0) return failed;
  // The game opens its files for reading and writing: one its owner made read-only does not
  // open, as it would not for a writer.
  if (!owner_may_write(fd)) {
    ::close(fd);
    return failed;
  }
  File f;
  f.fd_ = fd;
  f.name_ = failed.name;
  return f;
}

Outcome<File> file_create(const FilePlace& files, std::span<const Byte> name, NameRule rule) {
  return file_create_in(files, files.dir, name, rule);
}

Outcome<File> file_create_in(const FilePlace& files, const std::filesystem::path& dir, std::span<const Byte> name,
                             NameRule rule) {
  const Fault failed = fault_on(Fault::Kind::create, name);
  auto disk = disk_name(name, rule);
  if (!disk) return failed;
  if (!make_tables_dir(files.dir, dir)) return failed;
  console::remove_dead_writers_files(dir, *disk);
  File f;
  f.name_ = failed.name;
  f.target_ = dir / *disk;
  // A file there is emptied in place, as far as its mode goes: one its owner may not write
  // cannot be, and the new one takes the old one's mode.
  std::optional<mode_t> keep_mode;
  struct stat st {};
  if (::lstat(f.target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return failed;
    if (S_ISREG(st.st_mode)) {
      const int there = open_regular(f.target_, O_NOFOLLOW);
      const bool writable = there >= 0 ? owner_may_write(there) : (st.st_mode & S_IWUSR) != 0;
      if (there >= 0) ::close(there);
      if (!writable) return failed;
      keep_mode = st.st_mode & 0777;
    }
  }
  for (int attempt = 0; attempt < 100 && f.fd_ < 0; ++attempt) {
    auto temp = temp_path(dir, *disk);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      f.fd_ = fd;
      f.temp_ = std::move(temp);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (f.fd_ < 0) return failed;
  if (keep_mode && ::fchmod(f.fd_, *keep_mode) != 0) return failed;
  f.handle_ = static_cast<std::uint16_t>(files.file_tap ? files.file_tap->handle(f.fd_) : f.fd_);
  return f;
}

std::uint64_t file_length(File& f) {
  off_t end = ::lseek(f.fd_, 0, SEEK_END);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

void file_rewind(File& f) { ::lseek(f.fd_, 0, SEEK_SET); }

Outcome<std::size_t> file_read(File& f, std::span<Byte> buffer) {
  auto got = read_fully(f.fd_, buffer);
  if (!got) return f.fault(Fault::Kind::read);
  return *got;
}

Status file_write(File& f, std::span<const Byte> bytes) {
  if (write_fully(f.fd_, bytes)) return {};
  f.write_failed_ = true;
  return f.fault(Fault::Kind::write);
}

Status file_close(const FilePlace& files, File& f) {
  if (f.temp_.empty()) {
    f.discard();
    return {};
  }
  // After a failed write the old file stays.
  if (f.write_failed_) {
    f.discard();
    return f.fault(Fault::Kind::write);
  }
  bool ok = ::fsync(f.fd_) == 0;
  ok = ::close(f.fd_) == 0 && ok;
  f.fd_ = -1;
  ok = ok && ::rename(f.temp_.c_str(), f.target_.c_str()) == 0;
  if (!ok) {
    f.discard();
    return f.fault(Fault::Kind::write);
  }
  f.temp_.clear();
  sync_directory(f.target_.parent_path());
  if (files.file_tap) files.file_tap->written(f.target_);
  return {};
}

Status file_replace(const FilePlace& files, const std::filesystem::path& dir, std::span<const Byte> name,
                    std::span<const Byte> bytes, std::optional<std::uint16_t>& handle, NameRule rule) {
  auto f = file_create_in(files, dir, name, rule);
  if (!f) return *f.fault();
  handle = f->handle();
  if (auto written = file_write(*f, bytes); !written) return written;
  return file_close(files, *f);
}

bool name_taken(const std::filesystem::path& dir, std::span<const Byte> name, NameRule rule) {
  auto disk = disk_name(name, rule);
  if (!disk) return false;
  struct stat st {};
  return ::lstat((dir / *disk).c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace storage
