// Results of a build with machine-wide tables: through the setgid writer into the table of
// every user, or, when it cannot take them, into the player's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include "console/keys.h"
#include "storage/file_lock.h"
#include "pages/pages.h"
#include "storage/score_table.h"
#include "storage/shared_scores.h"
#include "support/file_test_support.h"
#include "support/quit_later.h"
#include "support/shared_dir.h"

namespace {

using storage::ScoreTable;
using files_test::entry;
using game::Byte;
using testing_support::read_bytes;
using testing_support::write_bytes;

struct SharedScoresTest : ::testing::Test {
  testing_support::Harness h;
  testing_support::TempDir tmp;
  std::filesystem::path shared = tmp.path() / "games";
  std::filesystem::path writer = tmp.path() / "record-score";

  void SetUp() override {
    shared_test::make_shared_dir(shared);
    // The writer as the game finds it installed: setgid, on the directory of the tables.
    make_writer("exec " RECORD_SCORE_AT " " + shared.string(), 02755);
    h.app.files.shared_scores = {shared, writer};
  }
  void make_writer(const std::string& body, mode_t mode) {
    std::ofstream(writer) << "#!/bin/sh\n" << body << "\n";
    ::chmod(writer.c_str(), mode);
  }
  ScoreTable shared_table(int d) { return storage::parse_table(read_bytes(shared / storage::table_name(d))); }
  std::filesystem::path own_table(int d) { return h.app.files.dir / storage::table_name(d); }
  testing_support::PointsShown last{};  // what the last finish() said of its result

