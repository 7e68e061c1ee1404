#include "record/game_state.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

using game::Byte;
using game::GameState;

// A fresh record byte for byte, which is also what a save of it writes: the field order and
// sizes are fixed by the header's checks, the values by its defaults.
std::vector<Byte> fresh_record_image() {
  const Byte head[] = {
      0, 0,                                                    // last_minutes, viewed_difficulty
      'd', 'u', 'v', '.', 's', 'a', 'v', 0, 0, 0,              // save_name
      's', 'c', 'o', 'r', 'e', '0', '.', 'd', 'a', 't', 0, 0,  // score_file_name
      60, 0, 0, 0, 0,                                          // clock_work, file_handle, score_size
      0, 0, 0, 1, 0, 0,                                        // difficulty .. hint_cost
      22, 1, 0x4F, 0, 0,                                       // reserve .. reveal_count
      0, 0, 0, 0, 0, 0, 0, 0, 0,                               // entry_text, cell_index
      0, 0, 0, 6, 5, 0, 0, 0, 0,                               // selected_cell .. last_cell
      0, 1, 2, 2, 6, 2, 2, 6,                                  // limit .. horizontal_max
      0, 0, 0, 0, 60, 60,                                      // start_time, elapsed_*
  };
  std::vector<Byte> image(std::begin(head), std::end(head));
  image.resize(image.size() + 2 * 256, 0);  // cell_value, cell_entry
  image.resize(image.size() + 256, 0x70);   // cell_attr
  image.resize(1281, 0);                    // cell_mark, the four total arrays, score_buffer
  return image;
}

TEST(GameState, AFreshRecordIsTheKnownImage) {
  const GameState gs;
  const auto expected = fresh_record_image();
  ASSERT_EQ(expected.size(), 1281u);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(gs.bytes()[i], expected[i]) << "offset " << i;
}

TEST(GameState, WordsAreStoredLowByteFirst) {
  GameState gs;
  gs.row_total[1] = 300;
  const auto at = offsetof(GameState, row_total) + 2;
  EXPECT_EQ(gs.bytes()[at], 0x2C);
  EXPECT_EQ(gs.bytes()[at + 1], 0x01);
  EXPECT_EQ(static_cast<unsigned>(gs.row_total[1]), 300u);
  gs.bytes()[at + 1] = 0x02;
  EXPECT_EQ(static_cast<unsigned>(gs.row_total[1]), 556u);
}

TEST(GameState, TheEditFieldsRunIntoTheirNeighbours) {
  GameState gs;
  // The name of "WRITE POINTS": six positions, "$" and a zero that lands on cell_index.
  auto score_name = gs.score_name();
  EXPECT_EQ(score_name.data(), gs.entry_text.data());
  ASSERT_EQ(score_name.size(), gs.entry_text.size() + 1);
  score_name[7] = 0x5A;
  EXPECT_EQ(static_cast<unsigned>(gs.cell_index), 0x5Au);
  // The save name: three positions, ".sav" and a zero, within save_name.
  EXPECT_EQ(gs.save_name_field().data(), gs.save_name.data());
  EXPECT_EQ(gs.save_name_field().size(), gs.save_name.size());
}

}  // namespace
