// Shared games: the entry a game publishes, and what a watcher makes of it and of anything
// else it finds in a place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "storage/temp_dir.h"
#include "support/file_test_support.h"
#include "watch/entry.h"
#include "watch/share.h"
#include "watch/viewer.h"

namespace {

namespace fs = std::filesystem;
using watch::Entry;
using watch::Facts;
using watch::Follower;

constexpr uid_t kOtherUser = 4242;

Entry sample(std::uint32_t pid = static_cast<std::uint32_t>(::getpid()), std::uint32_t uid = ::getuid()) {
  Entry e;
  e.facts.pid = pid;
  e.facts.uid = uid;
  e.facts.started = watch::process_start(pid);
  e.facts.player = watch::login_name(uid);
  e.facts.began = 1798761600;
  e.facts.difficulty = 2;
  e.facts.level = 7;
  e.facts.purse = 143;
  e.facts.seed_kind = Facts::Seed::seed;
  e.facts.seed = "zebra \xc3\xa9";
  e.facts.clock = Facts::Clock{0, 3, 41};
  e.screen.at(0, 0) = {'R', 0x4F};
  e.screen.at(24, 79) = {0xDB, 0x8E};  // the last cell, a code-page glyph, blinking
  e.screen.row = 23;
  e.screen.col = 69;
  return e;
}

watch::Record record_of(const Entry& e, std::uint64_t seq = 5) {
  watch::Record r;
  watch::encode(e, seq, r);
  return r;
}

// A file of `bytes` in `dir`, as someone who is not a game might leave it.
fs::path plant(const fs::path& dir, const std::string& name, const watch::Record& bytes) {
  fs::path file = dir / name;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// The live games a watcher lists in `places`.
std::vector<watch::Shared> listed(const std::vector<fs::path>& places) {
  return watch::Lister(places, ::getuid()).games();
}

// The number of a process that has ended.
std::uint32_t ended_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint32_t>(child);
}

// A process of the user `uid`, alive until this goes: `body` runs in it first (as the process
// that other user's files name), and what it returned is result().
class OthersProcess {
 public:
  OthersProcess(uid_t uid, const std::function<int()>& body) {
    if (::pipe(ready_) != 0 || ::pipe(hold_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      unsigned char r = 100;
      ::close(hold_[1]);  // so that the test's end, however it comes, ends this too
      if (::setgid(uid) == 0 && ::setuid(uid) == 0) r = static_cast<unsigned char>(body());
      (void)!::write(ready_[1], &r, 1);
      (void)!::read(hold_[0], &r, 1);
      ::_exit(0);
    }
    unsigned char r = 101;
    if (pid_ > 0 && ::read(ready_[0], &r, 1) == 1) result_ = r;
  }
  ~OthersProcess() {
    if (pid_ <= 0) return;
    (void)!::write(hold_[1], "x", 1);
    ::waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], hold_[0], hold_[1]}) ::close(fd);
  }
  int result() const { return result_; }

 private:
  int ready_[2] = {-1, -1}, hold_[2] = {-1, -1};
  pid_t pid_ = -1;
  int result_ = -1;
};

