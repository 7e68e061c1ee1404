// A seeded run's results go to the seed's own tables, and its viewer shows those.
#include "storage/seed_tables.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "pages/pages.h"
#include "storage/save_file.h"
#include "storage/score_report.h"
#include "support/file_test_support.h"

namespace {

using files_test::entry;
using game::Byte;
using sumgrid::Step;
using testing_support::read_bytes;
using testing_support::write_bytes;

TEST(SeedFolder, OnePlainNameWhateverTheSeed) {
  struct Row {
    std::string seed;
    bool daily;
    std::string folder;
  };
  const Row rows[] = {
      {"zebra", false, "seeds/zebra"},
      {"Zebra_2-x", false, "seeds/Zebra_2-x"},
      {"2026-12-25", true, "daily/2026-12-25"},
      {"2026-12-25", false, "seeds/2026-12-25"},  // a seed of that name is no day's
      {".", false, "seeds/%2E"},
      {"..", false, "seeds/%2E%2E"},
      {"../../etc", false, "seeds/%2E%2E%2F%2E%2E%2Fetc"},
      {"/abs", false, "seeds/%2Fabs"},
      {"a b%", false, "seeds/a%20b%25"},
      {"\xD0\xB6", false, "seeds/%D0%B6"},
  };
  const std::filesystem::path dir = "/data/sumgrid";
  for (const auto& row : rows) {
    EXPECT_EQ(storage::seed_folder_name(row.seed, row.daily), row.folder) << row.seed;
    // Two plain names below the data directory, nothing that climbs out of it.
    auto path = storage::seed_tables_dir(dir, row.seed, row.daily).lexically_normal();
    EXPECT_EQ(path.parent_path().parent_path(), dir) << row.seed;
    EXPECT_EQ(std::distance(path.begin(), path.end()), std::distance(dir.begin(), dir.end()) + 2) << row.seed;
  }
  // The longest seed still makes a name a file system takes.
  EXPECT_LE(storage::seed_folder_name(std::string(64, '.'), false).size() - 6, 255u);
}

struct SeedTablesTest : ::testing::Test {
  testing_support::Harness h;
  std::filesystem::path seed_dir() { return h.app.files.dir / "seeds" / "zebra"; }

  SeedTablesTest() {
    h.app.random.seed.emplace("zebra");
    h.con.record_startup_facts();
  }
  // The end of a game: a name typed and accepted, the table left with Esc.
  void finish(Byte found, const std::string& name) {
    h.app.game.gs.level = 1;
    h.app.game.gs.found_count = found;
    h.keys.type(name).enter().esc();
    testing_support::finish_game(h.app);
  }
};

TEST_F(SeedTablesTest, AGameOfTheSeedGoesToItsTablesOnly) {
  // Played from "BEGIN ": give up at once, answer "n", then the name.
  h.keys.esc().type("n").type("ann").enter().esc();
  EXPECT_EQ(h.drive(Step::new_game, [](Step s) { return s == Step::menu; }), Step::menu);
  EXPECT_TRUE(h.app.game.seeded_game);
  auto table = storage::parse_table(read_bytes(seed_dir() / "score0.dat"));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0], entry(1, 0, "ann"));
  EXPECT_FALSE(std::filesystem::exists(h.app.files.dir / "score0.dat"));
  EXPECT_EQ(h.app.files.dir, h.dir.path());  // the run's directory is its own again
}

TEST_F(SeedTablesTest, AGameLoadedIntoASeededRunIsAnOrdinaryOne) {
  h.app.game.seeded_game = true;
  pages::install_game(h.app, game::GameState{});
  finish(3, "bo");
  EXPECT_EQ(storage::parse_table(read_bytes(h.app.files.dir / "score0.dat")).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(seed_dir()));
}

TEST_F(SeedTablesTest, TheViewerOfASeededRunShowsTheSeedsTables) {
  std::filesystem::create_directories(seed_dir());
  write_bytes(seed_dir() / "score0.dat", storage::table_bytes({entry(2, 9, "zed")}));
  write_bytes(h.app.files.dir / "score0.dat", storage::table_bytes({entry(5, 50, "plain")}));
  h.keys.then([] { throw std::runtime_error("page drawn"); });
  EXPECT_THROW(pages::show_scores(h.app), std::runtime_error);
  EXPECT_EQ(h.text(4, 14, 5), "zed  ");
  EXPECT_EQ(h.app.files.dir, h.dir.path());  // also when the viewer is left by an exception

  h.app.random.seed.reset();
  h.keys.then([] { throw std::runtime_error("page drawn"); });
  EXPECT_THROW(pages::show_scores(h.app), std::runtime_error);
  EXPECT_EQ(h.text(4, 14, 5), "plain");
}

