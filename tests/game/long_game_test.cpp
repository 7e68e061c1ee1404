#include <cstdint>
#include <functional>
#include <set>

#include "game_fixture.h"

namespace game_testing {
namespace {

// Where the player's move was decided, as the address of this frame: equal at every board
// when the driver loop keeps the stack flat.
[[gnu::noinline]] std::uintptr_t stack_here() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

struct LongGameTest : GameTest {
  std::set<std::uintptr_t> board_starts;  // stack addresses seen at the first key of a board
  int boards = 0;
  int questions = 0;
};

TEST_F(LongGameTest, APlayerWhoAlwaysGuessesRightGrowsTheBoardToItsCap) {
  const int kBoards = 100;  // 36 to reach 8 x 8, then the rest at the cap
  std::function<void()> player = [&] {
    if (h.text(22, 20, 10) == "NEXT LEVEL") {
      ++questions;
      h.keys.key(gs.vertical < 8 && (gs.vertical <= gs.horizontal || gs.horizontal >= 8) ? 'v' : 'h');
    } else if (gs.selected_cell == game::kNoCell) {
      if (++boards > kBoards) return;  // the script runs out: the game stops here
      board_starts.insert(stack_here());
      h.keys.ext(key::right);
    } else if (gs.matched(gs.selected_cell)) {
      h.keys.ext(key::right);
    } else {
      Byte v = gs.cell_value[gs.selected_cell];
      h.keys.key(static_cast<Byte>('0' + v / 10)).key(static_cast<Byte>('0' + v % 10)).enter();
    }
    h.keys.then(player);
  };
  h.keys.then(player);
  EXPECT_EQ(run_until(Step::new_game, {Step::game_over, Step::ask_continue}), Step::play);

  EXPECT_EQ(boards, kBoards + 1);
  EXPECT_EQ(questions, 12);  // six rows and six columns; none once both are full
  EXPECT_EQ(gs.vertical, 8);
  EXPECT_EQ(gs.horizontal, 8);
  EXPECT_EQ(gs.last_cell, 63);
  EXPECT_EQ(gs.level, 9);
  EXPECT_EQ(gs.found_count, 255);
  EXPECT_EQ(gs.reserve, 251);  // held at 255 by the last hit's bonus, then the guess paid
  EXPECT_EQ(gs.round, kBoards % 3);
  EXPECT_EQ(board_starts.size(), 1u);
}

TEST_F(LongGameTest, ThousandsOfFreshBoardsAfterEscKeepAFlatStack) {
  const int kBoards = 3000;
  std::function<void()> player = [&] {
    if (++boards > kBoards) return;
    board_starts.insert(stack_here());
    gs.reserve = 255;
    h.keys.esc().key('y').then(player);
  };
  h.keys.then(player);
  EXPECT_EQ(run_until(Step::new_game, {Step::game_over, Step::write_points}), Step::play);
  EXPECT_EQ(boards, kBoards + 1);
  EXPECT_EQ(gs.reserve, 235);
  EXPECT_EQ(gs.round, 0);
  EXPECT_EQ(board_starts.size(), 1u);
}

// Values a saved file could bring. Nothing may reach past an array, and nothing may hang.
TEST(LoadedRecordTest, NoByteValueOfTheBoardFieldsReachesPastAnArray) {
  struct Row {
    int vertical, horizontal, last_cell, selected_cell, reveal_count;
  };
  const Row table[] = {
      {0, 0, 255, 254, 0},   {255, 255, 255, 255, 7}, {9, 200, 3, 100, 250},
      {1, 2, 1, 1, 0},       {8, 8, 200, 63, 62},     {2, 2, 3, 3, 200},
      {16, 16, 255, 255, 0}, {8, 8, 63, 64, 255},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.vertical) + "x" + std::to_string(row.horizontal) + " last " +
                 std::to_string(row.last_cell) + " selected " + std::to_string(row.selected_cell));
    testing_support::Harness h;
    auto& app = h.app;
    auto& gs = app.game.gs;
    gs.vertical = static_cast<Byte>(row.vertical);
    gs.horizontal = static_cast<Byte>(row.horizontal);
    gs.last_cell = static_cast<Byte>(row.last_cell);
    gs.selected_cell = static_cast<Byte>(row.selected_cell);
    gs.reveal_count = static_cast<Byte>(row.reveal_count);
    gs.limit = 99;
    gs.low_border = 1;
    gs.reserve = 255;
    gs.number_spread = 99;
    for (std::size_t i = 0; i < 256; ++i) {
      gs.cell_value[i] = static_cast<Byte>(i % 97 + 1);
      gs.cell_mark[i] = i % 3 == 0 ? '*' : 0;
    }
    gs.score_buffer.fill(0xA5);
    app.menu.attrs.fill(0x5A);
    h.app.random.state.recent_numbers[0] = 1;  // would stall a one-candidate reveal
    h.app.random.state.recent_pos = 1;
    const auto buffer = gs.score_buffer;
    const auto menu = app.menu.attrs;

    game::refresh_totals(app);
    game::draw_board(app);
    game::draw_solution(app);
    game::check_board(app);
    game::cursor_right(app);
    game::cursor_left(app);
    game::cursor_right(app);
    game::reveal_cell(app);
    game::show_hidden_list(app);
    h.keys.type("5").enter();
    game::enter_number(app);
    game::draw_status_panel(app);
    gs.round = 2;
    h.keys.type("vh");
    game::end_round(app);
    game::setup_level(app);
    game::refresh_totals(app);
    for (int i = 0; i < 3; ++i) game::reveal_cell(app);
    game::show_hidden_list(app);

    EXPECT_EQ(gs.score_buffer, buffer);
    EXPECT_EQ(app.menu.attrs, menu);
    EXPECT_LE(gs.last_cell, 63);
    EXPECT_GE(gs.limit - gs.low_border, gs.last_cell + 1);
  }
}

}  // namespace
}  // namespace game_testing
