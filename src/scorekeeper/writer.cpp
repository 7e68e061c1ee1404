#include "writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage/file_lock.h"
#include "storage/regular_file.h"

namespace scorekeeper {

namespace {

using storage::Byte;
using storage::WriterStatus;

WriterStatus fail(WriterStatus status, const std::string& what, int error = 0) {
  if (error)
    std::fprintf(stderr, "record-score: %s: %s\n", what.c_str(), std::strerror(error));
  else
    std::fprintf(stderr, "record-score: %s\n", what.c_str());
  return status;
}

void close_inherited() {
  if (::close_range(3, ~0U, 0) == 0) return;
  // Kernels before close_range: every descriptor the limit allows.
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = 3; fd < limit; ++fd) ::close(fd);
}

// The spare takes the new table: a regular file of one name only, so that no other file
// changes with it, emptied and written whole. (It was the table until the last result; a
// viewer still reading it then may see it change, which costs that look and nothing stored.)
WriterStatus write_spare(const std::filesystem::path& path, std::span<const Byte> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return fail(WriterStatus::cannot_open, path.string(), errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return fail(WriterStatus::cannot_open, path.string() + ": not a regular file of one name");
  }
  bool ok = ::ftruncate(fd, 0) == 0 && storage::write_fully(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) return fail(WriterStatus::cannot_write, path.string(), error ? error : errno);
  return WriterStatus::recorded;
}

}  // namespace

std::string spare_name(const std::string& table) { return "." + table + ".spare"; }

void harden_process() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: the one that was closed.
    if (::open("/dev/null", O_RDWR) != fd) ::_exit(static_cast<int>(WriterStatus::cannot_open));
  }
  close_inherited();
  ::clearenv();
  ::umask(022);
  if (::chdir("/") != 0) ::_exit(static_cast<int>(WriterStatus::cannot_open));
  ::signal(SIGXFSZ, SIG_IGN);
}

WriterStatus write_request(int input, const std::filesystem::path& dir) {
  // The whole request first, and one byte more to see that it ends there; the lock is taken
  // only then, so a caller that never finishes its request holds nothing.
  std::array<Byte, storage::kRequestSize + 1> in{};
  auto got = storage::read_fully(input, in);
  if (!got) return fail(WriterStatus::refused, "reading the request", errno);
  auto request = storage::parse_request(std::span<const Byte>(in).first(*got));
  if (!request)
    return fail(WriterStatus::refused, "the request must be a class digit 0 to 3 and one entry of 16 bytes");
  if (!storage::entry_in_range(request->entry))
    return fail(WriterStatus::refused, "the entry is not one the game makes");

  const std::string table = storage::table_name(request->difficulty);
  storage::FileLock::Failure why{};
  auto lock = storage::FileLock::acquire(dir, table, storage::kLockPatience, &why, storage::FileLock::Missing::fail);
  if (!lock) {
    if (why == storage::FileLock::Failure::busy) return fail(WriterStatus::busy, table + ": another result is being written");
    return fail(WriterStatus::cannot_open, (dir / storage::lock_name(table)).string(), errno);
  }

  // One byte past the limit, so that a larger file is seen to be one.
  auto head = storage::read_file_head(dir / table, storage::kMaxTableBytes + 1, O_NOFOLLOW);
  if (head.error == ENOENT || head.error == ELOOP || head.error == EINVAL || head.error == EACCES)
    return fail(WriterStatus::cannot_open, (dir / table).string(), head.error);
  if (head.error) return fail(WriterStatus::cannot_read, (dir / table).string(), head.error);
  if (head.bytes.size() > storage::kMaxTableBytes)
    return fail(WriterStatus::cannot_read, (dir / table).string() + ": larger than a table is read");
  auto entries = storage::parse_table(head.bytes);
  const auto place = storage::insertion_index(entries, request->entry.level, request->entry.found);
  if (place >= storage::kSharedTableEntries) return WriterStatus::below_table;
  storage::insert_result(entries, request->entry);
  // A table of an earlier version may be longer: it comes down to the bound with this result.
  if (entries.size() > storage::kSharedTableEntries) entries.resize(storage::kSharedTableEntries);

  const auto spare = dir / spare_name(table);
  if (auto written = write_spare(spare, storage::table_bytes(entries)); written != WriterStatus::recorded)
    return written;
  if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, (dir / table).c_str(), RENAME_EXCHANGE) != 0)
    return fail(WriterStatus::cannot_write, (dir / table).string(), errno);
  storage::sync_directory(dir);
  return WriterStatus::recorded;
}

}  // namespace scorekeeper