// A seed's table page names it on the last row as the play screen does; the other pages
// leave that row empty, as it always was.
TEST_F(SeedTablesTest, ATablePageOfASeedOrADayNamesItOnTheLastRow) {
  struct Row {
    const char* seed;  // none: an unseeded run
    bool daily;
    bool seeded_game;
    std::string row24;
  };
  const Row rows[] = {
      {"zebra", false, true, "SEED zebra"},
      {"2027-01-01", true, true, "DAILY 2027-01-01"},
      {"a$b", false, true, "SEED a$b"},          // every byte as it is
      {"zebra", false, false, ""},               // a loaded game's result: the ordinary table
      {nullptr, false, false, ""},
  };
  for (const auto& row : rows) {
    h.app.random.seed.reset();
    if (row.seed) h.app.random.seed.emplace(row.seed);
    h.app.random.daily = row.daily;
    h.app.game.seeded_game = row.seeded_game;
    h.app.game.gs.level = 1;
    std::string after_result, viewer, prompt_at;
    h.keys.type("ann").enter().then([&] {
      after_result = h.text(24, 0, 80);
      prompt_at = std::to_string(h.screen.row) + "," + std::to_string(h.screen.col);
    });
    h.keys.ext(console::key::right).then([&] { viewer = h.text(24, 0, 80); }).esc();
    testing_support::finish_game(h.app);
    const std::string expected = row.row24 + std::string(80 - row.row24.size(), ' ');
    EXPECT_EQ(after_result, expected) << row.row24;
    EXPECT_EQ(viewer, expected) << row.row24;  // the next class's page, with no table yet
    EXPECT_EQ(prompt_at, "23,0") << row.row24;  // the cursor stays under the prompt
    EXPECT_EQ(h.text(24, 0, 80), std::string(80, ' ')) << row.row24;  // cleared on the way out
  }
}

// The folders of a seed's tables are made as its tables are: the umask decides, not a fixed
// 0700. The data directory itself, when the game makes it, stays the player's own.
TEST_F(SeedTablesTest, TheFoldersOfASeedHaveTheModeOfItsTables) {
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    testing_support::TempDir top;
    h.app.files.dir = top.path() / "data";
    h.app.game.seeded_game = true;
    h.app.game.gs.level = 1;
    h.keys.type("ann").enter().esc();
    mode_t before = ::umask(mask);
    auto written = testing_support::finish_game(h.app);
    ::umask(before);
    EXPECT_EQ(written.fate, storage::ResultFate::seed_table) << std::oct << mask;
    EXPECT_EQ(files_test::mode_of(h.app.files.dir), 0700u) << std::oct << mask;
    EXPECT_EQ(files_test::mode_of(h.app.files.dir / "seeds"), 0777 & ~mask) << std::oct << mask;
    EXPECT_EQ(files_test::mode_of(seed_dir()), 0777 & ~mask) << std::oct << mask;
    EXPECT_EQ(files_test::mode_of(seed_dir() / "score0.dat"), 0666 & ~mask) << std::oct << mask;
  }
}

// Two players share a --dir: the first to finish a seeded or daily game makes the folders,
// and the second still records there and reads the table. Either the folder is open to all
// (umask 000) or it is the players' group's, setgid, with the umask 002.
TEST(SharedSeedFolders, TwoUsersBothRecordASeedsAndADaysResults) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play as two users";
  constexpr gid_t kPlayers = 4300;
  struct Row {
    const char* what;
    mode_t dir_mode;
    gid_t dir_group;  // 0: root's; otherwise both players belong to it
    mode_t mask;
  };
  const Row rows[] = {
      {"open to all", 0777, 0, 000},
      {"the players' setgid folder", 02770, kPlayers, 002},
  };
  for (const auto& row : rows) {
    for (bool daily : {false, true}) {
      testing_support::TempDir dir;
      ASSERT_EQ(::chown(dir.path().c_str(), 0, row.dir_group), 0);
      ASSERT_EQ(::chmod(dir.path().c_str(), row.dir_mode), 0);
      const std::string seed = daily ? "2027-01-01" : "zebra";
      const auto tables = storage::seed_tables_dir(dir.path(), seed, daily);
      auto play = [&](uid_t uid, const char* name) {
        pid_t child = ::fork();
        if (child == 0) {
          gid_t groups[] = {static_cast<gid_t>(uid), row.dir_group ? row.dir_group : static_cast<gid_t>(uid)};
          if (::setgroups(2, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(100);
          ::umask(row.mask);
          testing_support::Harness h;
          h.app.files.dir = dir.path();
          h.app.random.seed.emplace(seed);
          h.app.random.daily = daily;
          h.app.game.seeded_game = true;
          h.app.game.gs.level = 2;
          h.keys.type(name).enter().esc();
          if (testing_support::finish_game(h.app).fate != storage::ResultFate::seed_table) ::_exit(1);
          // What --scores --seed shows: the table read, not refused.
          ::_exit(storage::score_report(tables).read_failed ? 2 : 0);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      };
      EXPECT_EQ(play(4242, "ann"), 0) << row.what << " " << seed;
      EXPECT_EQ(play(4243, "bob"), 0) << row.what << " " << seed;
      auto table = storage::parse_table(read_bytes(tables / "score0.dat"));
      ASSERT_EQ(table.size(), 2u) << row.what << " " << seed;
      if (row.dir_group != 0) {
        struct stat st {};
        ASSERT_EQ(::stat(tables.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, row.dir_group) << seed;  // the folder's group passed on
        EXPECT_NE(st.st_mode & S_ISGID, 0u) << seed;
      }
    }
  }
}

}  // namespace
