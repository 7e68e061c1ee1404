/*
 * Fills a temporary directory with score files and checks the text and failure flag that
 * storage::score_report returns for it. One test mixes a table of odd names, a missing file, an
 * empty file and a longer table; the other puts something unreadable in a table's place. Both name
 * files through the fixture, whose number, 0 to 3, also gives the order of the report's sections.
 */
#include "storage/score_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "support/file_test_support.h"
#include "storage/score_table.h"

namespace {

using storage::ScoreEntry;
using testing_support::write_bytes;

// Takes the name field raw, so a caller can leave out the "$" or put bytes after it; at most seven
// are copied.
ScoreEntry entry(game::Byte level, game::Byte found, const std::string& name_field, game::Byte hours,
                 game::Byte minutes, game::Byte seconds) {
  ScoreEntry e;
  e.level = level;
  e.found = found;
  std::memcpy(e.player_name.data(), name_field.data(), std::min<std::size_t>(name_field.size(), 7));
  e.hours = hours;
  e.minutes = minutes;
  e.seconds = seconds;
  e.reserved8 = 0xEE;  // what the table area held: never shown
  return e;
}

struct ScoreReportTest : ::testing::Test {
  testing_support::TempDir dir;
  std::filesystem::path table(int d) { return dir.path() / ("score" + std::to_string(d) + ".dat"); }
};

TEST_F(ScoreReportTest, EveryTableEveryEntryNamesInUtf8) {
  auto normal = storage::table_bytes({
      entry(7, 12, "Ann$", 1, 5, 7),
      entry(5, 250, "\x80\x81\x82\x83\x84\x85$", 0, 59, 0),  // "АБВГДЕ", six letters
      entry(3, 0, "abcdefg", 12, 0, 9),                    // no "$": all seven bytes
      entry(1, 1, "$junk", 0, 0, 1),                         // an empty name
  });
  normal.resize(normal.size() + 9, 'x');  // a partial entry at the end
  write_bytes(table(0), normal);
  // An existing file of no bytes: unlike for the absent score1.dat, the report names no file here.
  write_bytes(table(2), {});
  storage::ScoreTable many;
  for (int i = 0; i < 18; ++i) many.push_back(entry(2, static_cast<game::Byte>(40 - i), "p$", 0, 1, 2));
  write_bytes(table(3), storage::table_bytes(many));

  auto r = storage::score_report(dir.path());
  EXPECT_FALSE(r.read_failed);
  std::string expected =
      "NORMAL\n"
      "Place  Name     Found       Time  Level\n"
      "    1  Ann         12    1:05:07      7\n"
      "    2  АБВГДЕ     250    0:59:00      5\n"
      "    3  abcdefg      0   12:00:09      3\n"
      "    4               1    0:00:01      1\n"
      "\n"
      "HARD\n"
      "  no results yet (no score1.dat)\n"
      "\n"
      "VERY HARD\n"
      "  no results yet\n"
      "\n"
      "SUPER HARD\n"
      "Place  Name     Found       Time  Level\n";
  // Must stop on a mismatch: the substr below throws if the text is shorter than expected.
  ASSERT_EQ(r.text.substr(0, expected.size()), expected);
  std::string rest = r.text.substr(expected.size());
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 18);  // not only the 17 the viewer shows
  // Place 18 is i = 17, so its found count is 40 - 17 = 23.
  EXPECT_NE(rest.find("\n   18  p           23    0:01:02      2\n"), std::string::npos) << rest;
}

TEST_F(ScoreReportTest, ATableThatCannotBeReadIsSaidSoAndCounted) {
  // Reading a directory as a file fails even for root, whom permission bits would not stop.
  std::filesystem::create_directory(table(1));
  auto r = storage::score_report(dir.path());
  EXPECT_TRUE(r.read_failed);
  EXPECT_NE(r.text.find("HARD\n  cannot read score1.dat"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("NORMAL\n  no results yet (no score0.dat)\n"), std::string::npos);
}

}  // namespace