// The first folder above `p` that other users cannot pass through (a TMPDIR of mode 0700),
// or nothing: where another user's process of a test could not reach the test's place.
std::optional<fs::path> closed_to_others(const fs::path& p) {
  for (fs::path dir = p; !dir.empty(); dir = dir.parent_path()) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return dir;
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

// Why a test cannot be two users in `tmp`, if it cannot.
std::optional<std::string> not_two_users(const storage::TempDir& tmp) {
  if (::geteuid() != 0) return "needs root to be two users";
  if (auto closed = closed_to_others(tmp.path().parent_path()))
    return "another user cannot reach the temporary folder: " + closed->string() + " is closed";
  return std::nullopt;
}

// A place open to all as the installation makes it, in a folder of the test's own.
fs::path machine_place(const storage::TempDir& tmp) {
  const fs::path place = tmp.path() / "watch";
  fs::create_directory(place);
  ::chmod(tmp.path().c_str(), 0755);
  ::chmod(place.c_str(), 01777);
  return place;
}

TEST(SharedEntry, ComesBackAsItWasPublished) {
  const Entry e = sample();
  const auto r = record_of(e, 77);
  watch::Decoded d = watch::decode(r.data(), r.size());
  ASSERT_TRUE(d.entry) << d.problem;
  EXPECT_EQ(d.seq, 77u);
  EXPECT_EQ(d.entry->facts, e.facts);
  EXPECT_EQ(d.entry->screen.cells, e.screen.cells);
  EXPECT_EQ(d.entry->screen.row, 23);
  EXPECT_EQ(d.entry->screen.col, 69);
  EXPECT_EQ(watch::seed_label(d.entry->facts), "SEED zebra \xc3\xa9");
}

// The record's seed made the day `day`.
void daily(watch::Record& r, const char* day) {
  r[watch::kSeedKind] = 2;
  std::memset(&r[watch::kSeedText], 0, watch::kSeedBytes);
  std::memcpy(&r[watch::kSeedText], day, std::strlen(day));
}

TEST(SharedEntry, HostileRecordsAreRefusedWithAReason) {
  const struct {
    const char* what;
    std::function<void(watch::Record&)> spoil;
  } rows[] = {
      {"magic", [](watch::Record& r) { r[watch::kMagic] = 'X'; }},
      {"version", [](watch::Record& r) { r[watch::kVersionAt] = watch::kVersion + 1; }},
      {"pid zero", [](watch::Record& r) { std::memset(&r[watch::kPid], 0, 4); }},
      {"negative start", [](watch::Record& r) { r[watch::kBegan + 7] = 0x80; }},
      {"class 4", [](watch::Record& r) { r[watch::kDifficulty] = 4; }},
      {"cursor row 25", [](watch::Record& r) { r[watch::kRow] = 25; }},
      {"cursor column 80", [](watch::Record& r) { r[watch::kCol] = 80; }},
      {"seed kind 3", [](watch::Record& r) { r[watch::kSeedKind] = 3; }},
      {"an unknown field", [](watch::Record& r) { r[watch::kName - 1] = 1; }},
      {"an escape in the name", [](watch::Record& r) { r[watch::kName + 1] = 0x1B; }},
      {"a name that is no login", [](watch::Record& r) { r[watch::kName + 1] = ' '; }},
      {"an empty name", [](watch::Record& r) { std::memset(&r[watch::kName], 0, watch::kNameBytes); }},
      {"bytes after the name's end", [](watch::Record& r) { r[watch::kName + 10] = 'x'; }},
      {"a seed that is no UTF-8", [](watch::Record& r) { r[watch::kSeedText] = 0xFF; }},
      {"a seed's kind without a seed",
       [](watch::Record& r) { std::memset(&r[watch::kSeedText], 0, watch::kSeedBytes); }},
      {"a daily seed that is no date", [](watch::Record& r) { r[watch::kSeedKind] = 2; }},
      {"a day the calendar has not", [](watch::Record& r) { daily(r, "2027-02-30"); }},
      {"a day out of any range", [](watch::Record& r) { daily(r, "9999-99-99"); }},
      {"a clock's minutes past 59", [](watch::Record& r) { r[watch::kClockMinutes] = 60; }},
      {"a clock's hours of two digits", [](watch::Record& r) { r[watch::kClockHours] = 10; }},
      {"half a clock", [](watch::Record& r) { r[watch::kClockSeconds] = 0xFF; }},
  };
  for (const auto& row : rows) {
    auto r = record_of(sample());
    row.spoil(r);
    watch::Decoded d = watch::decode(r.data(), r.size());
    EXPECT_FALSE(d.entry) << row.what;
    EXPECT_FALSE(d.torn) << row.what;
    EXPECT_FALSE(d.problem.empty()) << row.what;
  }
  auto r = record_of(sample());
  EXPECT_FALSE(watch::decode(r.data(), r.size() - 1).entry);
  EXPECT_FALSE(watch::decode(r.data(), 0).entry);
}

TEST(SharedEntry, DifferentNumbersAtTheEndsAreATornRead) {
  auto r = record_of(sample(), 8);
  r[watch::kSeqBack] = 9;  // the next screen half written
  watch::Decoded d = watch::decode(r.data(), r.size());
  EXPECT_TRUE(d.torn);
  EXPECT_FALSE(d.entry);
}

class SharePlace : public ::testing::Test {
 protected:
  storage::TempDir tmp{"sumgrid-watch"};
  fs::path place = tmp.path();

  std::unique_ptr<watch::Publisher> publish(const Entry& e) {
    std::string problem;
    auto p = watch::Publisher::open(place, e, problem);
    EXPECT_TRUE(p) << problem;
    return p;
  }
};

TEST_F(SharePlace, AWatcherThatStartsLateSeesTheScreenAsItIsNow) {
  Entry e = sample();
  auto game = publish(e);
  for (int i = 1; i <= 3; ++i) {
    e.screen.at(5, i) = {'0', 0x1F};
    e.facts.purse = static_cast<std::uint8_t>(e.facts.purse - 4);
    game->publish(e.screen, e.facts);
  }
  auto games = listed({place});
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].file, game->file());
  EXPECT_EQ(games[0].facts.purse, 131);

  Follower late(game->file());
  ASSERT_EQ(late.read().state, Follower::State::screen);
  EXPECT_EQ(late.entry().screen.cells, e.screen.cells);
  EXPECT_EQ(late.read().state, Follower::State::unchanged);
  // The same screen again is not written at all, so nothing wakes a watcher.
  const auto writes = game->writes();
  game->publish(e.screen, e.facts);
  EXPECT_EQ(game->writes(), writes);
  e.screen.row = 6;
  game->publish(e.screen, e.facts);
  ASSERT_EQ(late.read().state, Follower::State::screen);
  EXPECT_EQ(late.entry().screen.row, 6);
}

