#pragma once
// Where shared games lie, publishing one, and reading them back as a watcher.
#include <sys/types.h>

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

// The process `pid` runs, as `uid`; one that has ended but is not yet reaped does not.
bool running_as(std::uint32_t pid, std::uint32_t uid);

// One game published for watching. Every publish() after the first writes only when the screen
// or the facts changed; the writes go to a regular file and never wait for a reader. The entry
// goes with stop() or the destructor.
class Publisher {
 public:
  // Publishes `first` in `dir`, whole from the start. Null, with `problem`, when it cannot.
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

// One shared game found by a watcher.
struct Shared {
  std::filesystem::path file;
  Entry entry;
};

// The live shared games in `places`, oldest first. Entries that are not games are passed over;
// those of games that are gone are removed where `me` may (the player's own).
std::vector<Shared> list_shared(const std::vector<std::filesystem::path>& places, uid_t me);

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
