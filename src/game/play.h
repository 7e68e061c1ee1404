#pragma once
// The lower-level operations of a running game, for the game's own files and its tests.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include "app/app.h"

namespace game {

using sumgrid::App;
using sumgrid::Step;

// Attributes of the play screen.
inline constexpr Byte kTotalsAttr = 0x13;    // cyan on blue
inline constexpr Byte kQuestionAttr = 0x2C;  // light red on green

// Prices and rules of the purse.
inline constexpr int kStartReserve = 22;
inline constexpr int kGuessCost = 4;
inline constexpr int kHitBonus = 9;
inline constexpr int kFreshBoardCost = 20;
inline constexpr int kRoundsPerLevel = 3;

// The board as the arrays can hold it. A record read from a file may carry any byte in
// vertical, horizontal and last_cell; everything that walks the board goes through these, so
// no such value reaches past the 8-entry total arrays or the window of recent numbers.
inline int board_rows(const GameState& gs) { return std::clamp<int>(gs.vertical, 1, kMaxLines); }
inline int board_cols(const GameState& gs) { return std::clamp<int>(gs.horizontal, 1, kMaxLines); }
inline int board_last(const GameState& gs) {
  return std::min<int>(gs.last_cell, board_rows(gs) * board_cols(gs) - 1);
}

struct LevelPrices {
  Byte level;
  Byte hint_cost;    // F4
  Byte reveal_cost;  // F1
};
// The level and the prices of a board of last_cell + 1 cells.
LevelPrices level_for(int last_cell);

// Status panel and game clock.
void draw_status_panel(App& app);
// Brings the clock state up to date. After a stop of the program (Ctrl-Z) that lasted
// `stopped`, every whole hour since the last update is counted, which the minutes alone
// cannot show.
void update_clock(App& app, std::optional<std::chrono::seconds> stopped = std::nullopt);
void draw_clock(App& app);

// A prompt of the running game, `answer` reading the player's reply. The clock is not kept
// current meanwhile, but a stop of the program during it is counted at once, hours and all,
// and a quit brings the clock up to date before the game is kept.
template <class Answer>
auto prompt(App& app, Answer answer) {
  try {
    auto reply = answer();
    if (auto away = app.con.keys.consume_time_stopped()) update_clock(app, away);
    return reply;
  } catch (const console::QuitRequested&) {
    update_clock(app, app.con.keys.consume_time_stopped());
    throw;
  }
}

// Comfort mode: rows 21 and 22 say that `what` costs `cost`, more than the purse holds, and
// that this ends the game; true when the key comes again (`first`, and `scan` after a 0).
// Any other key is taken, and the rows and the cursor are given back as they were.
bool end_confirmed(App& app, std::string_view what, int cost, std::string_view key_name, Byte first, Byte scan = 0);

// Whether F1 would reveal a cell now (and so charge for it).
bool can_reveal(const GameState& gs);

// The numbers still hidden, in random order, on rows 19 and 20, on boards where
// shows_hidden_list.
void show_hidden_list(App& app);
bool shows_hidden_list(const GameState& gs);

// Commands of the play loop. Each returns where play goes on.
Step enter_number(App& app);  // Enter
Step buy_totals(App& app);    // F4
Step check_board(App& app);   // colours the matched cells, notices a finished board
Step cursor_left(App& app);
Step cursor_right(App& app);
Step reveal_cell(App& app);   // F1
void toggle_highlight(sumgrid::GameInPlay& game, int cell);

// The cell whose two digits stand at (row, col) on screen, if the cell cursor can reach it.
std::optional<int> cell_at(const GameState& gs, int row, int col);
// The cursor presses that take the cell cursor to `cell`: Right presses when above 0, Left
// presses when below.
int presses_to(const GameState& gs, int cell);

}  // namespace game
