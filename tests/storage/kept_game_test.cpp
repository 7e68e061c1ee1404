// Kept games on disk: one file per game, none replacing another, taken by one run at a time
// and given back when that run dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pages/pages.h"
#include "storage/save_file.h"
#include "support/file_test_support.h"

namespace {

using storage::KeptGame;
using files_test::names_in;
using game::Byte;
using game::GameState;
using sumgrid::Step;
using testing_support::read_bytes;
using testing_support::write_bytes;

// A game that passes the checks of a load, with something of its own to tell it by.
KeptGame game_with(Byte found, Step step = Step::play) {
  KeptGame g;
  g.record.last_cell = 3;
  g.record.found_count = found;
  g.step = step;
  g.clock_hours = 2;
  console::Screen screen;
  screen.at(0, 11) = {'R', 0x07};
  screen.at(24, 79) = {0xB7, 0x84};
  screen.row = 23;
  screen.col = 69;
  g.screen = screen;
  return g;
}

std::vector<std::string> names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(KeptFile, TheRecordFirstThenWhatItCannotHold) {
  KeptGame g = game_with(7, Step::end_round);
  g.run = storage::KeptRun{"zebra", false, true, {3, {0x1122334455667788, 2, 0xFFFFFFFFFFFFFFFF}}};
  auto image = storage::kept_image(g);
  ASSERT_EQ(image.size(), 5384u);
  EXPECT_EQ(std::memcmp(image.data(), &g.record, 1281), 0);  // byte for byte a saved game
  EXPECT_EQ(std::string(image.begin() + 1281, image.begin() + 1285), "SGK2");
  EXPECT_EQ(image[1285], 5);  // end_round
  EXPECT_EQ(image[1286], 2);  // the hours
  EXPECT_EQ(image[1287], 23);
  EXPECT_EQ(image[1288], 69);
  EXPECT_EQ(image[1289 + 2 * 11], 'R');
  EXPECT_EQ(image[1289 + 2 * (24 * 80 + 79)], 0xB7);
  EXPECT_EQ(image[1289 + 2 * (24 * 80 + 79) + 1], 0x84);
  // The run after the screen: a seed, begun from it, 3 boards dealt, the streams, the text.
  const std::vector<Byte> run(image.begin() + 5289, image.end());
  const std::vector<Byte> head = {1, 1, 3, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 0, 0, 0, 0,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 'z', 'e', 'b', 'r', 'a'};
  EXPECT_EQ(std::vector<Byte>(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_TRUE(std::all_of(run.begin() + static_cast<std::ptrdiff_t>(head.size()), run.end(), [](Byte b) { return b == 0; }));

  auto back = storage::parse_kept_image(image);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(&back->record, &g.record, sizeof(GameState)), 0);
  EXPECT_EQ(back->step, Step::end_round);
  EXPECT_EQ(back->clock_hours, 2);
  ASSERT_TRUE(back->screen);
  EXPECT_EQ(back->screen->cells, g.screen->cells);
  EXPECT_EQ(back->screen->row, 23);
  EXPECT_EQ(back->screen->col, 69);
  EXPECT_EQ(back->run, g.run);
}

TEST(KeptFile, OfAnUnseededRunOrAnOlderFormItComesBackUnseeded) {
  KeptGame g = game_with(4);
  auto image = storage::kept_image(g);
  ASSERT_EQ(image.size(), 5384u);
  EXPECT_TRUE(std::all_of(image.begin() + 5289, image.end(), [](Byte b) { return b == 0; }));
  auto back = storage::parse_kept_image(image);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->run);

  // A file kept before runs were: "SGK1" and the screen, nothing after it.
  g.run = storage::KeptRun{"zebra", false, true, {}};
  auto old = storage::kept_image(g);
  old.resize(5289);
  old[1284] = '1';
  auto older = storage::parse_kept_image(old);
  ASSERT_TRUE(older);
  EXPECT_FALSE(older->run);
  EXPECT_EQ(older->step, Step::play);
  ASSERT_TRUE(older->screen);
  EXPECT_EQ(older->screen->cells, g.screen->cells);
}

TEST(KeptFile, RefusedWholeWhenAnyPartFailsItsCheck) {
  KeptGame seeded = game_with(1);
  seeded.run = storage::KeptRun{"2027-01-01", true, true, {1, {}}};
  const auto good = storage::kept_image(seeded);
  constexpr std::size_t kRun = 5289, kLength = kRun + 30;
  struct Row {
    const char* what;
    std::function<void(std::vector<Byte>&)> spoil;
    const char* problem;
  };
  const Row rows[] = {
      {"a byte short", [](auto& b) { b.pop_back(); }, "(size)"},
      {"a byte long", [](auto& b) { b.push_back(0); }, "(size)"},
      {"a record no load takes", [](auto& b) { b[60] = 9; }, "(rows)"},
      {"another mark", [](auto& b) { b[1281] = 'X'; }, "(its mark)"},
      {"a step no game goes on at", [](auto& b) { b[1285] = 0; }, "(step 0)"},
      {"a step of the menu", [](auto& b) { b[1285] = 12; }, "(step 12)"},
      {"the cursor below the screen", [](auto& b) { b[1287] = 25; }, "(cursor)"},
      {"the cursor past the right edge", [](auto& b) { b[1288] = 80; }, "(cursor)"},
      {"the old mark on a file with a run", [](auto& b) { b[1284] = '1'; }, "(its mark)"},
      {"a run of no kind", [](auto& b) { b[kRun] = 3; }, "(a run of kind 3)"},
      {"no run but a seed's bytes", [](auto& b) { b[kRun] = 0; }, "(an unseeded run with a seed)"},
      {"a game mark of 2", [](auto& b) { b[kRun + 1] = 2; }, "(the run's game mark)"},
      {"a seed longer than its room", [](auto& b) { b[kLength] = 65; }, "(the seed's length)"},
      {"bytes after the seed", [](auto& b) { b.back() = 'x'; }, "(the seed's length)"},
      {"an empty seed", [](auto& b) { std::fill(b.begin() + kLength, b.end(), 0); }, "(the day)"},
      {"a day that is no date", [](auto& b) { b[kLength + 5] = 'x'; }, "(the day)"},
      {"a seed with a control byte", [](auto& b) { b[kRun] = 1, b[kLength + 2] = '\n'; }, "(the seed)"},
  };
  for (const auto& row : rows) {
    auto bytes = good;
    row.spoil(bytes);
    std::string problem;
    EXPECT_FALSE(storage::parse_kept_image(bytes, &problem)) << row.what;
    EXPECT_NE(problem.find(row.problem), std::string::npos) << row.what << ": " << problem;
  }
  // A record alone is a game of the first form: it goes on as a load does.
  auto first = storage::parse_kept_image(std::span<const Byte>(good).first(1281));
  EXPECT_FALSE(storage::parse_kept_image(std::span<const Byte>(good).first(5289))) << "an old size with the new mark";
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->screen);
  EXPECT_EQ(first->step, Step::loaded);
}

