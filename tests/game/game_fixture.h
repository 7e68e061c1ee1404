#pragma once
// A game in-process with helpers to set up boards and read the play screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/keys.h"
#include "game/game.h"
#include "game/play.h"
#include "support/harness.h"

namespace game_testing {

using console::Attr;
using console::Byte;
using sumgrid::Step;
namespace key = console::key;

inline constexpr Attr kNormal = 0x07;
inline constexpr Attr kFound = 0x4F;
inline constexpr Attr kHighlight = 0x99;  // an open cell of attribute 0x07 under the cursor

struct GameTest : ::testing::Test {
  testing_support::Harness h;
  sumgrid::App& app = h.app;
  game::GameState& gs = h.app.game.gs;

  // A fresh board of rows x cols holding `values`, on a cleared screen, totals shown: the
  // state the play loop starts from. LIMIT 99 and LOW BORDER 1 unless set before.
  void make_board(int rows, int cols, const std::vector<int>& values) {
    gs.vertical = static_cast<Byte>(rows);
    gs.horizontal = static_cast<Byte>(cols);
    if (gs.limit < 99) gs.limit = 99;
    h.con.clear_screen();
    game::setup_level(app);
    for (std::size_t i = 0; i < values.size(); ++i) gs.cell_value[i] = static_cast<Byte>(values[i]);
    game::refresh_totals(app);
  }

  std::string cell_text(int r, int c) const { return h.text(6 + r, 5 + 4 * c, 2); }
  Attr cell_attr(int r, int c) const { return h.attr(6 + r, 5 + 4 * c); }
  // Both digits of a cell carry the same attribute.
  Attr cell_attr_checked(int r, int c) const {
    EXPECT_EQ(h.attr(6 + r, 5 + 4 * c), h.attr(6 + r, 6 + 4 * c));
    return cell_attr(r, c);
  }

  // Selects cell `i` from a board with no cell selected.
  void select(int i) {
    game::cursor_right(app);
    for (int k = 0; k < i; ++k) game::cursor_right(app);
    ASSERT_EQ(gs.selected_cell, i);
  }

  // Runs the driver from `from` until it reaches one of `stops` or the key script runs out,
  // and returns the step it stopped at.
  Step run_until(Step from, std::initializer_list<Step> stops) {
    return h.drive(from, [&](Step s) { return std::find(stops.begin(), stops.end(), s) != stops.end(); });
  }

  // One guess through the number field.
  Step guess(const std::string& digits) {
    h.keys.type(digits).enter();
    return game::enter_number(app);
  }
};

}  // namespace game_testing
