// Arbitrary bytes as a shared game's entry, as a watcher finds it: whatever decode() accepts
// has every field in range and is exactly what a publisher writes for it, draws in the list
// and on a terminal without leaving the screen, and reads the same from a file through the
// list and the follower; nothing else is accepted there.
// Input: the entry's bytes. Each input is read twice from a file: as it is, and with the
// process and user numbers made this process's own, so that the file reads get past the
// checks of a running game and its owner (the process's start and the owner's login name too).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "console/seed.h"
#include "terminal/painter.h"
#include "terminal/terminfo.h"
#include "watch/entry.h"
#include "watch/share.h"
#include "watch/viewer.h"

namespace {

namespace fs = std::filesystem;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

const fs::path& place() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::string templ = (base / "sumgrid-fuzz-watch-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    std::atexit([] { std::error_code ec; fs::remove_all(place(), ec); });
    return fs::path(templ);
  }();
  return dir;
}

// A painter for a 256-colour terminal in UTF-8, or none where terminfo has no such entry.
const terminal::Painter* painter() {
  static const std::optional<terminal::Painter> p = []() -> std::optional<terminal::Painter> {
    for (const char* term : {"xterm-256color", "xterm", "vt100"}) {
      if (auto caps = terminal::caps_of(term)) {
        terminal::GlyphBytes glyphs;
        for (int b = 0; b < 256; ++b)
          glyphs[static_cast<std::size_t>(b)] = console::mik_to_utf8(std::string(1, static_cast<char>(b)));
        return terminal::Painter(*caps, terminal::ColourDepth::fixed, glyphs);
      }
    }
    return std::nullopt;
  }();
  return p ? &*p : nullptr;
}

bool plain_login(const std::string& s) {
  if (s.empty() || s.size() > watch::kNameBytes) return false;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '$')) return false;
  }
  return true;
}

void require_in_range(const watch::Entry& e) {
  const watch::Facts& f = e.facts;
  require(f.pid != 0 && f.pid <= 0x3FFFFFFF, "a process number out of range");
  require(f.began >= 0, "a start time before the epoch");
  require(f.difficulty <= 3, "a class out of range");
  require(console::Screen::inside(e.screen.row, e.screen.col), "a cursor off the screen");
  require(plain_login(f.player), "a player name that is no login name");
  switch (f.seed_kind) {
    case watch::Facts::Seed::none: require(f.seed.empty(), "a seed without its kind"); break;
    case watch::Facts::Seed::seed: require(console::seed_problem(f.seed).empty(), "a seed that is no seed"); break;
    case watch::Facts::Seed::daily: require(console::is_day_text(f.seed), "a day that is no date"); break;
    default: require(false, "a seed kind out of range");
  }
  if (f.clock) require(f.clock->hours <= 9 && f.clock->minutes <= 59 && f.clock->seconds <= 59, "a clock out of range");
}

bool same_entry(const watch::Entry& a, const watch::Entry& b) {
  return a.facts == b.facts && a.screen.cells == b.screen.cells && a.screen.row == b.screen.row &&
         a.screen.col == b.screen.col && a.screen.mode == b.screen.mode;
}

// The list with the entry in it, crowded or not; then its screen as a follower shows it, and
// with the note of its end on the bottom row, on a terminal.
void require_draws(const watch::Entry& e) {
  const std::vector<watch::Shared> games(3, watch::Shared{"game", e.facts});
  for (bool crowded : {false, true}) {
    console::Screen list;
    watch::draw_list(list, games, crowded, 1, std::nullopt);
    const std::string name = e.facts.player.substr(0, 20);  // the column's width
    require(list.text(3, 1, 3) == " 1 " && list.text(3, 4, static_cast<int>(name.size())) == name,
            "the list does not show the player's name where it belongs");
    require(list.at(3, 79).ch == ' ', "a row of the list runs into the last column");
  }
  require(watch::game_of(games, e.facts.player) == std::size_t{2}, "the newest game of a player is not the last");
  const terminal::Painter* p = painter();
  if (!p) return;
  terminal::Shown shown;
  console::Screen screen = e.screen;
  require(!p->paint(shown, screen, 25, 80).empty(), "a fresh terminal got nothing");
  require(p->paint(shown, screen, 25, 80).empty(), "the same screen painted twice sends bytes");
  require(shown.row == screen.row && shown.col == screen.col, "the terminal's cursor is not the game's");
  terminal::Shown larger;
  require(!p->paint(larger, screen, 30, 100).empty(), "a larger terminal got nothing");
}

