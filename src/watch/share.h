#pragma once
// Where shared games lie, publishing one, and reading them back as a watcher.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entry.h"

namespace watch {

// The player's own place, for watchers of the same user: $XDG_RUNTIME_DIR/sumgrid/watch when
// the runtime directory is there and the user's own, else /tmp/sumgrid-UID/watch, made 0700
// when `create`. A folder of that name that is not the user's own, only theirs, is refused.
struct Place {
  std::filesystem::path dir;
  std::string problem;  // why there is none
};
Place own_place(const char* runtime_dir, uid_t uid, bool create, const std::filesystem::path& tmp = "/tmp");
// Every own place a game of the user may have chosen (the runtime directory differs between
// logins with and without one), made when missing: where a watcher looks.
std::vector<std::filesystem::path> own_places(const char* runtime_dir, uid_t uid,
                                              const std::filesystem::path& tmp = "/tmp");

// A machine-wide place, made by the installation: a folder of root's, sticky and open to all
// (mode 1777), so that every player can publish there and nobody remove another's game.
bool machine_place_usable(const std::filesystem::path& dir);

// The process `pid` runs, as `uid`, and began at `started` (clock ticks since boot) when that
// is not 0; one that has ended but is not yet reaped does not.
bool running_as(std::uint32_t pid, std::uint32_t uid, std::uint64_t started = 0);
// The game an entry names runs on: not a later process given its number.
bool running(const Facts& facts);
// When process `pid` started, in clock ticks since boot; 0 where /proc cannot say.
std::uint64_t process_start(std::uint32_t pid);

// The name a list shows for the owner of an entry, and the only name an entry of theirs may
// carry: the login name of `uid`, or the number where the user has none.
std::string login_name(uid_t uid);
// The user a name of the list stands for, the reverse of login_name; none for no user.
std::optional<uid_t> user_named(const std::string& name);

// One game published for watching. Every publish() after the first writes only when the screen
// or the facts changed; the writes go to a regular file and never wait for a reader. The entry
// goes with stop() or the destructor.
class Publisher {
 public:
  // Publishes `first` in `dir`, whole from the start, under a name nobody can take first.
  // Null, with `problem`, when it cannot.
  static std::unique_ptr<Publisher> open(const std::filesystem::path& dir, const Entry& first, std::string& problem);
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  void publish(const console::Screen& screen, const Facts& facts);
  void stop();
  const std::filesystem::path& file() const { return file_; }
  std::uint64_t writes() const { return seq_; }

 private:
  Publisher(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
  int fd_ = -1;
  // The entry mapped, for the front number: a store wakes no watcher, a write wakes each one.
  std::uint8_t* map_ = nullptr;
  std::filesystem::path file_;
  Record record_{};
  std::uint64_t seq_ = 0;
};

// Removes the entries `uid`'s games left in `dir` when they were killed. Only files of that user
// are opened, and of those only the facts are read.
void clear_ended(const std::filesystem::path& dir, uid_t uid);

// One shared game found by a watcher: what its line in the list shows.
struct Shared {
  std::filesystem::path file;
  Facts facts;
  std::int64_t made = 0;  // when its entry was made, by which the list is ordered
};

// The live shared games in some places, as a watcher's list shows them, kept up to date from
// what changes there: a new entry is read once (its facts, never its screen), a removed one
// forgotten, and nothing else is read but the facts of the games on the screen, at refresh().
// At most kHeld games are held, the oldest; the folders may hold any number of files.
class Lister {
 public:
  static constexpr std::size_t kHeld = 256;
  // The games in `places`, or only those of the user `only`. Entries of games that are gone
  // are removed where `me` may (the player's own).
  Lister(const std::vector<std::filesystem::path>& places, uid_t me, std::optional<uid_t> only = std::nullopt);
  ~Lister();
  Lister(const Lister&) = delete;
  Lister& operator=(const Lister&) = delete;

  // Readable when something in the places changed; take_changes() then reads what.
  int fd() const { return notify_; }
  void take_changes();
  // Reads again the facts of the first `shown` games (their clock and level move on), passing
  // over those that ended; looks through the places again when held games went while others
  // could not be held, at most once every kRescanEvery.
  void refresh(std::size_t shown);

  // Oldest first, by when the entries were made (a file's birth, which no entry can claim).
  const std::vector<Shared>& games() const { return games_; }
  // Games were left out for want of room: there are more than games() holds.
  bool crowded() const { return crowded_; }
  // Some entry was caught half rewritten: the next refresh looks at it again.
  bool waiting() const { return !torn_.empty(); }
  // Times the places were read through, the first included.
  int scans() const { return scans_; }

  static constexpr std::chrono::seconds kRescanEvery{60};

 private:
  void scan();
  // The entry `name` in place `place` as it is now: taken in, updated or forgotten.
  void look_at(std::size_t place, const char* name);
  void forget(std::size_t place, const char* name);
  bool alive(const Facts& facts);

  std::vector<std::filesystem::path> places_;
  std::vector<int> dirs_;     // a descriptor of each place, -1 where it cannot be opened
  std::vector<int> watches_;  // the inotify watch of each place
  uid_t me_;
  std::optional<uid_t> only_;
  int notify_ = -1;
  std::vector<Shared> games_;
  std::vector<std::size_t> place_of_;  // of each game, the index of its place
  std::vector<std::pair<std::size_t, std::string>> torn_;
  struct Alive {
    std::uint32_t pid, uid;
    std::uint64_t started;
    bool runs;
  };
  std::vector<Alive> alive_;  // what /proc said during one look through the places
  bool crowded_ = false;
  bool rescan_ = false;  // a held game went while others were left out
  std::chrono::steady_clock::time_point scanned_at_;
  int scans_ = 0;
};

// A watcher's hold on one shared game: the file stays open, so a game that ends is told apart
// from a new game that takes its name.
class Follower {
 public:
  explicit Follower(const std::filesystem::path& file);
  ~Follower();
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  enum class State { screen, unchanged, torn, ended, refused };
  struct Read {
    State state = State::refused;
    std::string problem;  // for refused
  };
  // Reads the entry again; on State::screen, `entry()` holds the new screen.
  Read read();
  const Entry& entry() const { return entry_; }
  int fd() const { return fd_; }
  std::uint32_t pid() const { return entry_.facts.pid; }

 private:
  int fd_ = -1;
  bool known_ = false;
  std::uint64_t seq_ = 0;
  Entry entry_;
};

}  // namespace watch