TEST_F(SharePlace, AGameThatEndsLeavesNothingAndItsWatcherIsTold) {
  auto game = publish(sample());
  Follower follower(game->file());
  ASSERT_EQ(follower.read().state, Follower::State::screen);
  game.reset();
  EXPECT_EQ(follower.read().state, Follower::State::ended);
  EXPECT_TRUE(fs::is_empty(place));
  EXPECT_TRUE(listed({place}).empty());
}

// What a killed game leaves: its process gone, or its number since given to a later process of
// the same user (numbers come round soon on a busy machine).
TEST_F(SharePlace, AStaleEntryIsPassedOverAndCleanedByItsOwner) {
  const auto me = static_cast<std::uint32_t>(::getpid());
  Entry reused = sample(me);
  reused.facts.started -= 1;
  const Entry stale_entries[] = {sample(ended_pid()), reused};
  for (const auto& entry : stale_entries) {
    const std::string name = "game-" + std::to_string(::getuid()) + "-" + std::to_string(entry.facts.pid);
    const fs::path stale = plant(place, name, record_of(entry));
    Follower follower(stale);
    EXPECT_EQ(follower.read().state, Follower::State::ended) << entry.facts.pid;
    EXPECT_TRUE(listed({place}).empty()) << entry.facts.pid;
    EXPECT_FALSE(fs::exists(stale)) << "a watcher of the user removes it";
    plant(place, name, record_of(entry));
    watch::clear_ended(place, ::getuid());
    EXPECT_FALSE(fs::exists(stale)) << "a game of the user removes it";
  }
  // The user's live game stays.
  auto game = publish(sample());
  watch::clear_ended(place, ::getuid());
  EXPECT_TRUE(fs::exists(game->file()));
}

