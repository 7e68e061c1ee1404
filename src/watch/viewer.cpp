#include "viewer.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "console/keys.h"
#include "console/seed.h"
#include "console/timeout.h"

namespace watch {

namespace fs = std::filesystem;

namespace {

constexpr console::Attr kTitle = 0x0F;
constexpr console::Attr kChosen = 0x70;
constexpr console::Attr kNote = 0x70;
// The list shows each game's clock, so it reads the facts of the games on it again once a
// second; a followed game wakes the watcher only when it changes.
constexpr int kListRefreshMs = 1'000;
constexpr int kIdleWaitMs = 3'600'000;

void put(console::Screen& s, int row, int col, const std::string& text, console::Attr attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < console::kCols; ++i)
    s.at(row, col + static_cast<int>(i)) = {static_cast<console::Byte>(text[i]), attr};
}

// The descriptor of a running process that becomes readable when it ends; -1 where the kernel
// has none (then the end is seen at the next change or look).
int process_fd(std::uint32_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  (void)pid;
  return -1;
#endif
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// What wakes the watcher: a game started or removed in a place (the list's own descriptor), a
// change of the followed entry, the end of its process. All behind one descriptor the
// terminal's wait includes.
struct Wakes {
  Fd epoll{::epoll_create1(EPOLL_CLOEXEC)};
  Fd notify{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  Fd process;
  int entry_watch = -1;
  // The followed game's process has ended: its descriptor became readable, which it does only
  // then. Trusted as it is, since what /proc says of the process may lag behind it.
  bool game_gone = false;

  Wakes() { add(notify.get()); }
  void add(int fd) {
    if (fd < 0 || epoll.get() < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &ev);
  }
  void remove(int fd) {
    if (fd >= 0 && epoll.get() >= 0) ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
  }
  void follow(const fs::path& file, std::uint32_t pid) {
    entry_watch = ::inotify_add_watch(notify.get(), file.c_str(), IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF);
    game_gone = false;
    process.reset(process_fd(pid));
    add(process.get());
  }
  void unfollow() {
    if (entry_watch >= 0) ::inotify_rm_watch(notify.get(), entry_watch);
    entry_watch = -1;
    remove(process.get());
    process.reset();
  }
  // Takes what woke us, so that the next wait sleeps until the next change.
  void drain() {
    alignas(inotify_event) char buf[4096];
    while (::read(notify.get(), buf, sizeof buf) > 0) {
    }
    epoll_event ev[4];
    int n = epoll.get() >= 0 ? ::epoll_wait(epoll.get(), ev, 4, 0) : 0;
    for (int i = 0; i < n; ++i)
      if (process.get() >= 0 && ev[i].data.fd == process.get()) {
        remove(process.get());  // ended: readable for good
        process.reset();
        game_gone = true;
      }
  }
};

// Keys as the list and the follower take them: extended keys come as 0 and a scan code.
struct KeyReader {
  bool extended = false;
  // The key code, with 0x100 added for an extended key; nothing for a mouse event or half a key.
  std::optional<int> take(const console::Input& in) {
    const auto* b = std::get_if<console::Byte>(&in);
    if (!b) return std::nullopt;
    if (extended) {
      extended = false;
      return 0x100 | *b;
    }
    if (*b == console::key::extended) {
      extended = true;
      return std::nullopt;
    }
    return *b;
  }
};

bool is_leave(int k) { return k == console::key::esc || k == 'q' || k == 'Q'; }

}  // namespace

std::optional<std::size_t> game_of(const std::vector<Shared>& games, const std::string& player) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < games.size(); ++i)
    if (games[i].facts.player == player) found = i;  // oldest first: the last is the newest
  return found;
}

void draw_list(console::Screen& s, const std::vector<Shared>& games, bool crowded, std::size_t chosen,
               const std::optional<std::string>& waiting_for) {
  s.blank(console::kPlainAttr);
  put(s, 0, 1, "sumgrid: games shared for watching", kTitle);
  put(s, 2, 1, "   PLAYER               PLAYING  LEVEL  RESERV  CLASS       SEED", kTitle);
  for (std::size_t i = 0; i < games.size() && i < kListed; ++i) {
    const Facts& f = games[i].facts;
    char line[160];
    std::snprintf(line, sizeof line, "%2zu %-20.20s %7s  %5u  %6u  %-10s  %.18s", i + 1, f.player.c_str(),
                  clock_label(f).c_str(), f.level, f.purse, class_label(f.difficulty),
                  console::seed_as_mik(seed_label(f)).c_str());
    std::string text = line;
    text.resize(78, ' ');
    put(s, 3 + static_cast<int>(i), 1, text, i == chosen ? kChosen : console::kPlainAttr);
  }
  if (games.size() > kListed || crowded)
    put(s, 3 + static_cast<int>(kListed), 1,
        "and " + std::string(crowded ? "more than " : "") + std::to_string(games.size() - std::min(games.size(), kListed)) +
            " more",
        console::kPlainAttr);
  if (waiting_for)
    put(s, 23, 1, *waiting_for + " shares no game now; it shows here as soon as one starts.", console::kPlainAttr);
  else if (games.empty())
    put(s, 23, 1, "No game is shared now; they show here as they start.", console::kPlainAttr);
  put(s, 24, 1, "Up, Down, Enter or 1-9: watch a game   Esc or q: quit", console::kPlainAttr);
  s.row = 24;
  s.col = 0;
}

