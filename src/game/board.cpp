// The board on screen, and the line totals the player deduces it from.
#include <string>

#include "app/bottom_row.h"
#include "console/numbers.h"
#include "console/seed.h"
#include "game.h"
#include "play.h"

namespace game {

namespace {

struct LineSums {
  std::uint16_t total = 0;
  std::uint16_t open = 0;
};

// The sums over `count` cells starting at `first`, `stride` apart.
LineSums sum_line(const GameState& gs, int first, int stride, int count) {
  LineSums sums;
  for (int k = 0, i = first; k < count; ++k, i += stride) {
    std::uint16_t value = gs.cell_value[static_cast<std::size_t>(i)];
    sums.total = static_cast<std::uint16_t>(sums.total + value);
    if (gs.open(i)) sums.open = static_cast<std::uint16_t>(sums.open + value);
  }
  return sums;
}

template <std::size_t N>
void draw_cells(App& app, const std::array<Byte, N>& numbers) {
  auto& con = app.con;
  const auto& gs = app.game.gs;
  const int rows = board_rows(gs);
  const int cols = board_cols(gs);
  con.set_cursor(gs.board_top, gs.board_left);
  for (int r = 0, i = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c, ++i) {
      auto cell = static_cast<std::size_t>(i);
      Byte attr = gs.cell_attr[cell];
      // The comfort mode shows the cursor on found and revealed cells too, whose colour the
      // record keeps as it always does.
      if (app.comfort && i == gs.selected_cell && gs.matched(i)) attr = static_cast<Byte>(0xA0 - attr);
      console::print_number_attr(con, numbers[cell], 2, attr);
      auto [row, col] = con.get_cursor();
      con.set_cursor(row, col + 2);
    }
    con.set_cursor(gs.board_top + r + 1, gs.board_left);
  }
}

}  // namespace

Step refresh_totals(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  const int rows = board_rows(gs);
  const int cols = board_cols(gs);

  for (int r = 0; r < rows; ++r) {
    LineSums sums = sum_line(gs, r * cols, 1, cols);
    gs.row_total[static_cast<std::size_t>(r)] = sums.total;
    gs.row_open[static_cast<std::size_t>(r)] = sums.open;
  }
  for (int r = 0; r < rows; ++r) {
    con.set_cursor(gs.board_top + r, 6 * cols);
    console::print_number_attr(con, gs.row_total[static_cast<std::size_t>(r)], 3, kTotalsAttr);
    con.set_cursor(gs.board_top + r, 0);
    console::print_number(con, gs.row_open[static_cast<std::size_t>(r)], 3);
  }

  for (int c = 0; c < cols; ++c) {
    LineSums sums = sum_line(gs, c, cols, rows);
    gs.col_total[static_cast<std::size_t>(c)] = sums.total;
    gs.col_open[static_cast<std::size_t>(c)] = sums.open;
  }
  for (int c = 0; c < cols; ++c) {
    con.set_cursor(gs.board_top + rows + 2, gs.board_left + 4 * c);
    console::print_number_attr(con, gs.col_total[static_cast<std::size_t>(c)], 3, kTotalsAttr);
    con.set_cursor(3, gs.board_left + 4 * c);
    console::print_number(con, gs.col_open[static_cast<std::size_t>(c)], 3);
  }
  return Step::play;
}

std::optional<int> cell_at(const GameState& gs, int row, int col) {
  // Cells stand where draw_cells puts them: two digits, then two blank columns.
  const int r = row - gs.board_top;
  const int offset = col - gs.board_left;
  if (r < 0 || r >= board_rows(gs) || offset < 0 || offset % 4 > 1) return std::nullopt;
  const int c = offset / 4;
  if (c >= board_cols(gs)) return std::nullopt;
  const int cell = r * board_cols(gs) + c;
  if (cell > board_last(gs)) return std::nullopt;
  return cell;
}

void draw_board(App& app) {
  draw_cells(app, app.game.gs.cell_entry);
  // Wiped for a game loaded into a seeded run: that one is dealt from the clock.
  sumgrid::show_seed_label(app, app.game.seeded_game);
}

void draw_solution(App& app) { draw_cells(app, app.game.gs.cell_value); }

}  // namespace game
