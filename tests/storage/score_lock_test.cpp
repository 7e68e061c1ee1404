// Two games that end at the same moment write the same table: both results stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_test_support.h"
#include "storage/file_ops.h"
#include "pages/pages.h"
#include "storage/score_table.h"

namespace {

using storage::ScoreEntry;
using storage::FileLock;
using files_test::names_in;
using testing_support::read_bytes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using files_test::entry;

std::string name_of(const ScoreEntry& e) {
  auto n = storage::shown_name(e);
  return {n.begin(), n.end()};
}

// This process is the first game, held inside its lock between reading the table and writing
// it back; a second process ends its game meanwhile with a better result.
TEST(ScoreLock, AGameEndingWhileAnotherWritesWaitsAndBothResultsStay) {
  testing_support::Harness first;
  const auto dir = first.app.files.dir;
  testing_support::write_bytes(dir / "score0.dat", storage::table_bytes({entry(4, 4, "old")}));

  // Forked before the lock is taken: a child would share the lock's open file and hold it too.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t second = ::fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    int status = 1;
    char byte;
    ::close(go[1]);
    if (::read(go[0], &byte, 1) == 1) {
      testing_support::Harness h;
      h.app.files.dir = dir;
      h.app.game.gs.level = 5;
      h.app.game.gs.found_count = 9;
      h.keys.type("two").enter().esc();
      testing_support::finish_game(h.app);
      status = 0;
    }
    ::_exit(status);
  }
  ::close(go[0]);

