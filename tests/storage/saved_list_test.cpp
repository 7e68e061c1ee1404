// The comfort mode's list of saved games as a recording keeps it: read back, it is the list
// the run showed, or the replay shows another page than the run did.
#include "storage/saved_list.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

TEST(SavedList, ItsTextReadsBackAsTheSameGames) {
  const std::vector<storage::SavedGame> games = {
      {"ab", 3, 4, 5, 1798000000},
      {"\x80", 9, 6, 6, 0},
      {"old", 1, 2, 2, -315619200},  // touched to 1960: a file's time may lie before 1970
      {"far", 1, 2, 2, 253402300800},  // the year 10000, past 11 digits
  };
  const auto back = storage::parse_listing(storage::listing_text(games));
  ASSERT_EQ(back.size(), games.size());
  for (std::size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(games[i].name);
    EXPECT_EQ(back[i].name, games[i].name);
    EXPECT_EQ(back[i].level, games[i].level);
    EXPECT_EQ(back[i].rows, games[i].rows);
    EXPECT_EQ(back[i].cols, games[i].cols);
    EXPECT_EQ(back[i].saved, games[i].saved);
  }
}

}  // namespace
