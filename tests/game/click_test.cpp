#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace game_testing {
namespace {

using Script = std::function<void(console::ScriptedKeys&)>;

// A 2 x 3 board: cells at rows 6 and 7, columns 5-6, 9-10 and 13-14; row totals at column 18.
struct ClickTest : GameTest {
  struct Outcome {
    std::vector<Byte> record;
    decltype(console::Screen::cells) screen;
    std::size_t loop_heads;
  };

  // Plays `script` from the loop head on a fresh board until the script runs out.
  Outcome play(const std::function<void(ClickTest&)>& prepare, const Script& script) {
    gs = game::GameState{};
    make_board(2, 3, {11, 12, 13, 14, 15, 16});
    prepare(*this);
    const unsigned reads = h.clock.reads;
    const std::size_t waits = h.keys.waits.size();
    script(h.keys);
    run_until(Step::play, {});
    // The clock is read at each loop head and at the end of each wait but the last, which
    // the end of the script cut short.
    const std::size_t waits_ended = h.keys.waits.size() - waits - 1;
    return {std::vector<Byte>(gs.bytes().begin(), gs.bytes().end()), h.screen.cells,
            h.clock.reads - reads - waits_ended};
  }
};

Script presses(Byte scan, int n, const std::string& then_typed = "") {
  return [=](console::ScriptedKeys& k) {
    for (int i = 0; i < n; ++i) k.ext(scan);
    if (!then_typed.empty()) k.enter().type(then_typed).enter();
  };
}

// What a mouse event that does nothing amounts to: a wait that brought no key.
Script no_key() {
  return [](console::ScriptedKeys& k) { k.idle(); };
}

Script click(int row, int col, const std::string& then_typed = "") {
  return [=](console::ScriptedKeys& k) {
    k.click(row, col);
    if (!then_typed.empty()) k.enter().type(then_typed).enter();
  };
}

TEST_F(ClickTest, AClickOnACellDoesWhatTheArrowPressesToItWouldDo) {
  auto none = [](ClickTest&) {};
  auto on = [](int cell) { return [cell](ClickTest& t) { t.select(cell); }; };
  struct Row {
    const char* what;
    std::function<void(ClickTest&)> prepare;
    Script clicked;
    Script typed;
  };
  const Row table[] = {
      {"first digit, no cell selected yet", none, click(6, 13), presses(key::right, 3)},
      {"second digit, next board row", on(0), click(7, 10), presses(key::right, 4)},
      {"back along the cell index", on(5), click(6, 6), presses(key::left, 5)},
      {"a guess typed after the click", none, click(6, 9, "12"), presses(key::right, 2, "12")},
      {"the selected cell", on(2), click(6, 14), no_key()},
      {"the blank columns after a cell", none, click(6, 7), no_key()},
      {"a row total", on(1), click(6, 18), no_key()},
      {"the open totals above the board", none, click(3, 5), no_key()},
      {"the row under the board", none, click(8, 5), no_key()},
      {"the wheel over a cell", none,
       [](console::ScriptedKeys& k) { k.mouse({console::Mouse::Kind::wheel_down, 6, 5}); },
       no_key()},
      {"a cell past the cursor's reach", [](ClickTest& t) { t.gs.last_cell = 3; }, click(7, 9),
       no_key()},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const Outcome want = play(row.prepare, row.typed);
    const Outcome got = play(row.prepare, row.clicked);
    EXPECT_EQ(got.record, want.record);
    EXPECT_TRUE(got.screen == want.screen);
    EXPECT_EQ(got.loop_heads, want.loop_heads);
  }
}

TEST_F(ClickTest, APressThatEndsTheBoardDropsTheRestOfTheClick) {
  make_board(2, 3, {11, 12, 13, 14, 15, 16});
  for (int i = 1; i < 6; ++i) {  // revealed: the board ends at the next cursor press
    gs.cell_entry[static_cast<std::size_t>(i)] = gs.cell_value[static_cast<std::size_t>(i)];
    gs.cell_mark[static_cast<std::size_t>(i)] = '*';
  }
  gs.cell_entry[0] = 11;
  h.keys.click(7, 13);  // cell 5: six Right presses, the first of which ends the board
  EXPECT_EQ(run_until(Step::play, {Step::end_round}), Step::end_round);
  h.keys.key('x');
  run_until(Step::end_round, {});
  EXPECT_EQ(gs.round, 1);
  EXPECT_EQ(gs.selected_cell, game::kNoCell);  // the next board starts with no cell selected
  EXPECT_TRUE(h.keys.empty());
}

}  // namespace
}  // namespace game_testing
