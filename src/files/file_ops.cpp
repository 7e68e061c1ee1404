#include "file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "console/codepage.h"
#include "data_dir.h"

namespace files {

namespace {

constexpr std::string_view kSaveSuffix = ".sav";

// The lock file's name for `disk_name`; like the temporary files it ends in neither ".sav"
// nor ".dat".
std::string lock_name(const std::string& disk_name) { return "." + disk_name + ".lock"; }

// A single name in the game's directory: no way out of it, nothing the terminal would act on.
bool plain_name_ok(std::span<const Byte> name) {
  if (name.empty()) return false;
  auto text = as_chars(name);
  if (text == "." || text == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](Byte b) { return b < 0x20 || b == 0x7F || b == '/'; });
}

void print_line(App& app, std::string_view text) {
  app.con.write_text(text);
  app.con.new_line();
}

// The temporary names never end in ".sav" or ".dat", so no typed name can reach one.
std::filesystem::path temp_path(const App& app, const std::string& name) {
  // Counts for the whole process and goes up on every call, so a retry in file_create gets a new
  // name.
  static unsigned serial = 0;
  return app.dir / ("." + name + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(++serial) + ".tmp");
}

// The writer's process id in a temporary name of `name` (".NAME.PID-N.tmp"), if it is one.
std::optional<pid_t> temp_owner(std::string_view entry, std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  // The length check keeps entry[name.size()] in range once the leading dot is gone. For name
  // "A.sav", ".A.sav.812-3.tmp" shrinks to "812-3.tmp", then "812-3"; the dash is at 3 and the
  // result is 812.
  if (entry.size() < name.size() + 2 + kTail.size() || entry[0] != '.') return std::nullopt;
  entry.remove_prefix(1);
  if (entry.substr(0, name.size()) != name || entry[name.size()] != '.') return std::nullopt;
  entry.remove_prefix(name.size() + 1);
  if (entry.size() < kTail.size() || entry.substr(entry.size() - kTail.size()) != kTail) return std::nullopt;
  entry.remove_suffix(kTail.size());
  auto dash = entry.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == entry.size()) return std::nullopt;
  // Written as temp_path writes them: no sign, no leading zero, so "0123" is nobody's.
  auto digits = [](std::string_view d) {
    return !d.empty() && d[0] != '0' &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(entry.substr(0, dash)) || !digits(entry.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(entry.data(), entry.data() + dash, pid);
  // A number too large for pid_t is rejected here. Zero and negative values must not get through,
  // since kill() takes them as process groups.
  if (ec != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

// A writer that was killed leaves its temporary file behind; nobody else would remove it.
void remove_stale_temps(const std::filesystem::path& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    auto owner = temp_owner(e->d_name, name);
    if (!owner) continue;
    // EPERM: the process exists under another user; only "no such process" makes it stale.
    if (::kill(*owner, 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

}  // namespace

std::span<const Byte> name_bytes(std::span<const Byte> field) {
  auto zero = std::find(field.begin(), field.end(), Byte{0});
  return field.first(static_cast<std::size_t>(zero - field.begin()));
}

std::optional<std::string> disk_name(std::span<const Byte> field, NameRule rule) {
  if (rule == NameRule::plain) {
    auto name = name_bytes(field);
    // name_bytes returns the whole field when it finds no zero, so equal sizes mean an
    // unterminated name.
    if (name.size() == field.size() || !plain_name_ok(name)) return std::nullopt;
    return console::mik_to_utf8(as_chars(name));
  }
  // A typed name is at most three bytes; the first ".sav" and zero after it ends it. A zero
  // inside the typed part (a position skipped with Right) makes it no name.
  for (std::size_t k = 1; k <= 3 && k + kSaveSuffix.size() < field.size(); ++k) {
    // The loop bound keeps both the suffix and the byte after it inside the field. With "AB.sav"
    // and a zero (7 bytes), k = 1 compares "B.sa" and fails; k = 2 matches, byte 6 is the zero,
    // and the stem is "AB".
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
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      write_failed_(other.write_failed_) {
  // The source must give up both descriptor and temporary name, or its destructor would close the
  // file and delete the temporary under the new owner. A moved-from path has no guaranteed value,
  // hence the explicit clear.
  other.fd_ = -1;
  other.temp_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = other.fd_;
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    write_failed_ = other.write_failed_;
    other.fd_ = -1;
    other.temp_.clear();
  }
  return *this;
}

File::~File() { discard(); }

// Leaves the object empty, so a second call does nothing. It never touches target_, so the old
// file survives.
void File::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

namespace {

// Non-blocking while it is looked at, so that a pipe under the name cannot hang the game; only
// regular files are read. -1 with errno set (EINVAL: not a regular file) on failure.
int open_regular(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Reads until `buffer` is full or the file ends; nothing on an error (errno set).
std::optional<std::size_t> read_fully(int fd, std::span<Byte> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    ssize_t r = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::nullopt;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

}  // namespace

FileHead read_file_head(const std::filesystem::path& path, std::size_t limit) {
  FileHead head;
  int fd = open_regular(path);
  if (fd < 0) {
    head.error = errno;
    return head;
  }
  // Sized by the file, so that a small table does not cost the whole limit.
  struct stat st {};
  std::size_t size = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) + 1 : limit;
  head.bytes.resize(std::min(size, limit));
  auto got = read_fully(fd, head.bytes);
  if (got)
    head.bytes.resize(*got);
  else
    head.error = errno;
  ::close(fd);
  return head;
}

std::optional<File> file_open(App& app, std::span<const Byte> name, NameRule rule) {
  auto fail = [&]() -> std::optional<File> {
    app.con.write_glyphs(as_chars(name_bytes(name)));
    app.con.write_text(kOpenFailed);
    print_line(app, " ");
    return std::nullopt;
  };
  auto disk = disk_name(name, rule);
  if (!disk) return fail();
  if (app.file_tap) app.file_tap->opening(app.dir / *disk);
  int fd = open_regular(app.dir / *disk);
  if (fd < 0) return fail();
  File f;
  f.fd_ = fd;
  return f;
}

std::optional<File> file_create(App& app, std::span<const Byte> name, NameRule rule) {
  auto fail = [&]() -> std::optional<File> {
    print_line(app, kCreateFailed);
    return std::nullopt;
  };
  auto disk = disk_name(name, rule);
  if (!disk) return fail();
  if (!make_data_dir(app.dir)) return fail();
  remove_stale_temps(app.dir, *disk);
  File f;
  f.target_ = app.dir / *disk;
  struct stat st {};
  if (::lstat(f.target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail();
  for (int attempt = 0; attempt < 100 && f.fd_ < 0; ++attempt) {
    auto temp = temp_path(app, *disk);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      f.fd_ = fd;
      f.temp_ = std::move(temp);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (f.fd_ < 0) return fail();
  app.gs.file_handle = static_cast<std::uint16_t>(app.file_tap ? app.file_tap->handle(f.fd_) : f.fd_);
  return f;
}

std::uint64_t file_length(File& f) {
  // This moves the position to the end, so file_rewind must come before a read from the start. A
  // failed seek counts as length 0.
  off_t end = ::lseek(f.fd_, 0, SEEK_END);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

void file_rewind(File& f) { ::lseek(f.fd_, 0, SEEK_SET); }

std::optional<std::size_t> file_read(App& app, File& f, std::span<Byte> buffer) {
  auto got = read_fully(f.fd_, buffer);
  if (!got) print_line(app, kReadFailed);
  return got;
}

bool file_write(App& app, File& f, std::span<const Byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::write(f.fd_, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      f.write_failed_ = true;
      print_line(app, kWriteFailed);
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool file_close(App& app, File& f) {
  if (f.temp_.empty()) {
    f.discard();
    return true;
  }
  // A write that failed has printed its message; the old file stays.
  if (f.write_failed_) {
    f.discard();
    return false;
  }
  bool ok = ::fsync(f.fd_) == 0;
  ok = ::close(f.fd_) == 0 && ok;
  f.fd_ = -1;
  ok = ok && ::rename(f.temp_.c_str(), f.target_.c_str()) == 0;
  if (!ok) {
    f.discard();
    print_line(app, kWriteFailed);
    return false;
  }
  f.temp_.clear();
  sync_directory(f.target_.parent_path());
  if (app.file_tap) app.file_tap->written(f.target_);
  return true;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& dir, const std::string& disk_name,
                                          std::chrono::milliseconds patience, Failure* why) {
  auto fail = [&](Failure f) -> std::optional<FileLock> {
    if (why) *why = f;
    return std::nullopt;
  };
  if (why) *why = Failure::none;
  if (!make_data_dir(dir)) return fail(Failure::cannot_open);
  int fd = ::open((dir / lock_name(disk_name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                  0600);
  if (fd < 0) return fail(Failure::cannot_open);
  FileLock lock(fd);
  // Polled rather than blocking: a holder that was stopped must not freeze this game for ever,
  // and a quit signal must not be lost in a wait that restarts.
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return fail(Failure::cannot_open);
    if (std::chrono::steady_clock::now() >= deadline) return fail(Failure::busy);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool name_taken(const App& app, std::span<const Byte> name, NameRule rule) {
  auto disk = disk_name(name, rule);
  if (!disk) return false;
  struct stat st {};
  // An error other than ENOENT counts as taken, since absence was not shown. A dangling symbolic
  // link is taken too; a missing directory is not.
  return ::lstat((app.dir / *disk).c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace files