  auto lock = storage::FileLock::acquire(dir, "score0.dat", std::chrono::seconds(1));
  ASSERT_TRUE(lock);
  auto table = storage::parse_table(read_bytes(dir / "score0.dat"));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(second, &status, WNOHANG), 0) << "the second game did not wait for the lock";

  table.insert(table.begin() + static_cast<std::ptrdiff_t>(storage::insertion_index(table, 3, 7)), entry(3, 7, "one"));
  game::Byte name[] = "score0.dat";
  auto out = storage::file_create(first.app.files, std::span<const game::Byte>(name, sizeof name));
  ASSERT_TRUE(out);
  ASSERT_TRUE(storage::file_write(*out, storage::table_bytes(table)));
  ASSERT_TRUE(storage::file_close(first.app.files, *out));
  lock.reset();

  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto after = storage::parse_table(read_bytes(dir / "score0.dat"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(name_of(after[0]), "two");  // level 5
  EXPECT_EQ(name_of(after[1]), "old");  // level 4
  EXPECT_EQ(name_of(after[2]), "one");  // level 3
}

TEST(ScoreLock, AHolderThatNeverLetsGoCostsTheResultNotTheGame) {
  testing_support::TempDir dir;
  auto held = storage::FileLock::acquire(dir.path(), "score0.dat", std::chrono::seconds(1));
  ASSERT_TRUE(held);
  storage::FileLock::Failure why{};
  auto start = std::chrono::steady_clock::now();
  // flock locks belong to the open file, so a second open in this process waits as another would.
  EXPECT_FALSE(storage::FileLock::acquire(dir.path(), "score0.dat", std::chrono::milliseconds(100), &why));
  EXPECT_EQ(why, storage::FileLock::Failure::busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  held.reset();
  EXPECT_TRUE(storage::FileLock::acquire(dir.path(), "score0.dat", std::chrono::milliseconds(100)));
}

// A quit signal as the front end takes it: a flag, then a byte into a pipe.
namespace quit {
volatile std::sig_atomic_t flag = 0;
int pipe_fds[2] = {-1, -1};
void on_signal(int) {
  flag = 1;
  char b = 0;
  ssize_t ignored = ::write(pipe_fds[1], &b, 1);
  (void)ignored;
}
bool asked() { return flag != 0; }

struct Watch {
  Watch() {
    flag = 0;
    EXPECT_EQ(::pipe(pipe_fds), 0);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGUSR1, &sa, &before);
    storage::watch_for_quit({pipe_fds[0], asked});
  }
  ~Watch() {
    storage::watch_for_quit({});
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
  struct sigaction before {};
};
}  // namespace quit

TEST(ScoreLock, AQuitSignalEndsTheWaitAtOnce) {
  testing_support::TempDir dir;
  quit::Watch watch;
  auto held = FileLock::acquire(dir.path(), "score0.dat", 1s);
  ASSERT_TRUE(held);
  std::atomic<Clock::rep> sent{0};
  std::thread asker([&] {
    std::this_thread::sleep_for(200ms);
    sent = Clock::now().time_since_epoch().count();
    ::kill(::getpid(), SIGUSR1);  // to the process, as kill(1) sends it
  });
  EXPECT_THROW(FileLock::acquire(dir.path(), "score0.dat", 10s), console::QuitRequested);
  auto ended = Clock::now();
  asker.join();
  auto took = ended - Clock::time_point(Clock::duration(sent.load()));
  EXPECT_LT(took, 100ms) << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us";
  std::printf("a quit ended the wait for the lock in %.2f ms\n",
              std::chrono::duration<double, std::milli>(took).count());

  // A quit that came before the wait ends it before it begins.
  EXPECT_THROW(FileLock::acquire(dir.path(), "score0.dat", 10s), console::QuitRequested);
  // And once the holder lets go, the wait is over within moments.
  quit::flag = 0;
  std::thread letter_go([&] {
    std::this_thread::sleep_for(100ms);
    held.reset();
  });
  auto start = Clock::now();
  EXPECT_TRUE(FileLock::acquire(dir.path(), "score0.dat", 10s));
  EXPECT_LT(Clock::now() - start, 5s);
  letter_go.join();
}

TEST(ScoreLock, LockFilesHaveTheModeOfTheTables) {
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    testing_support::TempDir dir;
    mode_t before = ::umask(mask);
    ASSERT_TRUE(FileLock::acquire(dir.path(), "score0.dat", 1s));
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / ".score0.dat.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
}

// What stands under the lock's name and cannot be a lock is a failure the player is told of,
// at once: never a wait, never a hang.
TEST(ScoreLock, ALockFileThatCannotBeUsedFailsAtOnce) {
  struct Row {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Row rows[] = {
      {"a symbolic link", [](const auto& p) { std::filesystem::create_symlink("elsewhere", p); }},
      {"a directory", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"a pipe", [](const auto& p) { ::mkfifo(p.c_str(), 0666); }},
      {"a file that cannot be read", [](const auto& p) { testing_support::write_bytes(p, {}); ::chmod(p.c_str(), 0200); }},
  };
  for (const auto& row : rows) {
    testing_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    row.make(dir.path() / ".score0.dat.lock");
    int status = files_test::as_user(4242, [&] {
      FileLock::Failure why{};
      auto start = Clock::now();
      bool got = FileLock::acquire(dir.path(), "score0.dat", 2s, &why).has_value();
      return got ? 1 : why != FileLock::Failure::cannot_open ? 2 : Clock::now() - start > 1s ? 3 : 0;
    });
    EXPECT_EQ(status, 0) << row.what;
  }
}

// Players who share a directory (made for it with the umask 002) both get their results in,
// each as a user of their own; where the sticky bit keeps one from replacing the other's
// table, the second result is not recorded, which the game then shows and keeps.
TEST(ScoreLock, TwoUsersSharingADirectoryBothRecord) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play as two users";
  struct Row {
    mode_t mode;
    bool both;
  };
  for (const Row& row : {Row{0777, true}, Row{02777, true}, Row{01777, false}}) {
    testing_support::TempDir dir;
    ::chmod(dir.path().c_str(), row.mode);
    auto play = [&](uid_t uid, const char* name) {
      return files_test::as_user(uid, [&] {
        ::umask(002);
        testing_support::Harness h;
        h.app.files.dir = dir.path();
        h.app.game.gs.level = 2;
        h.keys.type(name).enter().type("k").esc();
        return testing_support::finish_game(h.app).settled() ? 0 : 1;
      });
    };
    EXPECT_EQ(play(4242, "ann"), 0) << std::oct << row.mode;
    EXPECT_EQ(play(4243, "bob"), row.both ? 0 : 1) << std::oct << row.mode;
    auto table = storage::parse_table(read_bytes(dir.path() / "score0.dat"));
    ASSERT_EQ(table.size(), row.both ? 2u : 1u) << std::oct << row.mode;
    EXPECT_EQ(name_of(table[0]), "ann");
    if (row.both) {
      EXPECT_EQ(name_of(table[1]), "bob");
    }
  }
}

// Twenty games end at the same moment: every result is in, and the waits hand the lock on
// as it is let go. Prints the time from the first to the last beside the same twenty calls
// made one after the other.
TEST(ScoreLock, TwentyGamesRecordingAtOnceAllGetIn) {
  constexpr int kGames = 20;
  auto record = [](const std::filesystem::path& dir, int i) {
    testing_support::Harness h;
    h.app.files.dir = dir;
    return storage::write_result(h.app.files, dir, h.app.game.gs.score_file_name, h.app.game.gs.score_buffer, entry(3, static_cast<game::Byte>(i), "g" + std::to_string(i))).recorded;
  };
  testing_support::TempDir in_a_row;
  auto start = Clock::now();
  for (int i = 0; i < kGames; ++i) ASSERT_TRUE(record(in_a_row.path(), i));
  auto row_time = Clock::now() - start;

  testing_support::TempDir at_once;
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::vector<pid_t> games;
  for (int i = 0; i < kGames; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char b;
      ::close(go[1]);
      if (::read(go[0], &b, 1) != 0) ::_exit(2);
      bool ok = record(at_once.path(), i);
      auto end = Clock::now().time_since_epoch().count();
      ::_exit(ok && ::write(done[1], &end, sizeof end) == sizeof end ? 0 : 1);
    }
    games.push_back(pid);
  }
  ::close(go[0]);
  ::close(done[1]);
  std::this_thread::sleep_for(100ms);  // every game at the starting line
  auto released = Clock::now();
  ::close(go[1]);
  for (pid_t pid : games) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Clock::rep last = 0, end = 0;
  while (::read(done[0], &end, sizeof end) == sizeof end) last = std::max(last, end);
  ::close(done[0]);
  auto together = Clock::time_point(Clock::duration(last)) - released;
  EXPECT_EQ(storage::parse_table(read_bytes(at_once.path() / "score0.dat")).size(), std::size_t{kGames});
  std::printf("20 results: %.1f ms at once, %.1f ms one after the other\n",
              std::chrono::duration<double, std::milli>(together).count(),
              std::chrono::duration<double, std::milli>(row_time).count());
}

}  // namespace