// A game killed while its parent (the player's shell) has not yet reaped it: its process can
// still be signalled, but its end is what woke the watcher, and nothing wakes it again.
TEST_F(SharePlace, AKilledGameNotYetReapedHasEnded) {
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  auto game = publish(sample(static_cast<std::uint32_t>(child)));
  Follower follower(game->file());
  ASSERT_EQ(follower.read().state, Follower::State::screen);
  ::kill(child, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // ended, kept unreaped
  EXPECT_EQ(::kill(child, 0), 0);
  EXPECT_FALSE(watch::running_as(static_cast<std::uint32_t>(child), ::getuid()));
  EXPECT_EQ(follower.read().state, Follower::State::ended);
  EXPECT_TRUE(listed({place}).empty());
  EXPECT_TRUE(fs::is_empty(place));
  ::waitpid(child, nullptr, 0);
}

TEST_F(SharePlace, WhatIsNoGameIsPassedOverWithoutWaitingOnIt) {
  auto game = publish(sample());
  const auto good = record_of(sample());
  ::mkfifo((place / "game-fifo").c_str(), 0644);  // opened blocking, this would wait for ever
  fs::create_symlink(game->file(), place / "game-link");
  fs::create_directory(place / "game-dir");
  plant(place, "game-zeros", watch::Record{});
  auto wrong_size = plant(place, "game-short", good);
  fs::resize_file(wrong_size, watch::kRecordSize - 1);
  // Claims to be someone else's game from a file of ours.
  plant(place, "game-forged", record_of(sample(static_cast<std::uint32_t>(::getpid()), ::getuid() + 1)));
  auto games = listed({place});
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].file, game->file());
  EXPECT_EQ(Follower(place / "game-link").read().state, Follower::State::refused);
  EXPECT_EQ(Follower(place / "game-fifo").read().state, Follower::State::refused);
}

TEST_F(SharePlace, AFollowedFileThatAnotherGameTakesOverIsRefused) {
  const fs::path file = plant(place, "game-x", record_of(sample()));
  Follower follower(file);
  ASSERT_EQ(follower.read().state, Follower::State::screen);
  // Same file, rewritten in place by a process that is not the game followed.
  pid_t other = ::fork();
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  auto r = record_of(sample(static_cast<std::uint32_t>(other)), 6);
  int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
  ::close(fd);
  EXPECT_EQ(follower.read().state, Follower::State::refused);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

TEST_F(SharePlace, AReaderNeverTakesHalfAScreen) {
  Entry e = sample();
  e.screen.blank(0x07);
  auto game = publish(e);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      const auto v = static_cast<console::Byte>('0' + i % 10);
      for (auto& line : e.screen.cells)
        for (auto& c : line) c.ch = v;
      game->publish(e.screen, e.facts);
    }
    done = true;
  });
  Follower follower(game->file());
  int screens = 0, torn = 0, mixed = 0;
  while (!done) {
    auto r = follower.read();
    if (r.state == Follower::State::torn) ++torn;
    if (r.state != Follower::State::screen) continue;
    ++screens;
    const auto& cells = follower.entry().screen.cells;
    const auto first = cells[0][0].ch;
    for (const auto& line : cells)
      for (const auto& c : line) mixed += c.ch != first;
  }
  writer.join();
  EXPECT_EQ(mixed, 0) << "cells of another screen";
  EXPECT_GT(screens, 0);
  RecordProperty("torn_reads", torn);
}

