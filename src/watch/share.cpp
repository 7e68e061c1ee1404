#include "share.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <string>
#include <string_view>

#include "console/process.h"

namespace watch {

namespace fs = std::filesystem;

namespace {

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

// Refuses what is not a regular file of a record's size.
bool record_file(int fd, struct stat& st, Decoded& d) {
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    d.problem = "not a regular file";
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) != kRecordSize) {
    d.problem = "not the size of a shared game";
    return false;
  }
  return true;
}

// An entry is its owner's word alone: its user is the file's, its name that user's login name.
void check_owner(Decoded& d, const struct stat& st) {
  if (!d.entry) return;
  const char* problem = nullptr;
  if (d.entry->facts.uid != st.st_uid)
    problem = "not its player's own file";
  else if (d.entry->facts.player != login_name(st.st_uid))
    problem = "a player name that is not its owner's";
  if (!problem) return;
  d.entry.reset();
  d.problem = problem;
}

bool read_at(int fd, std::uint8_t* p, std::size_t n, std::size_t at) {
  return ::pread(fd, p, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// Reads the whole record at `fd`, in the opposite order to the publisher's writes (see
// entry.h): the back number, the rest, the front number.
Decoded read_record(int fd) {
  struct stat st {};
  Decoded d;
  if (!record_file(fd, st, d)) return d;
  Record r;
  bool whole = read_at(fd, &r[kSeqBack], 8, kSeqBack) && read_at(fd, &r[kMagic], kSeqBack - kMagic, kMagic) &&
               read_at(fd, &r[kSeqFront], 8, kSeqFront);
  d = decode(r.data(), whole ? r.size() : 0);
  check_owner(d, st);
  return d;
}

// The facts alone, in the same order; a torn read is tried again a few times.
Decoded read_head(int fd) {
  struct stat st {};
  Decoded d;
  if (!record_file(fd, st, d)) return d;
  for (int tries = 0; tries < 3; ++tries) {
    std::uint8_t back[8], head[kHeadSize];
    if (!read_at(fd, back, 8, kSeqBack) || !read_at(fd, head + kMagic, kHeadSize - kMagic, kMagic) ||
        !read_at(fd, head, 8, kSeqFront)) {
      d = Decoded{};
      d.problem = "not the size of a shared game";
      return d;
    }
    std::uint64_t seq = 0;
    for (int i = 7; i >= 0; --i) seq = seq << 8 | back[i];
    d = decode_head(head, seq);
    if (!d.torn) break;
  }
  check_owner(d, st);
  return d;
}

// 64 bits nobody else can foresee, as 16 hex digits.
std::string unguessable() {
  std::uint64_t v = 0;
  if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
    // No kernel source of randomness: the time and the process, which another user can only guess.
    v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u ^
        static_cast<std::uint64_t>(::getpid()) << 32;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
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

std::uint64_t process_start(std::uint32_t pid) { return console::process_start(pid).value_or(0); }

bool running_as(std::uint32_t pid, std::uint32_t uid, std::uint64_t started) {
  // A game that has ended but is not yet reaped (a zombie) is over: a watcher woken by its end
  // must not wait on for a reaping that wakes nobody. A new process under the same number is
  // told apart by its start and its owner.
  return pid != 0 && pid <= 0x3FFFFFFF && console::still_running(pid, started, uid);
}

bool running(const Facts& f) { return running_as(f.pid, f.uid, f.started); }

std::string login_name(uid_t uid) {
  // A watcher asks once per owner, not once per entry; a few owners are remembered.
  static std::vector<std::pair<uid_t, std::string>> known;
  for (const auto& [u, name] : known)
    if (u == uid) return name;
  std::string name = std::to_string(uid);
  passwd pw{}, *found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name && *found->pw_name)
    name = found->pw_name;
  if (known.size() >= 64) known.clear();
  known.emplace_back(uid, name);
  return name;
}

std::optional<uid_t> user_named(const std::string& name) {
  passwd pw{}, *found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_uid;
  // A user without a login name goes by the number.
  if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long uid = std::stoul(name);
  if (uid > 0xFFFFFFFEul || login_name(static_cast<uid_t>(uid)) != name) return std::nullopt;
  return static_cast<uid_t>(uid);
}

std::unique_ptr<Publisher> Publisher::open(const fs::path& dir, const Entry& first, std::string& problem) {
  auto fail = [&](int err) {
    problem = "cannot share the game in " + dir.string() + ": " + std::strerror(err);
    return nullptr;
  };
  // Written whole where no watcher looks, then linked in: nobody sees half an entry. Every name
  // is drawn afresh and taken only if free, so that nothing planted before can stand in the way.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  fs::path temp;  // where the file system has no unnamed files
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int tries = 0; tries < 8 && fd < 0; ++tries) {
      temp = dir / (".new-" + unguessable());
      fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) return fail(errno);
  ::fchmod(fd, 0644);  // whatever the umask: the place decides who may read
  std::unique_ptr<Publisher> p(new Publisher(fd, {}));
  encode(first, 0, p->record_);
  auto drop_temp = [&] {
    if (!temp.empty()) ::unlink(temp.c_str());
  };
  if (!write_at(fd, p->record_.data(), p->record_.size(), 0)) {
    const int err = errno ? errno : ENOSPC;
    drop_temp();
    return fail(err);
  }
  const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
  int err = EEXIST;
  for (int tries = 0; tries < 8 && p->file_.empty() && err == EEXIST; ++tries) {
    const fs::path name = dir / ("game-" + std::to_string(first.facts.uid) + "-" + unguessable());
    int linked = -1;
    if (!temp.empty()) {
      linked = ::link(temp.c_str(), name.c_str());
    } else {
      linked = ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT)  // no /proc: the way that needs a privilege
        linked = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    if (linked == 0)
      p->file_ = name;
    else
      err = errno;
  }
  drop_temp();
  if (p->file_.empty()) return fail(err);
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

namespace {

constexpr std::string_view kPrefix = "game-";

bool entry_name(const char* name) { return std::string_view(name).starts_with(kPrefix); }

bool before(const Shared& a, const Shared& b) { return a.made != b.made ? a.made < b.made : a.file < b.file; }

// What a list takes of an entry's file without opening it: its type, size, owner and birth.
bool stat_entry(int dir, const char* name, struct statx& stx) {
  return ::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                 STATX_TYPE | STATX_SIZE | STATX_UID | STATX_BTIME, &stx) == 0;
}

// When the file was made, in nanoseconds since the epoch; -1 where the file system keeps no
// birth time.
std::int64_t birth(const struct statx& stx) {
  if (!(stx.stx_mask & STATX_BTIME)) return -1;
  return static_cast<std::int64_t>(stx.stx_btime.tv_sec) * 1'000'000'000 + stx.stx_btime.tv_nsec;
}

// Calls `take` with each name in `dir` that may be an entry.
template <class Take>
void each_entry_name(int dir, Take take) {
  int again = dir < 0 ? -1 : ::dup(dir);
  DIR* d = again < 0 ? nullptr : ::fdopendir(again);
  if (!d) {
    if (again >= 0) ::close(again);
    return;
  }
  ::rewinddir(d);
  while (dirent* de = ::readdir(d))
    if (entry_name(de->d_name)) take(de->d_name);
  ::closedir(d);
}

}  // namespace

void clear_ended(const fs::path& dir, uid_t uid) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string own = std::string(kPrefix) + std::to_string(uid) + "-";
  while (dirent* de = ::readdir(d)) {
    if (!std::string_view(de->d_name).starts_with(own)) continue;
    struct stat st {};
    if (::fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid)
      continue;
    int fd = ::openat(dirfd(d), de->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    Decoded head = read_head(fd);
    ::close(fd);
    if (head.entry && !running(head.entry->facts))
      ::unlinkat(dirfd(d), de->d_name, 0);
  }
  ::closedir(d);
}

Lister::Lister(const std::vector<fs::path>& places, uid_t me, std::optional<uid_t> only)
    : places_(places), me_(me), only_(only) {
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const auto& place : places_) {
    // Watched before it is read, so that nothing made in between goes unseen.
    watches_.push_back(notify_ < 0 ? -1
                                   : ::inotify_add_watch(notify_, place.c_str(),
                                                         IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE |
                                                             IN_MOVED_FROM | IN_ONLYDIR | IN_DONT_FOLLOW));
    dirs_.push_back(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  scan();
}

Lister::~Lister() {
  for (int d : dirs_)
    if (d >= 0) ::close(d);
  if (notify_ >= 0) ::close(notify_);
}

void Lister::scan() {
  alive_.clear();
  games_.clear();
  place_of_.clear();
  torn_.clear();
  crowded_ = rescan_ = false;
  ++scans_;
  scanned_at_ = std::chrono::steady_clock::now();
  // The oldest files by their birth, found from their names and inodes alone; only those are
  // opened, a few more than can be held for the ones that are no live games. Where no birth
  // time is kept, each is read.
  struct Candidate {
    std::int64_t made;
    std::size_t place;
    std::string name;
    bool operator<(const Candidate& o) const { return made != o.made ? made < o.made : name < o.name; }
  };
  const std::size_t room = kHeld + kHeld / 4;
  std::vector<Candidate> oldest;  // a heap, the newest on top
  bool left_out = false;
  for (std::size_t i = 0; i < places_.size(); ++i)
    each_entry_name(dirs_[i], [&](const char* name) {
      struct statx stx {};
      if (!stat_entry(dirs_[i], name, stx) || !S_ISREG(stx.stx_mode) || stx.stx_size != kRecordSize ||
          (only_ && stx.stx_uid != *only_))
        return;
      const std::int64_t made = birth(stx);
      if (made < 0) return look_at(i, name);
      oldest.push_back({made, i, name});
      std::push_heap(oldest.begin(), oldest.end());
      if (oldest.size() > room) {
        std::pop_heap(oldest.begin(), oldest.end());
        oldest.pop_back();
        left_out = true;
      }
    });
  std::sort_heap(oldest.begin(), oldest.end());
  for (const auto& c : oldest) look_at(c.place, c.name.c_str());
  if (!left_out) return;
  crowded_ = true;
  // Too many of the oldest were no games: all of them read after all.
  if (games_.size() < kHeld)
    for (std::size_t i = 0; i < places_.size(); ++i)
      each_entry_name(dirs_[i], [&](const char* name) { look_at(i, name); });
}

void Lister::forget(std::size_t place, const char* name) {
  const fs::path file = places_[place] / name;
  for (std::size_t i = 0; i < games_.size(); ++i)
    if (games_[i].file == file) {
      games_.erase(games_.begin() + static_cast<std::ptrdiff_t>(i));
      place_of_.erase(place_of_.begin() + static_cast<std::ptrdiff_t>(i));
      if (crowded_) rescan_ = true;  // one left out may now have room
      return;
    }
}

void Lister::look_at(std::size_t place, const char* name) {
  const int dir = dirs_[place];
  struct statx stx {};
  // Another user's file is not opened at all when only one user's games are asked for.
  if (dir < 0 || !stat_entry(dir, name, stx) || !S_ISREG(stx.stx_mode) || stx.stx_size != kRecordSize ||
      (only_ && stx.stx_uid != *only_))
    return forget(place, name);
  int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return forget(place, name);
  Decoded head = read_head(fd);
  struct stat now {};
  const bool mine = ::fstat(fd, &now) == 0 && now.st_uid == me_;
  ::close(fd);
  // Caught while its game rewrote it, again and again on a busy machine: looked at again at the
  // next refresh, since nothing else would wake the list for it.
  if (head.torn && torn_.size() < kHeld) torn_.emplace_back(place, name);
  if (!head.entry) return forget(place, name);
  const std::int64_t born = birth(stx);
  Shared game{places_[place] / name, std::move(head.entry->facts), 0};
  constexpr std::int64_t kNano = 1'000'000'000;
  game.made = born >= 0 ? born : std::min(game.facts.began, INT64_MAX / kNano) * kNano;
  const auto held = std::find_if(games_.begin(), games_.end(), [&](const Shared& g) { return g.file == game.file; });
  auto at = std::upper_bound(games_.begin(), games_.end(), game, before);
  if (held == games_.end() && games_.size() >= kHeld && at == games_.end()) {
    crowded_ = true;  // no room for it: whether its game runs on is not asked
    return;
  }
  if (!alive(game.facts)) {
    if (mine) ::unlinkat(dir, name, 0);  // a game that ended without a word
    return forget(place, name);
  }
  if (held != games_.end()) {
    held->facts = std::move(game.facts);  // its place in the list stays
    return;
  }
  if (games_.size() >= kHeld) {
    crowded_ = true;
    games_.pop_back();
    place_of_.pop_back();
    at = std::upper_bound(games_.begin(), games_.end(), game, before);
  }
  place_of_.insert(place_of_.begin() + (at - games_.begin()), place);
  games_.insert(at, std::move(game));
}

bool Lister::alive(const Facts& f) {
  // Many entries may name one process (a flood from one): /proc is asked once per look.
  for (const auto& [pid, uid, started, runs] : alive_)
    if (pid == f.pid && uid == f.uid && started == f.started) return runs;
  const bool runs = running(f);
  if (alive_.size() >= 64) alive_.clear();
  alive_.push_back({f.pid, f.uid, f.started, runs});
  return runs;
}

void Lister::take_changes() {
  alive_.clear();
  if (notify_ < 0) return;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(notify_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        rescan_ = true;
        scanned_at_ = {};  // what was missed is not known: at once
        continue;
      }
      if (ev->len == 0 || !entry_name(ev->name)) continue;
      for (std::size_t i = 0; i < watches_.size(); ++i) {
        if (watches_[i] != ev->wd) continue;
        if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
          forget(i, ev->name);
        else
          look_at(i, ev->name);
      }
    }
  }
  if (rescan_ && scanned_at_ == std::chrono::steady_clock::time_point{}) scan();
}

void Lister::refresh(std::size_t shown) {
  alive_.clear();
  if (rescan_ && std::chrono::steady_clock::now() - scanned_at_ >= kRescanEvery) return scan();
  std::vector<std::pair<std::size_t, std::string>> names;
  names.swap(torn_);
  for (std::size_t i = 0; i < games_.size() && i < shown; ++i)
    names.emplace_back(place_of_[i], games_[i].file.filename().string());
  for (const auto& [place, name] : names) look_at(place, name.c_str());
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
  if (known_ && !running(entry_.facts)) return {State::ended, {}};
  Decoded d = read_record(fd_);
  if (d.torn) return {State::torn, {}};
  if (!d.entry) return {State::refused, d.problem};
  if (known_ && (d.entry->facts.pid != entry_.facts.pid || d.entry->facts.uid != entry_.facts.uid))
    return {State::refused, "another game in the same file"};
  if (!known_ && !running(d.entry->facts)) return {State::ended, {}};
  if (known_ && d.seq == seq_) return {State::unchanged, {}};
  known_ = true;
  seq_ = d.seq;
  entry_ = std::move(*d.entry);
  return {State::screen, {}};
}

}  // namespace watch
