/*
 * Moves bytes through raw descriptors, carrying on after short transfers and interrupted calls.
 * read_file_head opens, reads and closes by itself, while a caller of open_regular must close the
 * descriptor it gets. Failures travel in errno, so it is copied before a later call can change it.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace storage {

int open_regular(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno; a failed fstat is reported as EINVAL too.
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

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

bool write_fully(int fd, std::span<const Byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    // A zero return sets no errno, and retrying it could loop for ever.
    if (r == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

FileHead read_file_head(const std::filesystem::path& path, std::size_t limit, int flags) {
  FileHead head;
  int fd = open_regular(path, flags);
  if (fd < 0) {
    head.error = errno;
    return head;
  }
  // Sized by the file, so that a small table does not cost the whole limit.
  struct stat st {};
  // With room under limit, 1281 bytes get a 1282-byte buffer, cut back to 1281 after reading; a
  // longer file yields just limit bytes, without an error.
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

void sync_directory(const std::filesystem::path& dir) {
  // A directory can be opened only for reading, which is enough for fsync.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace storage