TEST(KeptNames, SortByTheMomentAndNoTypedNameReachesThem) {
  using namespace std::chrono;
  auto t = sys_days{year{2026} / 12 / 22} + hours{10} + minutes{15} + seconds{30} + microseconds{42};
  EXPECT_EQ(storage::kept_name(t, 4321), "resume-20261222T101530.000042Z-4321.sav");
  EXPECT_LT(storage::kept_name(t, 99999), storage::kept_name(t + microseconds{1}, 1));
  for (const char* name : {"resume-20261222T101530.000042Z-4321.sav", "resume.sav"})
    EXPECT_TRUE(storage::is_kept_name(name)) << name;
  for (const char* name : {"abc.sav", "resume-20261222T101530.000042Z-.sav", "resume-2026122T101530.000042Z-1.sav",
                           "resume-20261222T101530.000042Z-1.sav.tmp", ".resume.sav", "resume-x.sav"})
    EXPECT_FALSE(storage::is_kept_name(name)) << name;
}

struct KeptGamesTest : ::testing::Test {
  testing_support::Harness h;
  const std::filesystem::path& dir() { return h.app.files.dir; }
  std::filesystem::path keep(Byte found) {
    auto path = pages::keep_game(h.app, game_with(found));
    EXPECT_TRUE(path);
    return path.value_or(std::filesystem::path{});
  }
};