  // The end of a game; the first page of the table shown after it, rows 4 and 23.
  // `unrecorded`: the result goes nowhere, so its message waits for a key before the page.
  std::pair<std::string, std::string> finish(Byte level, Byte found, const std::string& typed, Byte difficulty = 0,
                                             bool unrecorded = false) {
    h.app.game.gs.level = level;
    h.app.game.gs.found_count = found;
    h.app.game.gs.difficulty = difficulty;
    h.app.game.gs.elapsed_minutes = 0;  // as the play loop's clock leaves them
    h.app.game.gs.elapsed_seconds = 0;
    std::pair<std::string, std::string> page;
    h.keys.type(typed).enter();
    if (unrecorded) h.keys.key('x');
    h.keys.then([&] { page = {h.text(4, 11, 9), h.text(23, 0, 80)}; }).esc();
    last = testing_support::finish_game(h.app);
    EXPECT_EQ(last.next, sumgrid::Step::menu);
    return page;
  }
};

TEST_F(SharedScoresTest, AResultGoesIntoTheTableOfEveryUserAndThatTableIsShown) {
  write_bytes(shared / "score1.dat", storage::table_bytes({entry(6, 1, "bob")}));
  auto [row4, row23] = finish(4, 9, "ann", 1);
  EXPECT_EQ(shared_table(1), (ScoreTable{entry(6, 1, "bob"), entry(4, 9, "ann")}));
  EXPECT_EQ(row4, "01 bob   ");
  EXPECT_EQ(row23, std::string(80, ' '));
  EXPECT_FALSE(std::filesystem::exists(own_table(1)));

  // The main menu's "BEST RESUL" shows the same tables.
  h.app.game.gs.difficulty = 1;
  std::string shown;
  h.keys.then([&] { shown = h.text(5, 11, 6); }).esc();
  pages::show_scores(h.app);
  EXPECT_EQ(shown, "02 ann");
}

TEST_F(SharedScoresTest, EscAtTheNameRecordsNothingAnywhere) {
  h.keys.type("ann").esc().esc();
  testing_support::finish_game(h.app);
  EXPECT_TRUE(shared_table(0).empty());
  EXPECT_FALSE(std::filesystem::exists(own_table(0)));
}

// Whatever keeps the machine-wide table from taking the result, the player's own table does,
// and the page says where it went.
TEST_F(SharedScoresTest, AResultTheSharedTableCannotTakeGoesIntoThePlayersOwn) {
  struct Row {
    const char* what;
    std::string body;
    mode_t mode;
  };
  const std::string real = "exec " RECORD_SCORE_AT " " + shared.string();
  const Row rows[] = {
      {"no writer", "", 0},
      {"a writer that is not setgid", real, 0755},
      {"a writer that is setuid", real, 06755},
      {"a writer that cannot open the table", "exit 3", 02755},
      {"a writer that cannot read it", "exit 4", 02755},
      {"a writer that cannot write it", "exit 5", 02755},
      {"a writer kept waiting", "exit 6", 02755},
      {"a writer that refuses the entry", "exit 1", 02755},
      {"a writer that dies", "kill -9 $$", 02755},
      {"a writer of an unknown status", "exit 77", 02755},
      {"a writer that is not a program", "", 02644},
  };
  int n = 0;
  for (const auto& row : rows) {
    std::filesystem::remove(writer);
    if (row.mode != 0) make_writer(row.body, row.mode);
    std::filesystem::remove(own_table(0));
    auto [row4, row23] = finish(3, static_cast<Byte>(++n), "ann");
    auto own = storage::parse_table(read_bytes(own_table(0)));
    ASSERT_EQ(own.size(), 1u) << row.what;
    EXPECT_EQ(own[0], entry(3, static_cast<Byte>(n), "ann")) << row.what;
    EXPECT_EQ(row4, "01 ann   ") << row.what;
    EXPECT_EQ(row23, ("NOT IN THE SHARED TABLE - KEPT IN " + h.app.files.dir.string()).substr(0, 80) +
                         std::string(80 - std::min<std::size_t>(80, 34 + h.app.files.dir.string().size()), ' '))
        << row.what;
    EXPECT_TRUE(shared_table(0).empty()) << row.what;
  }
}

// Not among the best 100: settled, not an error; the page says it did not make the table.
TEST_F(SharedScoresTest, AResultBelowTheTableIsSettledAndThePageSaysSo) {
  ScoreTable full;
  for (int i = 0; i < 100; ++i) full.push_back(entry(9, 50, "top"));
  write_bytes(shared / "score0.dat", storage::table_bytes(full));
  auto [row4, row23] = finish(3, 1, "ann");
  EXPECT_EQ(row4, "01 top   ");
  EXPECT_EQ(row23, "NOT IN THE TABLE: IT KEEPS ONLY THE BEST 100" + std::string(36, ' '));
  EXPECT_TRUE(last.settled());
  EXPECT_EQ(shared_table(0), full);
  EXPECT_FALSE(std::filesystem::exists(own_table(0)));
}

// The writer stops (its user sent it SIGSTOP, or it waits behind one that was): a quit ends
// the wait at once, the writer goes, and the result is recorded nowhere, to be kept.
TEST_F(SharedScoresTest, AQuitEndsTheWaitForAStoppedWriter) {
  testing_support::QuitLater quit;
  // Stopped for 5 s, so that a wait that the quit does not end still ends.
  make_writer("(sleep 5; kill -CONT $$) & kill -STOP $$; exec " RECORD_SCORE_AT " " + shared.string(), 02755);
  h.app.game.gs.level = 3;
  h.app.game.gs.found_count = 1;
  h.keys.type("ann").enter().esc();
  auto started = std::chrono::steady_clock::now();
  quit.start(std::chrono::milliseconds(300));
  EXPECT_THROW(testing_support::finish_game(h.app), console::QuitRequested);
  auto took = std::chrono::steady_clock::now() - started;
  quit.stop();
  EXPECT_LT(took, std::chrono::seconds(3));
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a writer is left behind";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(shared_table(0).empty());
  EXPECT_FALSE(std::filesystem::exists(own_table(0)));
}

TEST_F(SharedScoresTest, WhenNeitherTableCanTakeItThePageSaysSo) {
  std::filesystem::remove(writer);
  h.app.files.dir = tmp.path() / "a-file";
  write_bytes(h.app.files.dir, {});
  auto [row4, row23] = finish(3, 1, "ann", 0, true);
  EXPECT_EQ(row23.substr(0, 13), "NOT RECORDED:");
  EXPECT_EQ(last.fate, storage::ResultFate::not_recorded);
  EXPECT_FALSE(last.settled());  // kept for --resume
}

TEST_F(SharedScoresTest, ALongPathKeepsItsEndOnTheLine) {
  std::filesystem::remove(writer);
  h.app.files.dir /= std::string(40, 'd') + "/" + std::string(40, 'e');
  auto [row4, row23] = finish(3, 1, "ann");
  EXPECT_EQ(row23, "NOT IN THE SHARED TABLE - KEPT IN ...dd/" + std::string(40, 'e'));
}

}  // namespace