// The input as a file in the place: what the list and a follower make of it must be what
// decode() makes of it.
void require_read_as_decoded(const std::uint8_t* data, std::size_t size) {
  const watch::Decoded d = watch::decode(data, size);
  const fs::path file = place() / "game-fuzz";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0, "cannot write the entry's file");
  require(::write(fd, data, size) == static_cast<ssize_t>(size), "cannot write the entry");
  ::close(fd);

  const bool live = d.entry && watch::running(d.entry->facts) && d.entry->facts.uid == ::getuid() &&
                    d.entry->facts.player == watch::login_name(::getuid());
  {
    watch::Follower follower(file);
    const watch::Follower::Read r = follower.read();
    if (d.torn) require(r.state == watch::Follower::State::torn, "a torn entry was not read as torn");
    if (!d.entry && !d.torn) require(r.state == watch::Follower::State::refused, "a refused entry was followed");
    if (live) {
      require(r.state == watch::Follower::State::screen, "a live entry was not followed");
      require(same_entry(follower.entry(), *d.entry), "the follower read another entry than decode");
      require(follower.read().state == watch::Follower::State::unchanged, "an unchanged entry was read as new");
    } else {
      require(r.state != watch::Follower::State::screen, "an entry of no live game of this user was followed");
    }
  }
  const auto listed = watch::Lister({place()}, ::getuid()).games();
  require(listed.size() <= 1, "one file listed as more games");
  require(listed.size() == (live ? 1u : 0u), "the list disagrees with decode");
  if (live) require(listed[0].facts == d.entry->facts, "the list read other facts than decode");
  ::unlink(file.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const watch::Decoded d = watch::decode(data, size);
  if (size != watch::kRecordSize) require(!d.entry && !d.torn, "an entry of the wrong size was read");
  require(!(d.entry && d.torn), "an entry both read and torn");
  if (d.entry) {
    require(d.problem.empty(), "an accepted entry with a problem");
    require_in_range(*d.entry);
    // Nothing a publisher would not write: the entry written again is the same bytes.
    watch::Record again;
    watch::encode(*d.entry, d.seq, again);
    require(std::memcmp(again.data(), data, size) == 0, "an accepted entry is not what a publisher writes for it");
    require_draws(*d.entry);
  } else if (!d.torn) {
    require(!d.problem.empty(), "an entry refused without a reason");
  }

  require_read_as_decoded(data, size);
  if (size >= watch::kName + watch::kNameBytes) {
    std::vector<std::uint8_t> own(data, data + size);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    const auto uid = static_cast<std::uint32_t>(::getuid());
    const std::uint64_t started = watch::process_start(pid);
    for (std::size_t i = 0; i < 4; ++i) {
      own[watch::kPid + i] = static_cast<std::uint8_t>(pid >> (8 * i));
      own[watch::kUid + i] = static_cast<std::uint8_t>(uid >> (8 * i));
    }
    for (std::size_t i = 0; i < 8; ++i) own[watch::kStarted + i] = static_cast<std::uint8_t>(started >> (8 * i));
    const std::string name = watch::login_name(uid);
    std::memset(&own[watch::kName], 0, watch::kNameBytes);
    std::memcpy(&own[watch::kName], name.data(), std::min(name.size(), watch::kNameBytes));
    require_read_as_decoded(own.data(), own.size());
  }
  return 0;
}
