// The cell cursor, and F1, which reveals a random cell for a price.
#include <algorithm>

#include "console/random.h"
#include "game.h"
#include "play.h"

namespace game {

void toggle_highlight(sumgrid::GameInPlay& game, int cell) {
  // The same step puts the highlight on and takes it off again.
  Byte& attr = game.gs.cell_attr[static_cast<std::size_t>(cell & 0xFF)];
  attr = static_cast<Byte>(0xA0 - attr);
}

Step cursor_right(App& app) {
  auto& gs = app.game.gs;
  if (gs.selected_cell == kNoCell) {
    gs.selected_cell = 0;
    toggle_highlight(app.game, 0);
  } else if (gs.selected_cell < board_last(gs)) {
    ++gs.selected_cell;
    toggle_highlight(app.game, gs.selected_cell);
    toggle_highlight(app.game, gs.selected_cell - 1);
  }
  return check_board(app);
}

Step cursor_left(App& app) {
  auto& gs = app.game.gs;
  if (gs.selected_cell == kNoCell) return Step::play;
  if (gs.selected_cell != 0) {
    --gs.selected_cell;
    toggle_highlight(app.game, gs.selected_cell);
    toggle_highlight(app.game, gs.selected_cell + 1);
  }
  return check_board(app);
}

int presses_to(const GameState& gs, int cell) {
  // With no cell selected the first Right selects cell 0.
  if (gs.selected_cell == kNoCell) return cell + 1;
  return cell - gs.selected_cell;
}

bool can_reveal(const GameState& gs) {
  const int last = board_last(gs);
  if (gs.reveal_count == last) return false;
  // Only a loaded game can get here with nothing left to reveal; the pick would never end.
  bool any_unmarked = false;
  for (int i = 1; i <= last; ++i) any_unmarked = any_unmarked || !gs.revealed(i);
  return any_unmarked;
}

Step reveal_cell(App& app) {
  auto& gs = app.game.gs;
  auto& random = app.random.state;
  const int last = board_last(gs);
  const auto window = static_cast<Byte>(last);
  if (!can_reveal(gs)) return Step::play;

  // Normal play leaves entries 1 and up zero here; a loaded game may not have.
  std::fill_n(random.recent_numbers.begin() + 1, std::max(last - 1, 0), Byte{0});
  Byte d;
  for (;;) {
    random.recent_pos = 0;
    // Candidates run from 1: cell 0 is never revealed.
    bool any_free = false;
    for (int v = 1; v <= last; ++v)
      any_free = any_free || !console::is_recent(random, static_cast<Byte>(v), window);
    if (!any_free) random.recent_numbers[0] = 0;  // a stale entry from a loaded game
    constexpr auto site = console::DrawSite::reveal;
    d = console::random_accepted(random, app.random_clock(site), site, [&](Byte v) {
      return v >= 1 && v <= last && !console::is_recent(random, v, window);
    });
    console::remember_number(random, d, window);
    if (!gs.revealed(d)) break;
  }

  if (gs.reserve < gs.reveal_cost) return Step::game_over;
  gs.reserve = static_cast<Byte>(gs.reserve - gs.reveal_cost);
  ++gs.reveal_count;
  gs.cell_entry[d] = gs.cell_value[d];
  gs.cell_mark[d] = kRevealMark;
  gs.cell_attr[d] = gs.found_attr;
  draw_board(app);
  show_hidden_list(app);
  return Step::play;
}

}  // namespace game
