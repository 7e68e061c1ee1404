#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game_state.h"

namespace {

using game::Byte;

// The record's layout as a table of (offset, size, initial bytes); the fresh record must be
// exactly these 1281 bytes, which is also the saved-game format.
struct Field {
  int offset;
  int size;
  std::vector<Byte> initial;  // shorter than size: the rest is filled with `fill`
  Byte fill = 0;
};

std::vector<Byte> fixture() {
  const std::vector<Field> table = {
      {0, 1, {0}},                                  // last_minutes
      {1, 1, {0}},                                  // viewed_difficulty
      {2, 10, {'d', 'u', 'v', '.', 's', 'a', 'v'}},  // save_name
      {12, 12, {'s', 'c', 'o', 'r', 'e', '0', '.', 'd', 'a', 't'}},
      {24, 1, {60}},   // clock_work
      {25, 2, {}},     // file_handle
      {27, 2, {}},     // score_size
      {29, 1, {0}},    // difficulty
      {30, 1, {0}},    // number_spread
      {31, 1, {0}},    // round
      {32, 1, {1}},    // level
      {33, 1, {0}},    // reveal_cost
      {34, 1, {0}},    // hint_cost
      {35, 1, {22}},   // reserve
      {36, 1, {1}},    // entries_made
      {37, 1, {0x4F}}, // found_attr
      {38, 1, {0}},    // found_count
      {39, 1, {0}},    // reveal_count
      {40, 7, {}},     // entry_text / score_name
      {47, 2, {}},     // cell_index
      {49, 1, {0}},    // selected_cell
      {50, 1, {0}},    // min_limit
      {51, 1, {0}},    // max_low_border
      {52, 1, {6}},    // board_top
      {53, 1, {5}},    // board_left
      {54, 1, {0}},    // draw_row
      {55, 1, {0}},    // draw_col
      {56, 1, {0}},    // work_value
      {57, 1, {0}},    // last_cell
      {58, 1, {0}},    // limit
      {59, 1, {1}},    // low_border
      {60, 1, {2}},    // vertical
      {61, 1, {2}},    // vertical_min
      {62, 1, {6}},    // vertical_max
      {63, 1, {2}},    // horizontal
      {64, 1, {2}},    // horizontal_min
      {65, 1, {6}},    // horizontal_max
      {66, 4, {}},     // start_time
      {70, 1, {60}},   // elapsed_minutes
      {71, 1, {60}},   // elapsed_seconds
      {72, 256, {}},   // cell_value
      {328, 256, {}},  // cell_entry
      {584, 256, {}, 0x70},  // cell_attr
      {840, 256, {}},  // cell_mark
      {1096, 16, {}},  // row_total
      {1112, 16, {}},  // col_total
      {1128, 16, {}},  // row_open
      {1144, 16, {}},  // col_open
      {1160, 121, {}}, // score_buffer
  };
  std::vector<Byte> bytes;
  for (const auto& f : table) {
    EXPECT_EQ(static_cast<int>(bytes.size()), f.offset) << "gap before offset " << f.offset;
    for (int i = 0; i < f.size; ++i)
      bytes.push_back(i < static_cast<int>(f.initial.size()) ? f.initial[static_cast<std::size_t>(i)] : f.fill);
  }
  return bytes;
}

TEST(GameState, FreshRecordIsTheFieldTableByteForByte) {
  game::GameState gs;
  auto expected = fixture();
  ASSERT_EQ(expected.size(), 1281u);
  std::vector<Byte> actual(gs.bytes().begin(), gs.bytes().end());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "offset " << i;
}

TEST(GameState, WordsAreStoredLowByteFirst) {
  game::GameState gs;
  gs.row_total[0] = 300;
  EXPECT_EQ(gs.bytes()[1096], 0x2C);
  EXPECT_EQ(gs.bytes()[1097], 0x01);
  EXPECT_EQ(static_cast<unsigned>(gs.row_total[0]), 300u);
}

TEST(GameState, TextFieldsSpanTheirNeighbours) {
  game::GameState gs;
  EXPECT_EQ(gs.score_name().data(), gs.bytes().data() + 40);
  EXPECT_EQ(gs.score_name().size(), 8u);  // six positions, "$", zero: the zero lands on offset 47
  EXPECT_EQ(gs.save_name_field().data(), gs.bytes().data() + 2);
}

}  // namespace
