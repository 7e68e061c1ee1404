// A new game and the preparation of every board.
#include <array>

#include "app/bottom_row.h"
#include "console/numbers.h"
#include "console/random.h"
#include "record/borders.h"
#include "game.h"
#include "play.h"

namespace game {

namespace {

struct LevelRow {
  int last_cell_up_to;
  LevelPrices prices;
};

// F4 on level 7 costs one more than on level 6; that is how the game has always priced it.
constexpr std::array<LevelRow, 8> kLevels = {{
    {3, {1, 11, 20}},
    {5, {2, 7, 18}},
    {8, {3, 5, 15}},
    {11, {4, 4, 13}},
    {15, {5, 3, 10}},
    {19, {6, 2, 7}},
    {24, {7, 3, 5}},
    {29, {8, 2, 3}},
}};
constexpr LevelPrices kTopLevel{9, 1, 1};

// Fits LIMIT and LOW BORDER to the board so that the pick always finds enough numbers.
void clamp_borders(GameState& gs, int cells) {
  const int min_limit = gs.low_border + cells;
  gs.min_limit = static_cast<Byte>(min_limit);
  const int limit = fitted_limit(gs.limit, gs.low_border, cells);
  gs.limit = static_cast<Byte>(limit);
  gs.max_low_border = static_cast<Byte>(limit - cells);
  gs.low_border = static_cast<Byte>(fitted_low_border(gs.low_border, limit, cells));
}

}  // namespace

LevelPrices level_for(int last_cell) {
  for (const auto& row : kLevels)
    if (last_cell <= row.last_cell_up_to) return row.prices;
  return kTopLevel;
}

Step new_game(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  if (app.random.seed) {
    app.game.seeded_game = true;
    app.random.seed->restart();
    // The day's boards are the same for everyone only on the same settings.
    if (app.random.daily) {
      const GameState first;
      gs.limit = first.limit;
      gs.low_border = first.low_border;
      gs.vertical = first.vertical;
      gs.horizontal = first.horizontal;
      gs.number_spread = first.number_spread;
      gs.difficulty = first.difficulty;
    }
  }
  con.clear_area(0, 0, 24, 80);
  con.keys.consume_time_stopped();  // a stop before the clock starts is none of this game's
  console::TimeOfDay now = con.read_clock();
  gs.start_time[GameState::kStartMinutes] = now.minutes;
  gs.start_time[GameState::kStartHours] = now.hours;
  gs.start_time[GameState::kStartHundredths] = now.hundredths;
  gs.start_time[GameState::kStartSeconds] = now.seconds;
  gs.round = 0;
  gs.last_minutes = 0;
  app.game.clock_hours = 0;
  gs.found_count = 0;
  gs.reserve = kStartReserve;
  return Step::setup_level;
}

Step setup_level(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  const Byte normal = con.facts.normal_attr;

  gs.cell_mark.fill(0);
  gs.reveal_count = 0;
  gs.entries_made = 1;
  const int rows = board_rows(gs);
  const int cols = board_cols(gs);
  const int cells = rows * cols;
  gs.cell_attr.fill(normal);
  gs.cell_entry.fill(0);
  gs.cell_value.fill(0);
  gs.selected_cell = kNoCell;

  clamp_borders(gs, cells);
  gs.last_cell = static_cast<Byte>(cells - 1);
  LevelPrices prices = level_for(gs.last_cell);
  gs.level = prices.level;
  gs.hint_cost = prices.hint_cost;
  gs.reveal_cost = prices.reveal_cost;
  auto& random = app.random;
  if (random.seed && app.game.seeded_game)
    random.seed->start_board(random.state, rows, cols, gs.low_border, gs.limit);

  // Every cell position shows "00" as its number is picked.
  constexpr auto site = console::DrawSite::board;
  int cell = 0;
  for (int r = 0; r < rows; ++r) {
    con.set_cursor(gs.board_top + r, gs.board_left);
    for (int c = 0; c < cols; ++c, ++cell) {
      const Byte number = console::random_accepted(random.state, app.random_clock(site), site, [&](Byte d) {
        return d >= gs.low_border && d <= gs.limit && !console::is_recent(random.state, d, gs.last_cell);
      });
      console::remember_number(random.state, number, gs.last_cell);
      gs.cell_value[static_cast<std::size_t>(cell)] = number;
      console::print_number_attr(con, gs.cell_entry[static_cast<std::size_t>(cell)], 2, normal);
      auto [row, col] = con.get_cursor();
      con.set_cursor(row, col + 2);
    }
  }
  gs.cell_index = static_cast<std::uint16_t>(cell);
  sumgrid::show_seed_label(app, app.game.seeded_game);
  return Step::refresh_totals;
}

}  // namespace game
