// The play loop, its key table, the guess behind Enter, F4, and the test for a finished board.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <variant>

#include "console/field.h"
#include "console/numbers.h"
#include "game.h"
#include "play.h"

namespace game {

namespace key = console::key;

namespace {

// The longest wait for a key. The clock state is brought up to date when a key comes, but it
// must also see every hour go by, since only the minutes tell it that one did.
constexpr int kSafetyWakeMs = 30 * 60 * 1000;

// The purse and the found count are bytes; a long lucky streak stops at the top instead of
// wrapping round to almost nothing.
Byte add_saturated(Byte value, int amount) {
  return static_cast<Byte>(std::min(value + amount, 255));
}

// Both texts are padded to wipe what a longer one left on row 22.
constexpr std::string_view kNumberPrompt = "NEW NUMBER=                          ";
constexpr std::string_view kOutOfBorders = "NUMBER MUST BE IN BORDERS:      ";

// Reads one guess after "NEW NUMBER=", asking again until it lies within the borders.
int read_guess(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  for (;;) {
    std::fill_n(gs.entry_text.begin(), 4, Byte{0});
    con.set_cursor(22, 0);
    con.write_text(kNumberPrompt);
    con.new_line();
    con.set_cursor(22, 11);
    // Esc closes the field as Enter does: what was typed is the guess.
    prompt(app, [&] {
      const sumgrid::FieldWait field(app, guess_view(), 0);
      return console::edit_field(con, gs.bytes().subspan(offsetof(GameState, entry_text), 8), 2, "$",
                                 console::FieldKind::number, app.field_style());
    });
    ++gs.entries_made;
    int n = gs.entry_text[1] != 0 ? 2 : 1;
    int guess = console::parse_number(gs.entry_text.data(), n) & 0xFF;
    if (guess >= gs.low_border && guess <= gs.limit) return guess;
    con.set_cursor(22, 0);
    con.write_text(kOutOfBorders);
    con.new_line();
    // Any key. Of an extended key only the 0 is read here: the field reads its scan code.
    app.waiting = {&guess_view(), 1, -1, -1};
    prompt(app, [&] { return con.read_key(); });
  }
}

}  // namespace

namespace {

Step extended_command(App& app, Byte scan);

// The next of the cursor presses a click left, as the scan code of the arrow.
Byte next_cursor_press(sumgrid::GameInPlay& game) {
  if (game.cursor_presses > 0) {
    --game.cursor_presses;
    return key::right;
  }
  ++game.cursor_presses;
  return key::left;
}

// Comfort mode: Up, Down, Home and End take the cell cursor where they point, as the Right or
// Left presses that reach it, so the cell is reached as by hand.
Step move_to(App& app, std::optional<int> cell) {
  if (!cell) return Step::play;
  app.game.cursor_presses = presses_to(app.game.gs, *cell);
  return app.game.cursor_presses != 0 ? extended_command(app, next_cursor_press(app.game)) : Step::play;
}

std::optional<int> comfort_target(const GameState& gs, Byte scan) {
  const int cols = board_cols(gs), last = board_last(gs);
  const bool none = gs.selected_cell == kNoCell;
  const int at = gs.selected_cell;
  switch (scan) {
    case key::up: return !none && at - cols >= 0 ? std::optional(at - cols) : std::nullopt;
    case key::down: return none ? std::optional(0) : at + cols <= last ? std::optional(at + cols) : std::nullopt;
    case key::home: return 0;
    case key::end: return last;
    default: return std::nullopt;
  }
}

// Comfort mode: a purchase the purse cannot make asks before it ends the game.
bool purchase_allowed(App& app, std::string_view name, int cost, Byte scan) {
  return !app.comfort || app.game.gs.reserve >= cost || end_confirmed(app, name, cost, name, key::extended, scan);
}

// Comfort mode: a wrong guess with less than its price in the purse asks first. It is asked
// before the number is typed, so that the question tells nothing of the number.
bool guess_allowed(App& app) {
  const auto& gs = app.game.gs;
  const int cell = gs.selected_cell;
  if (!app.comfort || gs.reserve >= kGuessCost || cell == kNoCell || cell > board_last(gs) || gs.matched(cell) ||
      gs.revealed(cell))
    return true;
  return end_confirmed(app, "A WRONG GUESS", kGuessCost, "ENTER", key::enter);
}

Step extended_command(App& app, Byte scan) {
  auto& gs = app.game.gs;
  switch (scan) {
    case key::left: return cursor_left(app);
    case key::right: return cursor_right(app);
    case key::f1:
      if (can_reveal(gs) && !purchase_allowed(app, "F1", gs.reveal_cost, key::f1)) return Step::play;
      return reveal_cell(app);
    case key::f2: return Step::save_game;
    case key::f3: return Step::load_from_play;
    case key::f4:
      if (!purchase_allowed(app, "F4", gs.hint_cost, key::f4)) return Step::play;
      return buy_totals(app);
    case key::up:
    case key::down:
    case key::home:
    case key::end:
      if (app.comfort) return move_to(app, comfort_target(gs, scan));
      return Step::play;
    default: return Step::play;
  }
}

Step key_command(App& app, Byte k) {
  switch (k) {
    case key::enter: return guess_allowed(app) ? enter_number(app) : Step::play;
    case key::esc: return Step::ask_continue;
    case key::extended: return extended_command(app, app.con.read_key());
    default: return Step::play;
  }
}


// Waits for a key and runs its command. The wait has no tick: the clock state is brought up
// to date when it ends, before the command, as a loop that polled all along would have it.
// A click on a cell becomes the cursor presses that reach it; other mouse events are passed
// over.
Step next_command(App& app) {
  if (app.game.cursor_presses != 0) return extended_command(app, next_cursor_press(app.game));
  auto& keys = app.con.keys;
  // The focus: the selected cell's first digit, before the first selection the first cell.
  const auto& gs = app.game.gs;
  const int selected = gs.selected_cell == kNoCell ? 0 : gs.selected_cell;
  app.waiting = {&play_view(), 0, gs.board_top + selected / board_cols(gs),
                 gs.board_left + 4 * (selected % board_cols(gs))};
  for (;;) {
    std::optional<console::Input> in;
    try {
      in = app.con.poll_input(kSafetyWakeMs);
    } catch (const console::QuitRequested&) {
      update_clock(app, keys.consume_time_stopped());  // the game is kept at the time it was left
      throw;
    }
    update_clock(app, keys.consume_time_stopped());
    if (!in) continue;
    if (const auto* k = std::get_if<Byte>(&*in)) return key_command(app, *k);
    const auto& m = std::get<console::Mouse>(*in);
    if (m.kind == console::Mouse::Kind::click) {
      if (auto cell = cell_at(app.game.gs, m.row, m.col)) {
        app.game.cursor_presses = presses_to(app.game.gs, *cell);
        if (app.game.cursor_presses != 0) return extended_command(app, next_cursor_press(app.game));
      }
    }
  }
}

}  // namespace

Step play_loop(App& app) {
  draw_status_panel(app);
  // A stop during the command before (the name of F2, a message) is counted here, hours too.
  update_clock(app, app.con.keys.consume_time_stopped());
  draw_clock(app);
  const Step next = next_command(app);
  // A press that hands over (a finished board) drops what is left of a click.
  if (next != Step::play) app.game.cursor_presses = 0;
  return next;
}

Step enter_number(App& app) {
  auto& gs = app.game.gs;
  const int guess = read_guess(app);

  // Guesses that could not change anything are dropped free of charge.
  const Byte cell = gs.selected_cell;
  if (cell == kNoCell || gs.matched(cell) || gs.cell_entry[cell] == guess || gs.revealed(cell))
    return Step::play;

  gs.cell_entry[cell] = static_cast<Byte>(guess);
  if (gs.matched(cell)) {
    gs.found_count = add_saturated(gs.found_count, 1);
    gs.reserve = add_saturated(gs.reserve, kHitBonus);
    show_hidden_list(app);
  }
  // The bonus of a hit comes first, so a hit never ends the game.
  if (gs.reserve < kGuessCost) return Step::game_over;
  gs.reserve = static_cast<Byte>(gs.reserve - kGuessCost);
  return check_board(app);
}

Step buy_totals(App& app) {
  auto& gs = app.game.gs;
  if (gs.reserve < gs.hint_cost) return Step::game_over;
  gs.reserve = static_cast<Byte>(gs.reserve - gs.hint_cost);
  return Step::refresh_totals;
}

Step check_board(App& app) {
  auto& gs = app.game.gs;
  const int last = board_last(gs);
  bool complete = true;
  for (int i = 0; i <= last; ++i) {
    // Also takes the cursor's highlight off a matched cell.
    if (gs.matched(i))
      gs.cell_attr[static_cast<std::size_t>(i)] = gs.found_attr;
    else
      complete = false;
  }
  if (complete) return Step::end_round;
  draw_board(app);
  return Step::play;
}

}  // namespace game
