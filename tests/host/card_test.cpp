// The share card of a game: how each cell of each board was found, from a fixed recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/card.h"
#include "support/harness.h"

namespace {

const std::filesystem::path kRecordings = std::filesystem::path(__FILE__).parent_path().parent_path() / "recordings";

TEST(Card, EachCellOfEachBoardAsItWasFound) {
  struct Row {
    const char* recording;
    bool ascii;
    const char* card;
  };
  const Row rows[] = {
      // Four right at once; on the second board the first cell right after a wrong guess, and the
      // purse empty before the rest.
      {"seeded.rec", false,
       "sumgrid SEED zebra: level 1, found 5, 0:00:07, purse 12\n"
       "\U0001F7E9\U0001F7E9\n\U0001F7E9\U0001F7E9\n"
       "\n"
       "\U0001F7E8\u2B1B\n\u2B1B\u2B1B\n"},
      {"seeded.rec", true, "sumgrid SEED zebra: level 1, found 5, 0:00:07, purse 12\n##\n##\n\n+.\n..\n"},
      // Three boards of 2 x 2, then one grown by a row, four of its cells revealed.
      {"grow_game_over.rec", true,
       "sumgrid SEED corpus: level 2, found 12, 0:00:16, purse 22\n##\n##\n\n##\n##\n\n##\n##\n\n.*\n.*\n**\n"},
      // A kept game played on: its board from where it was kept, the cells found before that as
      // right at once (how is not known), then the next board.
      {"resumed_seed.rec", true, "sumgrid SEED zebra: level 1, found 5, 0:00:06, purse 43\n##\n##\n\n+.\n..\n"},
  };
  for (const Row& r : rows) {
    const auto got = host::cards_of_recording(kRecordings / r.recording, r.ascii);
    EXPECT_EQ(got.status, 0) << r.recording << ": " << got.text;
    EXPECT_EQ(got.text, r.card) << r.recording;
  }
}

TEST(Card, NoCardOfWhatIsNoRecording) {
  testing_support::TempDir dir;
  const auto junk = dir.path() / "junk.rec";
  testing_support::write_bytes(junk, {'n', 'o', '\n'});
  EXPECT_EQ(host::cards_of_recording(junk, false).status, 2);
}

}  // namespace