TEST(SharePlaces, TheUsersOwnPlaceIsMadePrivateAndAForeignOneRefused) {
  storage::TempDir tmp{"sumgrid-watch"};
  const uid_t me = ::getuid();
  const fs::path run = tmp.path() / "run";
  fs::create_directory(run);
  ::chmod(run.c_str(), 0700);
  watch::Place p = watch::own_place(run.c_str(), me, true, tmp.path());
  ASSERT_EQ(p.problem, "");
  EXPECT_EQ(p.dir, run / "sumgrid" / "watch");
  struct stat st {};
  ASSERT_EQ(::stat(p.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No runtime directory of one's own: the one in the temporary folder.
  EXPECT_EQ(watch::own_place(nullptr, me, true, tmp.path()).dir, tmp.path() / ("sumgrid-" + std::to_string(me)) / "watch");
  EXPECT_EQ(watch::own_place("relative", me, true, tmp.path()).dir.parent_path().parent_path(), tmp.path());
  EXPECT_EQ(watch::own_places(run.c_str(), me, tmp.path()).size(), 2u);

  // Planted before the player came: open to others, or a link elsewhere.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } rows[] = {
      {"open to the group", [](const fs::path& d) { fs::create_directory(d), ::chmod(d.c_str(), 0770); }},
      {"a link", [&](const fs::path& d) { fs::create_directory_symlink(run, d); }},
      {"a file", [](const fs::path& d) { std::ofstream{d}; }},
  };
  for (const auto& row : rows) {
    storage::TempDir other{"sumgrid-watch"};
    const fs::path base = other.path() / ("sumgrid-" + std::to_string(me));
    row.plant(base);
    watch::Place refused = watch::own_place(nullptr, me, true, other.path());
    EXPECT_NE(refused.problem, "") << row.what;
    EXPECT_TRUE(refused.dir.empty()) << row.what;
  }
}

TEST(SharePlaces, TwoUsersInTheMachinesPlace) {
  storage::TempDir tmp{"sumgrid-watch"};
  if (auto why = not_two_users(tmp)) GTEST_SKIP() << *why;
  const fs::path place = tmp.path() / "watch";
  fs::create_directory(place);
  ::chmod(tmp.path().c_str(), 0755);
  ::chmod(place.c_str(), 01777);
  ASSERT_TRUE(watch::machine_place_usable(place));
  ::chmod(place.c_str(), 0777);
  EXPECT_FALSE(watch::machine_place_usable(place)) << "without the sticky bit anyone could remove a game";
  ::chmod(place.c_str(), 01777);

  // The other user's game, live for as long as this test needs it.
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  pid_t player = ::fork();
  if (player == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(100);
    std::string problem;
    Entry e = sample(static_cast<std::uint32_t>(::getpid()), kOtherUser);
    auto p = watch::Publisher::open(place, e, problem);
    char c = p ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(hold[0], &c, 1);
    p.reset();  // the game ends
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // Another user sees it, and can neither remove it nor pass a game of theirs off as it.
  EXPECT_EQ(files_test::as_user(kOtherUser + 1, [&] {
              auto games = listed({place});
              if (games.size() != 1 || games[0].facts.uid != kOtherUser) return 1;
              if (::unlink(games[0].file.c_str()) == 0) return 2;
              std::string problem;
              auto forged = watch::Publisher::open(place, sample(static_cast<std::uint32_t>(::getpid()), kOtherUser),
                                                   problem);
              if (!forged) return 3;
              return listed({place}).size() == 1 ? 0 : 4;
            }),
            0);
  (void)!::write(hold[1], "x", 1);
  ::waitpid(player, nullptr, 0);
  EXPECT_TRUE(fs::is_empty(place));
}

// Everything a player's game is known by in a list comes from the user who owns the entry: a
// file of B's that names A as its player is no game of A's, nor one of B's.
TEST(SharePlaces, AnEntryGoesByItsOwnersNameAlone) {
  storage::TempDir tmp{"sumgrid-watch"};
  if (auto why = not_two_users(tmp)) GTEST_SKIP() << *why;
  const fs::path place = machine_place(tmp);
  const uid_t ann = kOtherUser, bob = kOtherUser + 1;
  OthersProcess bobs(bob, [&] {
    const auto me = static_cast<std::uint32_t>(::getpid());
    plant(place, "game-honest", record_of(sample(me, bob)));
    Entry forged = sample(me, bob);
    forged.facts.player = watch::login_name(ann);
    plant(place, "game-posing", record_of(forged));
    return 0;
  });
  ASSERT_EQ(bobs.result(), 0);
  auto games = listed({place});
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].file, place / "game-honest");
  EXPECT_EQ(games[0].facts.player, watch::login_name(bob));
  EXPECT_TRUE(watch::Lister({place}, ::getuid(), ann).games().empty()) << "--watch ann follows bob";
  Follower posing(place / "game-posing");
  const auto read = posing.read();
  EXPECT_EQ(read.state, Follower::State::refused);
  EXPECT_EQ(read.problem, "a player name that is not its owner's");
  // The name of a list stands for its user, also where the user has no login name.
  EXPECT_EQ(watch::user_named("root"), uid_t{0});
  EXPECT_EQ(watch::user_named(std::to_string(ann)), ann);
  EXPECT_EQ(watch::user_named("no-such-user-here"), std::nullopt);
}