TEST_F(KeptGamesTest, EveryGameIsKeptBesideTheOthersAndTakenMostRecentFirst) {
  auto first_form = storage::kept_image(game_with(1));
  first_form.resize(sizeof(GameState));
  write_bytes(dir() / "resume.sav", first_form);
  auto second = keep(2);
  auto third = keep(3);
  EXPECT_EQ(names(storage::kept_games(dir())),
            (std::vector<std::string>{third.filename().string(), second.filename().string(), "resume.sav"}));
  EXPECT_EQ(read_bytes(third), storage::kept_image(game_with(3)));
  EXPECT_EQ(storage::waiting_kept_games(dir()), 3u);

  std::vector<int> found;
  while (auto take = storage::take_kept_game(dir()).taken) {
    found.push_back(take->game.record.found_count);
    EXPECT_FALSE(std::filesystem::exists(take->kept_as));
    EXPECT_TRUE(std::filesystem::exists(take->taken_as));
    storage::let_go(*take);
    EXPECT_FALSE(std::filesystem::exists(take->taken_as));
  }
  EXPECT_EQ(found, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(names_in(dir()), std::set<std::string>{});
}

// A run that took a game is SIGKILLed at each moment of keeping it anew (the last one: the new
// file in place, the taken one not yet let go). The next start finds that game once, as the
// newest state that reached its place, and nothing half written.
TEST_F(KeptGamesTest, AKillWhileAGameIsKeptAnewLeavesItOnceAndNoTemporaryFile) {
  using storage::KeepPoint;
  struct Row {
    KeepPoint killed_at;
    Byte found;  // of the game that comes back
  };
  const Row rows[] = {{KeepPoint::taken_renamed, 1}, {KeepPoint::written, 1}, {KeepPoint::in_place, 2}};
  static KeepPoint kill_at;
  for (const auto& row : rows) {
    const auto name = static_cast<int>(row.killed_at);
    keep(1);
    kill_at = row.killed_at;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto take = storage::take_kept_game(dir());
      if (!take.taken) ::_exit(3);
      storage::keep_game(h.app.files, game_with(2), &*take.taken, [](KeepPoint at) {
        if (at == kill_at) ::raise(SIGKILL);
      });
      ::_exit(4);  // the kill did not come
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name << ": status " << status;

    const auto games = storage::kept_games(dir());
    ASSERT_EQ(games.size(), 1u) << name;
    EXPECT_EQ(read_bytes(games[0]), storage::kept_image(game_with(row.found))) << name;
    EXPECT_EQ(names_in(dir()), std::set<std::string>{games[0].filename().string()}) << name;
    std::filesystem::remove(games[0]);
  }
}

// A kept file's writer killed before the rename, beside one of a writer still running.
TEST_F(KeptGamesTest, OnlyTheTemporaryKeptFilesOfDeadWritersGo) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stamp = "resume-20261222T101530.000042Z-";
  const std::string gone = "." + stamp + "1.sav." + std::to_string(dead) + "-1.tmp";
  const std::string running = "." + stamp + "2.sav." + std::to_string(::getpid()) + "-1.tmp";
  const std::string not_kept = ".abc.sav." + std::to_string(dead) + "-1.tmp";  // file_create's own
  for (const auto& n : {gone, running, not_kept}) write_bytes(dir() / n, {1, 2, 3});
  EXPECT_TRUE(storage::kept_games(dir()).empty());
  EXPECT_EQ(names_in(dir()), (std::set<std::string>{running, not_kept}));
}

TEST_F(KeptGamesTest, ATakenGameIsNobodyElsesUntilItIsGivenBack) {
  auto path = keep(5);
  auto take = storage::take_kept_game(dir());
  ASSERT_TRUE(take.taken);
  EXPECT_TRUE(storage::kept_games(dir()).empty()) << "its taker still runs";
  EXPECT_FALSE(storage::take_kept_game(dir()).taken);
  ASSERT_TRUE(storage::give_back(*take.taken));
  EXPECT_EQ(names(storage::kept_games(dir())), std::vector<std::string>{path.filename().string()});
  EXPECT_EQ(read_bytes(path), storage::kept_image(game_with(5)));
}

// A run that took a game and was killed before it could keep it again or let it go: the game
// comes back as soon as the run has ended, whether or not its parent has reaped it yet.
TEST_F(KeptGamesTest, AGameTakenByARunThatDiedComesBack) {
  for (bool reaped : {true, false}) {
    SCOPED_TRACE(reaped ? "reaped" : "a zombie");
    auto path = keep(6);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(storage::take_kept_game(dir()).taken ? 0 : 1);
    siginfo_t ended{};
    // WNOWAIT: it has ended and stays unreaped, a zombie, until the waitpid below.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | (reaped ? 0 : WNOWAIT)), 0);
    ASSERT_EQ(ended.si_status, 0);
    auto left = names_in(dir());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->ends_with(".taken")) << *left.begin();

    EXPECT_EQ(names(storage::kept_games(dir())), std::vector<std::string>{path.filename().string()});
    EXPECT_EQ(read_bytes(path), storage::kept_image(game_with(6)));
    if (!reaped) ::waitpid(child, nullptr, 0);
    std::filesystem::remove(path);
  }
}

