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
  e.facts.player = "ann";
  e.facts.began = 1798761600;
  e.facts.difficulty = 2;
  e.facts.level = 7;
  e.facts.purse = 143;
  e.facts.seed_kind = Facts::Seed::seed;
  e.facts.seed = "zebra \xc3\xa9";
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

// The number of a process that has ended.
std::uint32_t ended_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint32_t>(child);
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

TEST(SharedEntry, HostileRecordsAreRefusedWithAReason) {
  const struct {
    const char* what;
    std::function<void(watch::Record&)> spoil;
  } rows[] = {
      {"magic", [](watch::Record& r) { r[watch::kMagic] = 'X'; }},
      {"version", [](watch::Record& r) { r[watch::kVersionAt] = 2; }},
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
  auto listed = watch::list_shared({place}, ::getuid());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].file, game->file());
  EXPECT_EQ(listed[0].entry.facts.purse, 131);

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
  EXPECT_TRUE(watch::list_shared({place}, ::getuid()).empty());
}

TEST_F(SharePlace, AStaleEntryIsPassedOverAndCleanedByItsOwner) {
  const auto gone = ended_pid();
  const fs::path stale = plant(place, "game-0-" + std::to_string(gone), record_of(sample(gone)));
  Follower follower(stale);
  EXPECT_EQ(follower.read().state, Follower::State::ended);
  EXPECT_TRUE(watch::list_shared({place}, ::getuid()).empty());
  EXPECT_FALSE(fs::exists(stale));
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
  EXPECT_TRUE(watch::list_shared({place}, ::getuid()).empty());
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
  auto listed = watch::list_shared({place}, ::getuid());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].file, game->file());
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
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  storage::TempDir tmp{"sumgrid-watch"};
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
              auto listed = watch::list_shared({place}, ::getuid());
              if (listed.size() != 1 || listed[0].entry.facts.uid != kOtherUser) return 1;
              if (::unlink(listed[0].file.c_str()) == 0) return 2;
              std::string problem;
              auto forged = watch::Publisher::open(place, sample(static_cast<std::uint32_t>(::getpid()), kOtherUser),
                                                   problem);
              if (!forged) return 3;
              return watch::list_shared({place}, ::getuid()).size() == 1 ? 0 : 4;
            }),
            0);
  (void)!::write(hold[1], "x", 1);
  ::waitpid(player, nullptr, 0);
  EXPECT_TRUE(fs::is_empty(place));
}

TEST(WatchList, ShowsEachGameAndFindsAPlayersNewest) {
  std::vector<watch::Shared> games;
  for (const char* name : {"ann", "bob", "ann"}) {
    watch::Shared s;
    s.entry = sample();
    s.entry.facts.player = name;
    s.entry.facts.began = 1000;
    games.push_back(s);
  }
  games[2].entry.facts.seed_kind = Facts::Seed::daily;
  games[2].entry.facts.seed = "2027-01-01";
  EXPECT_EQ(watch::game_of(games, "ann"), 2u);
  EXPECT_EQ(watch::game_of(games, "cid"), std::nullopt);
  console::Screen s;
  watch::draw_list(s, games, 1, 1000 + 3725, std::nullopt);
  EXPECT_EQ(s.text(3, 1, 55), " 1 ann                      1:02      7     143      2 ");
  EXPECT_EQ(s.text(5, 57, 16), "DAILY 2027-01-01");
  EXPECT_EQ(s.at(4, 1).attr, 0x70);  // the one chosen
  EXPECT_EQ(s.at(3, 1).attr, console::kPlainAttr);
}

}  // namespace