// Before a game shares, another user may have made any names he likes in the place open to all.
TEST(SharePlaces, NamesPlantedBeforehandBlockNoGame) {
  storage::TempDir tmp{"sumgrid-watch"};
  if (auto why = not_two_users(tmp)) GTEST_SKIP() << *why;
  const fs::path place = machine_place(tmp);
  const uid_t ann = kOtherUser, bob = kOtherUser + 1;
  const auto next = static_cast<std::uint32_t>(::getpid());
  OthersProcess planter(bob, [&] {
    // The process numbers to come, in each shape a name of ann's could have.
    for (std::uint32_t pid = next; pid < next + 300; ++pid) {
      const std::string id = std::to_string(ann) + "-" + std::to_string(pid);
      std::ofstream(place / (".new-" + id));
      fs::create_symlink("/etc/passwd", place / ("game-" + id));
      for (int n = 1; n < 3; ++n) std::ofstream(place / ("game-" + id + "-" + std::to_string(n)));
    }
    return 0;
  });
  ASSERT_EQ(planter.result(), 0);
  const auto planted = std::distance(fs::directory_iterator(place), fs::directory_iterator());
  for (int game = 0; game < 3; ++game) {
    EXPECT_EQ(files_test::as_user(ann, [&] {
                std::string problem;
                auto p = watch::Publisher::open(place, sample(static_cast<std::uint32_t>(::getpid()), ann), problem);
                if (!p) return 1;
                struct stat st {};
                if (::lstat(p->file().c_str(), &st) != 0 || st.st_uid != ann || st.st_nlink != 1) return 2;
                return listed({place}).size() == 1 ? 0 : 3;
              }),
              0);
  }
  // Nothing of ann's is left behind, unnamed or named.
  EXPECT_EQ(std::distance(fs::directory_iterator(place), fs::directory_iterator()), planted);
}

// Another user's entries, as many as he likes: a watcher holds a bounded number of games and
// reads nothing again for a change that is not one of those it shows; a game of the user's own
// and a watcher of one player read nobody else's.
TEST(SharePlaces, AFloodOfEntriesIsHeldWithinBounds) {
  storage::TempDir tmp{"sumgrid-watch"};
  if (auto why = not_two_users(tmp)) GTEST_SKIP() << *why;
  const fs::path place = machine_place(tmp);
  const uid_t ann = kOtherUser, bob = kOtherUser + 1;
  const std::size_t flood = watch::Lister::kHeld + 40;
  OthersProcess bobs(bob, [&] {
    Entry e = sample(static_cast<std::uint32_t>(::getpid()), bob);
    for (std::size_t i = 0; i < flood; ++i) {
      e.facts.began = 1000 + static_cast<std::int64_t>(i);
      plant(place, "game-" + std::to_string(bob) + "-" + std::to_string(i), record_of(e));
    }
    return 0;
  });
  ASSERT_EQ(bobs.result(), 0);
  OthersProcess anns(ann, [&] {
    std::string problem;
    static auto p = watch::Publisher::open(place, sample(static_cast<std::uint32_t>(::getpid()), ann), problem);
    return p ? 0 : 1;
  });
  ASSERT_EQ(anns.result(), 0);

  watch::Lister all({place}, ::getuid());
  EXPECT_EQ(all.games().size(), watch::Lister::kHeld);
  EXPECT_TRUE(all.crowded());
  EXPECT_EQ(all.games().front().facts.began, 1000) << "the oldest are held";
  EXPECT_EQ(all.scans(), 1);
  // Made and removed again and again: each one looked at once, the folder never read again.
  EXPECT_EQ(files_test::as_user(bob, [&] {
              for (int i = 0; i < 50; ++i) {
                const fs::path churn = plant(place, "game-churn", record_of(sample(static_cast<std::uint32_t>(::getpid()), bob)));
                fs::remove(churn);
              }
              return 0;
            }),
            0);
  all.take_changes();
  all.refresh(watch::kListed);
  EXPECT_EQ(all.scans(), 1);
  EXPECT_EQ(all.games().size(), watch::Lister::kHeld);

  // --watch ann: only ann's entry is read, whatever else the place holds.
  watch::Lister anns_games({place}, ::getuid(), ann);
  ASSERT_EQ(anns_games.games().size(), 1u);
  EXPECT_EQ(anns_games.games()[0].facts.uid, ann);
  EXPECT_FALSE(anns_games.crowded());
}

