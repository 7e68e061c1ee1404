/*
 * Checks how a run gets its seed and label, and which directory's scores a report shows. Times are
 * passed in as arguments, so the expected dates do not depend on the clock. The report test writes
 * one table under a seed's directory and compares run::score_report with storage::score_report on
 * the same path.
 */
#include "run/seeding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"

namespace {

using run::RunSeed;

TEST(Seeding, TheDailySeedIsTheDateInUtc) {
  struct Row {
    std::time_t now;
    std::string date;
  };
  // The first and third times are 86400 seconds apart, one whole day, so the second row is the
  // last second that still gives the 25th.
  const Row rows[] = {
      {1798156800, "2026-12-25"},  // midnight, UTC
      {1798243199, "2026-12-25"},  // a second before the next
      {1798243200, "2026-12-26"},
      {951782400, "2000-02-29"},
  };
  for (const auto& row : rows) EXPECT_EQ(run::utc_date(row.now), row.date) << row.now;

  EXPECT_EQ(run::run_seed(std::nullopt, false, 1798156800), std::nullopt);
  EXPECT_EQ(run::run_seed(std::nullopt, true, 1798156800), (RunSeed{"2026-12-25", true}));
  EXPECT_EQ(run::run_seed("zebra", false, 1798156800), (RunSeed{"zebra", false}));
  EXPECT_EQ(run::seed_label(RunSeed{"zebra", false}), "SEED zebra");
  EXPECT_EQ(run::seed_label(RunSeed{"2026-12-25", true}), "DAILY 2026-12-25");
}

TEST(Seeding, ScoresListsTheSeedsTablesUnderItsLabel) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "seeds" / "zebra");
  testing_support::write_bytes(dir.path() / "seeds" / "zebra" / "score1.dat",
                               {3, 'z', 'e', 'd', '$', 0, 0, 0, 0, 0, 1, 2, 0, 0, 4, 0});
  auto seeded = run::score_report(dir.path(), RunSeed{"zebra", false});
  // The label is 10 characters and the two line feeds make 12, so the text from position 12 on is
  // the bare report.
  EXPECT_EQ(seeded.text.substr(0, 12), "SEED zebra\n\n");
  EXPECT_NE(seeded.text.find("zed"), std::string::npos);
  EXPECT_EQ(seeded.text.substr(12), storage::score_report(dir.path() / "seeds" / "zebra").text);

  auto plain = run::score_report(dir.path(), std::nullopt);
  EXPECT_EQ(plain.text, storage::score_report(dir.path()).text);
  EXPECT_EQ(plain.text.find("zed"), std::string::npos);
  // The same text with the daily flag set must not reach the table stored for the typed seed.
  EXPECT_EQ(run::score_report(dir.path(), RunSeed{"zebra", true}).text.find("zed"), std::string::npos);
}

}  // namespace
