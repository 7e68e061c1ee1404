#include "share.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "console/process.h"

namespace watch {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "game-";

// A folder that is `uid`'s alone, not a link; made with mode 0700 when missing and `create`.
std::string own_folder(const fs::path& dir, uid_t uid, bool create) {
  if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot make " + dir.string() + ": " + std::strerror(errno);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a folder";
  if (st.st_uid != uid || (st.st_mode & 077) != 0) return dir.string() + " is not the user's own";
  return {};
}

// Reads the whole record at `fd`, which must be a regular file of the right size, owned by the
// user the entry names.
Decoded read_record(int fd) {
  struct stat st {};
  Decoded d;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    d.problem = "not a regular file";
    return d;
  }
  if (static_cast<std::size_t>(st.st_size) != kRecordSize) {
    d.problem = "not the size of a shared game";
    return d;
  }
  // In the opposite order to the publisher's writes: see entry.h.
  Record r;
  std::size_t n = 0;
  const std::pair<std::size_t, std::size_t> parts[] = {{kSeqBack, 8}, {kMagic, kSeqBack - kMagic}, {kSeqFront, 8}};
  for (auto [at, size] : parts)
    if (::pread(fd, &r[at], size, static_cast<off_t>(at)) == static_cast<ssize_t>(size)) n += size;
  d = decode(r.data(), n);
  if (d.entry && d.entry->facts.uid != st.st_uid) {
    d.entry.reset();
    d.problem = "not its player's own file";
  }
  return d;
}

bool write_at(int fd, const std::uint8_t* p, std::size_t n, std::size_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= static_cast<std::size_t>(w), at += static_cast<std::size_t>(w);
  }
  return true;
}

std::vector<fs::path> own_bases(const char* runtime_dir, uid_t uid, const fs::path& tmp) {
  std::vector<fs::path> bases;
  if (runtime_dir && runtime_dir[0] == '/' && own_folder(runtime_dir, uid, false).empty())
    bases.push_back(fs::path(runtime_dir) / "sumgrid");
  bases.push_back(tmp / ("sumgrid-" + std::to_string(uid)));
  return bases;
}

Place place_in(const fs::path& base, uid_t uid, bool create) {
  Place place;
  place.problem = own_folder(base, uid, create);
  if (place.problem.empty()) place.problem = own_folder(base / "watch", uid, create);
  if (place.problem.empty()) place.dir = base / "watch";
  return place;
}

}  // namespace

Place own_place(const char* runtime_dir, uid_t uid, bool create, const fs::path& tmp) {
  return place_in(own_bases(runtime_dir, uid, tmp).front(), uid, create);
}

std::vector<fs::path> own_places(const char* runtime_dir, uid_t uid, const fs::path& tmp) {
  std::vector<fs::path> dirs;
  for (const auto& base : own_bases(runtime_dir, uid, tmp))
    if (Place p = place_in(base, uid, true); p.problem.empty()) dirs.push_back(p.dir);
  return dirs;
}

bool machine_place_usable(const fs::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) &&
         (st.st_mode & 0777) == 0777;
}

bool running_as(std::uint32_t pid, std::uint32_t uid) {
  // A game that has ended but is not yet reaped (a zombie) is over: a watcher woken by its end
  // must not wait on for a reaping that wakes nobody. A new process under the same number is
  // told apart by its owner.
  return pid != 0 && pid <= 0x3FFFFFFF && console::still_running(pid, 0, uid);
}

std::unique_ptr<Publisher> Publisher::open(const fs::path& dir, const Entry& first, std::string& problem) {
  const std::string id = std::to_string(first.facts.uid) + "-" + std::to_string(first.facts.pid);
  // Written whole under a name no watcher reads, then linked in: nobody sees half an entry.
  fs::path temp = dir / (".new-" + id);
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = "cannot share the game in " + dir.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  ::fchmod(fd, 0644);  // whatever the umask: the place decides who may read
  std::unique_ptr<Publisher> p(new Publisher(fd, {}));
  encode(first, 0, p->record_);
  if (!write_at(fd, p->record_.data(), p->record_.size(), 0)) {
    problem = "cannot share the game in " + dir.string() + ": " + std::strerror(errno ? errno : ENOSPC);
    ::unlink(temp.c_str());
    return nullptr;
  }
  // A name someone else took (in a place open to all) is left to them.
  for (int n = 0; n < 100 && p->file_.empty(); ++n) {
    std::string base = kPrefix + id;
    if (n > 0) base.append(1, '-').append(std::to_string(n));
    fs::path name = dir / base;
    if (::link(temp.c_str(), name.c_str()) == 0) p->file_ = name;
    else if (errno != EEXIST) break;
  }
  int err = errno;
  ::unlink(temp.c_str());
  if (p->file_.empty()) {
    problem = "cannot share the game in " + dir.string() + ": " + std::strerror(err);
    return nullptr;
  }
  // Only the player can shorten the file, so the mapping cannot fault under the game.
  void* map = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map != MAP_FAILED) p->map_ = static_cast<std::uint8_t*>(map);
  return p;
}