// A list kept up to date by what changes: games come and go, and the facts of those shown
// (their clock, their purse) are read again at a refresh.
TEST_F(SharePlace, AListFollowsWhatChangesInItsPlace) {
  watch::Lister list({place}, ::getuid());
  EXPECT_TRUE(list.games().empty());
  Entry e = sample();
  auto first = publish(e);
  auto second = publish(e);
  list.take_changes();
  ASSERT_EQ(list.games().size(), 2u);
  auto second_listed = [&]() -> const watch::Shared& {
    return list.games()[list.games()[0].file == second->file() ? 0 : 1];
  };
  EXPECT_EQ(second_listed().file, second->file());
  e.facts.purse = 99;
  e.facts.clock = Facts::Clock{0, 12, 5};
  second->publish(e.screen, e.facts);
  list.take_changes();
  EXPECT_EQ(second_listed().facts.purse, 143) << "nothing shown is read again before a refresh";
  list.refresh(watch::kListed);
  EXPECT_EQ(second_listed().facts.purse, 99);
  EXPECT_EQ(watch::clock_label(second_listed().facts), "12:05");
  first.reset();
  list.take_changes();
  ASSERT_EQ(list.games().size(), 1u);
  EXPECT_EQ(list.games()[0].file, second->file());
  EXPECT_EQ(list.scans(), 1);
}

TEST(WatchList, ShowsEachGameAndFindsAPlayersNewest) {
  std::vector<watch::Shared> games;
  for (const char* name : {"ann", "bob", "ann"}) {
    watch::Shared s;
    s.facts = sample().facts;
    s.facts.player = name;
    games.push_back(s);
  }
  games[0].facts.clock = Facts::Clock{1, 2, 5};
  games[1].facts.clock = Facts::Clock{0, 12, 5};
  games[1].facts.difficulty = 0;
  games[2].facts.seed_kind = Facts::Seed::daily;
  games[2].facts.seed = "2027-01-01";
  games[2].facts.clock.reset();
  EXPECT_EQ(watch::game_of(games, "ann"), 2u);
  EXPECT_EQ(watch::game_of(games, "cid"), std::nullopt);
  console::Screen s;
  watch::draw_list(s, games, false, 1, std::nullopt);
  EXPECT_EQ(s.text(2, 1, 64), "   PLAYER               PLAYING  LEVEL  RESERV  CLASS       SEED");
  // The clock as the game's panel shows it, the class by the name the game gives it.
  EXPECT_EQ(s.text(3, 1, 72), " 1 ann                  1:02:05      7     143  VERY HARD   SEED zebra ?");
  EXPECT_EQ(s.text(4, 1, 58), " 2 bob                    12:05      7     143  NORMAL    ");
  EXPECT_EQ(s.text(5, 24, 7), "       ") << "no clock outside a game";
  EXPECT_EQ(s.text(5, 61, 16), "DAILY 2027-01-01");
  EXPECT_EQ(s.at(4, 1).attr, 0x70);  // the one chosen
  EXPECT_EQ(s.at(3, 1).attr, console::kPlainAttr);
  EXPECT_EQ(s.text(22, 1, 4), "    ");
  watch::draw_list(s, games, true, 0, std::nullopt);
  EXPECT_EQ(s.text(22, 1, 20), "and more than 0 more");
}

// The clock a list shows is the one the player's screen shows, read where the panel draws it.
TEST(WatchList, TheClockIsTheOneOnThePlayersScreen) {
  const struct {
    const char* row23;  // from column 62
    std::optional<Facts::Clock> clock;
  } rows[] = {
      {"  12:05", Facts::Clock{0, 12, 5}},
      {"1:02:59", Facts::Clock{1, 2, 59}},
      {"  00:00", Facts::Clock{0, 0, 0}},
      {"  12 05", std::nullopt},
      {"  61:05", std::nullopt},
      {"  1a:05", std::nullopt},
      {"       ", std::nullopt},
  };
  for (const auto& row : rows) {
    console::Screen s;
    s.blank(console::kPlainAttr);
    for (int i = 0; row.row23[i]; ++i) s.at(23, 62 + i).ch = static_cast<console::Byte>(row.row23[i]);
    EXPECT_EQ(watch::clock_on_screen(s), row.clock) << row.row23;
  }
}

}  // namespace
