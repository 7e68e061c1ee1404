// A seeded run's results go to the seed's own tables, and its viewer shows those.
#include "files/seed_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "files/files.h"
#include "files/save_file.h"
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
    EXPECT_EQ(files::seed_folder_name(row.seed, row.daily), row.folder) << row.seed;
    // Two plain names below the data directory, nothing that climbs out of it.
    auto path = files::seed_tables_dir(dir, row.seed, row.daily).lexically_normal();
    EXPECT_EQ(path.parent_path().parent_path(), dir) << row.seed;
    EXPECT_EQ(std::distance(path.begin(), path.end()), std::distance(dir.begin(), dir.end()) + 2) << row.seed;
  }
  // The longest seed still makes a name a file system takes.
  EXPECT_LE(files::seed_folder_name(std::string(64, '.'), false).size() - 6, 255u);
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
    files::write_points(h.app);
  }
};

TEST_F(SeedTablesTest, AGameOfTheSeedGoesToItsTablesOnly) {
  // Played from "BEGIN ": give up at once, answer "n", then the name.
  h.keys.esc().type("n").type("ann").enter().esc();
  EXPECT_EQ(h.drive(Step::new_game, [](Step s) { return s == Step::menu; }), Step::menu);
  EXPECT_TRUE(h.app.game.seeded_game);
  auto table = files::parse_table(read_bytes(seed_dir() / "score0.dat"));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0], entry(1, 0, "ann"));
  EXPECT_FALSE(std::filesystem::exists(h.app.files.dir / "score0.dat"));
  EXPECT_EQ(h.app.files.dir, h.dir.path());  // the run's directory is its own again
}

TEST_F(SeedTablesTest, AGameLoadedIntoASeededRunIsAnOrdinaryOne) {
  h.app.game.seeded_game = true;
  files::install_game(h.app, game::GameState{});
  finish(3, "bo");
  EXPECT_EQ(files::parse_table(read_bytes(h.app.files.dir / "score0.dat")).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(seed_dir()));
}

TEST_F(SeedTablesTest, TheViewerOfASeededRunShowsTheSeedsTables) {
  std::filesystem::create_directories(seed_dir());
  write_bytes(seed_dir() / "score0.dat", files::table_bytes({entry(2, 9, "zed")}));
  write_bytes(h.app.files.dir / "score0.dat", files::table_bytes({entry(5, 50, "plain")}));
  h.keys.then([] { throw std::runtime_error("page drawn"); });
  EXPECT_THROW(files::show_scores(h.app), std::runtime_error);
  EXPECT_EQ(h.text(4, 14, 5), "zed  ");
  EXPECT_EQ(h.app.files.dir, h.dir.path());  // also when the viewer is left by an exception

  h.app.random.seed.reset();
  h.keys.then([] { throw std::runtime_error("page drawn"); });
  EXPECT_THROW(files::show_scores(h.app), std::runtime_error);
  EXPECT_EQ(h.text(4, 14, 5), "plain");
}

}  // namespace
