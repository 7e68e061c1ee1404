// Two games that end at the same moment write the same table: both results stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/file_test_support.h"
#include "files/file_ops.h"
#include "files/files.h"
#include "files/score_table.h"

namespace {

using files::ScoreEntry;
using testing_support::read_bytes;

using files_test::entry;

std::string name_of(const ScoreEntry& e) {
  auto n = files::shown_name(e);
  return {n.begin(), n.end()};
}

// This process is the first game, held inside its lock between reading the table and writing
// it back; a second process ends its game meanwhile with a better result.
TEST(ScoreLock, AGameEndingWhileAnotherWritesWaitsAndBothResultsStay) {
  testing_support::Harness first;
  const auto dir = first.app.dir;
  testing_support::write_bytes(dir / "score0.dat", files::table_bytes({entry(4, 4, "old")}));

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
      h.app.dir = dir;
      h.app.gs.level = 5;
      h.app.gs.found_count = 9;
      h.keys.type("two").enter().esc();
      files::write_points(h.app);
      status = 0;
    }
    ::_exit(status);
  }
  ::close(go[0]);

  auto lock = files::FileLock::acquire(dir, "score0.dat", std::chrono::seconds(1));
  ASSERT_TRUE(lock);
  auto table = files::parse_table(read_bytes(dir / "score0.dat"));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(second, &status, WNOHANG), 0) << "the second game did not wait for the lock";

  table.insert(table.begin() + static_cast<std::ptrdiff_t>(files::insertion_index(table, 3, 7)), entry(3, 7, "one"));
  game::Byte name[] = "score0.dat";
  auto out = files::file_create(first.app, std::span<const game::Byte>(name, sizeof name));
  ASSERT_TRUE(out);
  ASSERT_TRUE(files::file_write(first.app, *out, files::table_bytes(table)));
  ASSERT_TRUE(files::file_close(first.app, *out));
  lock.reset();

  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto after = files::parse_table(read_bytes(dir / "score0.dat"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(name_of(after[0]), "two");  // level 5
  EXPECT_EQ(name_of(after[1]), "old");  // level 4
  EXPECT_EQ(name_of(after[2]), "one");  // level 3
}

TEST(ScoreLock, AHolderThatNeverLetsGoCostsTheResultNotTheGame) {
  testing_support::TempDir dir;
  auto held = files::FileLock::acquire(dir.path(), "score0.dat", std::chrono::seconds(1));
  ASSERT_TRUE(held);
  files::FileLock::Failure why{};
  auto start = std::chrono::steady_clock::now();
  // flock locks belong to the open file, so a second open in this process waits as another would.
  EXPECT_FALSE(files::FileLock::acquire(dir.path(), "score0.dat", std::chrono::milliseconds(100), &why));
  EXPECT_EQ(why, files::FileLock::Failure::busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  held.reset();
  EXPECT_TRUE(files::FileLock::acquire(dir.path(), "score0.dat", std::chrono::milliseconds(100)));
}

}  // namespace