Publisher::~Publisher() {
  stop();
  if (map_) ::munmap(map_, kRecordSize);
  if (fd_ >= 0) ::close(fd_);
}

void Publisher::stop() {
  if (file_.empty()) return;
  ::unlink(file_.c_str());
  file_.clear();
}

void Publisher::publish(const console::Screen& screen, const Facts& facts) {
  if (file_.empty()) return;
  Record next;
  encode(Entry{facts, screen}, seq_ + 1, next);
  if (std::memcmp(next.data() + kMagic, record_.data() + kMagic, kSeqBack - kMagic) == 0) return;
  ++seq_;
  record_ = next;
  // The front number, then the rest (see entry.h); the front one stored through the mapping,
  // so that the one write wakes each watcher once. A failed write (a full disk) leaves the
  // watchers a torn entry until the next one; the game goes on regardless.
  if (map_) {
    std::memcpy(map_ + kSeqFront, &record_[kSeqFront], 8);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    write_at(fd_, &record_[kSeqFront], 8, kSeqFront);
  }
  write_at(fd_, &record_[kMagic], kRecordSize - kMagic, kMagic);
}

std::vector<Shared> list_shared(const std::vector<fs::path>& places, uid_t me) {
  std::vector<Shared> found;
  for (const auto& place : places) {
    DIR* d = ::opendir(place.c_str());
    if (!d) continue;
    while (dirent* de = ::readdir(d)) {
      if (std::strncmp(de->d_name, kPrefix, std::strlen(kPrefix)) != 0) continue;
      int fd = ::openat(dirfd(d), de->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      Decoded rec;
      for (int tries = 0; tries < 3; ++tries) {
        rec = read_record(fd);
        if (!rec.torn) break;
      }
      struct stat st {};
      bool mine = ::fstat(fd, &st) == 0 && st.st_uid == me;
      ::close(fd);
      if (!rec.entry) continue;
      if (!running_as(rec.entry->facts.pid, rec.entry->facts.uid)) {
        if (mine) ::unlinkat(dirfd(d), de->d_name, 0);  // a game that ended without a word
        continue;
      }
      found.push_back({place / de->d_name, std::move(*rec.entry)});
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const Shared& a, const Shared& b) {
    return a.entry.facts.began != b.entry.facts.began ? a.entry.facts.began < b.entry.facts.began
                                                      : a.file < b.file;
  });
  return found;
}

Follower::Follower(const fs::path& file) {
  fd_ = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

Follower::~Follower() {
  if (fd_ >= 0) ::close(fd_);
}

Follower::Read Follower::read() {
  Read r;
  if (fd_ < 0) {
    r.problem = "the game cannot be read";
    return r;
  }
  struct stat st {};
  // Removed by its game, or a game that is gone without removing it.
  if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) return {State::ended, {}};
  if (known_ && !running_as(entry_.facts.pid, entry_.facts.uid)) return {State::ended, {}};
  Decoded d = read_record(fd_);
  if (d.torn) return {State::torn, {}};
  if (!d.entry) return {State::refused, d.problem};
  if (known_ && (d.entry->facts.pid != entry_.facts.pid || d.entry->facts.uid != entry_.facts.uid))
    return {State::refused, "another game in the same file"};
  if (!known_ && !running_as(d.entry->facts.pid, d.entry->facts.uid)) return {State::ended, {}};
  if (known_ && d.seq == seq_) return {State::unchanged, {}};
  known_ = true;
  seq_ = d.seq;
  entry_ = std::move(*d.entry);
  return {State::screen, {}};
}

}  // namespace watch