// A process that is given the number of a dead taker is not that taker.
TEST_F(KeptGamesTest, ATakerIsKnownByItsStartNotOnlyItsNumber) {
  auto path = keep(8);
  auto kept = path.filename().string();
  std::filesystem::rename(path, dir() / ("." + kept + "." + std::to_string(::getpid()) + "-1.taken"));
  EXPECT_EQ(names(storage::kept_games(dir())), std::vector<std::string>{kept});
  // Names that only look taken are nobody's games, whatever their numbers.
  for (const char* odd : {".resume.sav.1-99999999999999999999.taken", ".resume.sav.9999999999-1.taken",
                          ".abc.sav.1-1.taken", ".resume.sav.-1.taken"})
    write_bytes(dir() / odd, storage::kept_image(game_with(1)));
  EXPECT_EQ(names(storage::kept_games(dir())), std::vector<std::string>{kept});
}

TEST_F(KeptGamesTest, OfRunsStartedTogetherEachGetsAGameOfItsOwn) {
  for (int found = 1; found <= 3; ++found) keep(static_cast<Byte>(found));
  int go[2], got[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(got), 0);
  std::vector<pid_t> runs;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      char b;
      ::close(go[1]);
      if (::read(go[0], &b, 1) != 0) ::_exit(2);  // all at once, when the pipe closes
      auto take = storage::take_kept_game(dir());
      Byte found = take.taken ? take.taken->game.record.found_count : 0;
      if (take.taken) storage::let_go(*take.taken);
      ::_exit(::write(got[1], &found, 1) == 1 ? 0 : 2);
    }
    runs.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  ::close(got[1]);
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::multiset<int> found;
  Byte b;
  while (::read(got[0], &b, 1) == 1)
    if (b) found.insert(b);
  ::close(got[0]);
  EXPECT_EQ(found, (std::multiset<int>{1, 2, 3}));
  EXPECT_EQ(names_in(dir()), std::set<std::string>{});
}

// The count of waiting games goes by names and lengths, so that it costs nothing with many of
// them; what a file holds is checked when it is taken, and one that fails is passed over.
TEST_F(KeptGamesTest, AFileThatCannotBePlayedOnIsPassedOverAndLeft) {
  keep(4);
  const auto now = std::chrono::system_clock::now();
  auto bad = dir() / storage::kept_name(now + std::chrono::hours(1), 1);
  auto junk = std::vector<Byte>(100, 'x');
  write_bytes(bad, junk);
  auto long_junk = dir() / storage::kept_name(now + std::chrono::hours(2), 1);
  write_bytes(long_junk, std::vector<Byte>(storage::kKeptSize, 'x'));
  EXPECT_EQ(storage::waiting_kept_games(dir()), 2u) << "only the file of the wrong length is no kept game";
  auto take = storage::take_kept_game(dir());
  ASSERT_TRUE(take.taken);
  EXPECT_EQ(take.taken->game.record.found_count, 4);
  ASSERT_EQ(take.refused.size(), 2u);
  EXPECT_NE(take.refused[0].find(long_junk.string() + ": "), std::string::npos) << take.refused[0];
  EXPECT_NE(take.refused[1].find(bad.string() + ": "), std::string::npos) << take.refused[1];
  EXPECT_EQ(read_bytes(bad), junk);
  EXPECT_EQ(storage::waiting_kept_games(dir()), 1u);
}

TEST_F(KeptGamesTest, AKeepThatCannotBeWrittenLeavesNothingAndSaysSo) {
  {
    files_test::FileSizeLimit limit(100);
    EXPECT_FALSE(pages::keep_game(h.app, game_with(1)));
  }
  EXPECT_EQ(names_in(dir()), std::set<std::string>{});
  EXPECT_NE(h.screen.text(0, 0, 80).find("CAN'T WRITE FILE"), std::string::npos);
}

// In a directory that players share, each one's kept games are their own.
TEST_F(KeptGamesTest, OnlyThisUsersGamesAreListed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to keep a game as another user";
  auto mine = keep(1);
  ::chmod(dir().c_str(), 0777);
  int status = files_test::as_user(4243, [&] {
    bool none = storage::kept_games(dir()).empty();
    bool kept = pages::keep_game(h.app, game_with(9)).has_value();
    return none && kept && storage::kept_games(dir()).size() == 1 ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(names(storage::kept_games(dir())), std::vector<std::string>{mine.filename().string()});
}

}  // namespace
