// The numbers still hidden, listed without their places.
#include <algorithm>

#include "console/numbers.h"
#include "console/random.h"
#include "play.h"

namespace game {

namespace {
constexpr int kListStart = 19 * console::kCols + 1;  // row 19, column 1
}  // namespace

bool shows_hidden_list(const GameState& gs) {
  const int last = board_last(gs);
  // Small boards with a narrow range would give the board away.
  return last > 7 || (last > 3 && gs.number_spread > 4);
}

void show_hidden_list(App& app) {
  auto& con = app.con;
  const auto& gs = app.game.gs;
  const int last = board_last(gs);
  if (!shows_hidden_list(gs)) return;

  auto& random = app.random.state;
  random.recent_pos = 0;
  // Normal play leaves these zero; a loaded game may not have, and a stale entry could keep a
  // cell out of the list.
  std::fill_n(random.recent_numbers.begin() + 1, std::max(last - 1, 0), Byte{0});

  con.clear_area(19, 0, 20, 80);
  int pos = kListStart;
  // One pick per cell, every cell exactly once; the zeros of the window keep cell 0 for last.
  for (int k = 0; k <= last; ++k) {
    constexpr auto site = console::DrawSite::hidden_list;
    const Byte d = console::random_accepted(random, app.random_clock(site), site, [&](Byte v) {
      return v <= last && !console::is_recent(random, v, static_cast<Byte>(last));
    });
    console::remember_number(random, d, static_cast<Byte>(last));
    if (!gs.open(d)) continue;
    con.set_cursor(pos / console::kCols, pos % console::kCols);
    console::print_number(con, gs.cell_value[d], 2);
    con.fill_cells(',', con.facts.normal_attr, 1);
    pos += 3;
  }
}

}  // namespace game