int watch_games(const WatchRequest& req) {
  console::Screen screen;
  terminal::Terminal term(screen, stdin, stdout, nullptr, req.options);
  Wakes wakes;
  term.wake_on(wakes.epoll.get());
  KeyReader keys;
  std::optional<std::string> waiting_for = req.player;
  std::size_t chosen = 0;
  const uid_t me = ::getuid();

  for (;;) {
    // The list, until a game is chosen (or the one asked for shows). Waiting for one player,
    // nobody else's entries are read.
    std::optional<Shared> game;
    {
      std::optional<uid_t> only;
      if (waiting_for) only = user_named(*waiting_for).value_or(static_cast<uid_t>(-1));
      Lister lister(req.places, me, only);
      wakes.add(lister.fd());
      auto refresh_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListRefreshMs);
      for (;;) {
        const auto& games = lister.games();
        if (waiting_for)
          if (auto mine = game_of(games, *waiting_for)) {
            game = games[*mine];
            break;
          }
        const std::size_t pickable = std::min(games.size(), kListed);
        if (pickable > 0) chosen = std::min(chosen, pickable - 1);
        draw_list(screen, games, lister.crowded(), chosen, waiting_for);
        const int wait =
            games.empty() && !lister.waiting() ? kIdleWaitMs : std::max(0, console::ms_until(refresh_at));
        auto in = term.poll_input(wait);
        wakes.drain();
        lister.take_changes();
        if (std::chrono::steady_clock::now() >= refresh_at) {
          lister.refresh(kListed);
          refresh_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListRefreshMs);
        }
        if (!in) continue;
        auto k = keys.take(*in);
        if (!k) continue;
        if (is_leave(*k)) return 0;
        std::optional<std::size_t> pick;
        if (*k == (0x100 | console::key::up) && chosen > 0) --chosen;
        if (*k == (0x100 | console::key::down) && chosen + 1 < pickable) ++chosen;
        if (*k == console::key::enter && chosen < pickable) pick = chosen;
        if (*k >= '1' && *k <= '9' && static_cast<std::size_t>(*k - '1') < pickable)
          pick = static_cast<std::size_t>(*k - '1');
        if (pick && *pick < lister.games().size()) {
          game = lister.games()[*pick];
          break;
        }
      }
      wakes.remove(lister.fd());
    }
    waiting_for.reset();

    // One game followed, until the watcher leaves it.
    Follower follower(game->file);
    wakes.follow(game->file, game->facts.pid);
    bool ended = false;
    for (;;) {
      if (!ended) {
        Follower::Read r = follower.read();
        if (r.state == Follower::State::screen) {
          const console::Screen& shown = follower.entry().screen;
          screen.cells = shown.cells;
          screen.row = shown.row;
          screen.col = shown.col;
          screen.mode = shown.mode;
        }
        // Its last screen shown, a game whose process ended is over.
        if (wakes.game_gone && r.state != Follower::State::refused) r = {Follower::State::ended, {}};
        if (r.state == Follower::State::ended || r.state == Follower::State::refused) {
          ended = true;
          std::string note = r.state == Follower::State::ended
                                 ? " " + game->facts.player + "'s game has ended or is no longer shared."
                                 : " " + game->facts.player + "'s game cannot be shown: " + r.problem + ".";
          note += "  Esc or q: back to the list ";
          note.resize(console::kCols, ' ');
          put(screen, 24, 0, note, kNote);
          screen.row = 24;
          screen.col = 0;
          wakes.unfollow();  // nothing more to wait for but the watcher's key
        }
        // torn: the write under way wakes us again when it is done
      }
      auto in = term.poll_input(kIdleWaitMs);
      wakes.drain();
      if (in) {
        auto k = keys.take(*in);
        if (k && is_leave(*k)) break;
      }
    }
    wakes.unfollow();
  }
}

}  // namespace watch
