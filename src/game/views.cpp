// What the play loop and the questions at the end of a board say of themselves, for the
// reading mode: what the key did to the board, from the record before and after it.
#include <algorithm>
#include <string>
#include <vector>

#include "app/bottom_row.h"
#include "record/difficulty.h"
#include "game.h"
#include "play.h"

namespace game {

using sumgrid::Moment;
using sumgrid::Waits;
using sumgrid::said::num;

namespace {

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

std::string purse(const GameState& gs) { return "purse " + num(gs.reserve); }

std::string range(const GameState& gs) { return "numbers " + num(gs.low_border) + " to " + num(gs.limit); }

// The cells still hidden, and where the board shows their list, their numbers from the
// smallest: "7 left: 1, 2, 3, 5, 6, 8, 10".
std::string left_line(const GameState& gs) {
  std::vector<int> numbers;
  for (int k = 0; k <= board_last(gs); ++k)
    if (gs.open(k)) numbers.push_back(gs.cell_value[static_cast<std::size_t>(k)]);
  std::string line = num(static_cast<int>(numbers.size())) + " left";
  if (!shows_hidden_list(gs) || numbers.empty()) return line;
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t k = 0; k < numbers.size(); ++k) line += (k == 0 ? ": " : ", ") + num(numbers[k]);
  return line;
}

std::string totals_line(const GameState& gs) {
  std::string line = "rows";
  for (int r = 0; r < board_rows(gs); ++r) line += (r == 0 ? " " : ", ") + num(gs.row_open[static_cast<std::size_t>(r)]);
  line += "; columns";
  for (int c = 0; c < board_cols(gs); ++c) line += (c == 0 ? " " : ", ") + num(gs.col_open[static_cast<std::size_t>(c)]);
  return line;
}

bool same_board(const GameState& a, const GameState& b) {
  if (a.vertical != b.vertical || a.horizontal != b.horizontal || a.last_cell != b.last_cell) return false;
  const auto cells = static_cast<std::size_t>(board_last(a) + 1);
  if (!std::equal(a.cell_value.begin(), a.cell_value.begin() + cells, b.cell_value.begin())) return false;
  // A fresh board of the same numbers still starts with no cell selected.
  return !(b.selected_cell == kNoCell && a.selected_cell != kNoCell);
}

std::string board_line(const GameState& gs, const App& app) { return "new board " + board_words(gs, app); }

}  // namespace

std::string board_words(const GameState& gs, const App& app) {
  // Within 80 columns with a seed's label: the round is F6's to say.
  std::string line = num(board_rows(gs)) + " x " + num(board_cols(gs)) + ", " + range(gs) + "; level " +
                     num(gs.level) + ", found " + num(gs.found_count) + "; " + purse(gs);
  // The label of a seeded game, which row 24 holds without the reading mode.
  if (app.random.seed && app.game.seeded_game) line += "; " + sumgrid::seed_label(app.random);
  return line;
}

namespace {

std::string cell_place(const GameState& gs, int cell) {
  const int cols = board_cols(gs);
  return "row " + num(cell / cols + 1) + " column " + num(cell % cols + 1);
}

// Where the selected cell is, what it holds and the open totals of its lines as shown. The
// purse does not change with a move, so it is not said.
std::string move_line(const GameState& gs) {
  const int cell = gs.selected_cell;
  const int cols = board_cols(gs);
  const int r = cell / cols, c = cell % cols;
  const auto i = static_cast<std::size_t>(cell);
  std::string state;
  if (gs.revealed(cell))
    state = "revealed " + num(gs.cell_value[i]);
  else if (gs.matched(cell))
    state = "found " + num(gs.cell_value[i]);
  else if (gs.cell_entry[i] != 0)
    state = "hidden, not " + num(gs.cell_entry[i]);
  else
    state = "hidden";
  const auto ri = static_cast<std::size_t>(r), ci = static_cast<std::size_t>(c);
  const std::string totals = "row " + num(gs.row_open[ri]) + " open of " + num(gs.row_total[ri]) + ", column " +
                             num(gs.col_open[ci]) + " open of " + num(gs.col_total[ci]);
  std::string line = "row " + num(r + 1) + " of " + num(board_rows(gs)) + ", column " + num(c + 1) + " of " +
                     num(cols) + ", " + state + "; " + totals;
  // Wide totals and a wrong guess: the board's size, which its first line told, makes room.
  if (line.size() > static_cast<std::size_t>(console::kCols))
    line = "row " + num(r + 1) + ", column " + num(c + 1) + ", " + state + "; " + totals;
  return line;
}

bool totals_differ(const GameState& a, const GameState& b) {
  return a.row_open != b.row_open || a.col_open != b.col_open || a.row_total != b.row_total ||
         a.col_total != b.col_total;
}

const sumgrid::TextView& guess_field();

// "right, N" when the guess made at the play loop's wait `last` found the board's last cell,
// the number field being the wait just before; empty otherwise (a load, a new game, a board
// after the question).
std::string finishing_guess(const Waits& waits, const Moment* last, const GameState& gs) {
  if (!last || !waits.before || waits.before->at.view != &guess_field()) return {};
  const GameState& was = last->gs;
  if (gs.found_count == was.found_count || was.selected_cell > board_last(was)) return {};
  return "right, " + num(was.cell_value[was.selected_cell]);
}

// What the purse pays for `cost`: "costs 20 now", or that it ends the game.
std::string price(const GameState& gs, int cost) {
  return "costs " + num(cost) + (gs.reserve < cost ? ": ENDS THE GAME" : " now");
}

// The review keys of a running game: F6 the status, F7 the selected cell's row and column,
// F8 what is left, F9 the keys and their prices.
std::string play_review(console::Byte scan, const GameState& gs, const App& app) {
  namespace key = console::key;
  switch (scan) {
    case key::f6: {
      std::string line = purse(gs) + "; level " + num(gs.level) + ", round " + num(gs.round) + ", found " +
                         num(gs.found_count) + "; " + range(gs) + "; " +
                         std::string(class_of(gs.difficulty).title);
      if (app.random.seed && app.game.seeded_game)
        line += "; " + sumgrid::seed_label(app.random);
      return line;
    }
    case key::f7: {
      if (gs.selected_cell == kNoCell || gs.selected_cell > board_last(gs)) return "no cell selected; Right selects";
      const int cols = board_cols(gs), r = gs.selected_cell / cols, c = gs.selected_cell % cols;
      auto cell_word = [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        return gs.open(k) ? std::string("?") : num(gs.cell_value[i]);
      };
      std::string line = "row " + num(r + 1) + ":";
      for (int k = 0; k < cols; ++k) line += " " + cell_word(r * cols + k);
      line += ", open " + num(gs.row_open[static_cast<std::size_t>(r)]) + "; column " + num(c + 1) + ":";
      for (int k = 0; k < board_rows(gs); ++k) line += " " + cell_word(k * cols + c);
      return line + ", open " + num(gs.col_open[static_cast<std::size_t>(c)]);
    }
    case key::f8: return left_line(gs) + "; open " + totals_line(gs);
    case key::f9:
      return "Enter guess 4, right +9; F1 reveal " + num(gs.reveal_cost) + "; F4 totals " + num(gs.hint_cost) +
             "; F2 save; F3 load; Esc: end";
    default: return {};
  }
}

class PlayView final : public sumgrid::TextView {
 public:
  sumgrid::HelpPage help_page(const App& app, int) const override {
    const GameState& gs = app.game.gs;
    std::vector<std::string> lines = {
        "Find the hidden number of every cell. Beside each row and under each column:",
        "  its line total (right of a row, 3 rows under the board): all its numbers;",
        "  its open total (left of a row, above the board): those not yet found, worked",
        "  out when the board starts and when F4 is bought; a guess does not change it.",
        "",
        app.comfort ? "LEFT RIGHT UP DOWN HOME END  move the cell cursor"
                    : "LEFT, RIGHT  move the cell cursor (highlighted while the cell is not found)",
        "ENTER  a guess, typed after NEW NUMBER=, then Enter: " + price(gs, kGuessCost),
        "       a right one adds 9 first. A number outside the borders is refused, free.",
        "F1     shows a random cell (never the first one): " + price(gs, gs.reveal_cost),
        "F4     fresh open totals: " + price(gs, gs.hint_cost),
        "F2 F3  save this game, load a saved one (a name of up to 3 letters)",
        "ESC    shows the solution, then y: a new board for 20, n: the end of the game",
        "",
        "RESERV  the purse: " + num(gs.reserve) + " now. A payment it cannot make ends the game.",
        "RUND    boards finished at this size: after the third the board grows",
        "FINDED  cells found by your guesses    LEVEL  follows from the number of cells",
        "LIMIT, LOW BORDER (bottom left)  the largest and smallest hidden number",
        "NORMAL, HARD, VERY HARD, SUPER HARD  the class: the table the result goes to",
    };
    if (!app.comfort) lines.push_back("With --comfort, a key that would end the game asks first.");
    return {"HELP: PLAYING A BOARD", std::move(lines)};
  }

  std::string reading_line(const Waits& waits, const Moment& now, const App& app) const override {
    const GameState& gs = now.gs;
    const Moment* last = waits.last_at(*this);
    if (!last || !same_board(last->gs, gs)) {
      // The guess that found the last cell: what it did comes first.
      if (std::string right = finishing_guess(waits, last, gs); !right.empty())
        return right + "; board finished; round " + num(gs.round) + ", level " + num(gs.level) + ", found " +
               num(gs.found_count) + "; " + purse(gs);
      return board_line(gs, app);
    }
    const GameState& was = last->gs;
    std::vector<std::string> said;
    const int cell = gs.selected_cell;
    const bool selected = cell != kNoCell && cell <= board_last(gs);
    const auto i = static_cast<std::size_t>(selected ? cell : 0);
    const bool hit = gs.found_count != was.found_count && selected;
    if (hit) {
      said.push_back("right, " + num(gs.cell_value[i]));
      said.push_back("found " + num(gs.found_count));
    } else if (selected && cell == was.selected_cell && gs.cell_entry[i] != was.cell_entry[i] && !gs.matched(cell)) {
      said.push_back("wrong, not " + num(gs.cell_entry[i]));
    }
    if (gs.reveal_count != was.reveal_count) {
      for (int k = 0; k <= board_last(gs); ++k)
        if (gs.revealed(k) && !was.revealed(k))
          said.push_back("revealed " + cell_place(gs, k) + ": " + num(gs.cell_value[static_cast<std::size_t>(k)]));
    }
    const bool bought = said.empty() && (totals_differ(was, gs) || gs.reserve < was.reserve);
    if (bought) said.push_back("open totals bought");
    if (!said.empty()) {
      said.push_back(purse(gs));
      // What the screen tells by place: the list below the board, the new totals beside it.
      if (hit || gs.reveal_count != was.reveal_count) said.push_back(left_line(gs));
      if (bought) said.push_back(totals_line(gs));
      return join(said);
    }
    if (selected && cell != was.selected_cell) return move_line(gs);
    // A key that changed nothing: a guess the game drops, a move past the first or last cell,
    // a key of no meaning here. Said from the state, so that the player knows it went nowhere.
    if (!waits.before) return {};
    if (waits.before->at.view == &guess_field()) {
      if (!selected) return "no cell selected, nothing charged; Right selects";
      if (gs.matched(cell)) return "already " + std::string(gs.revealed(cell) ? "revealed" : "found") + ", nothing charged";
      return "already tried " + num(gs.cell_entry[i]) + ", nothing charged";
    }
    if (waits.before->at.view != this) return {};
    if (!selected) return "no cell selected; Right selects";
    if (cell == 0) return "first cell, " + cell_place(gs, cell);
    if (cell == board_last(gs)) return "last cell, " + cell_place(gs, cell);
    return {};
  }

  std::string review_line(console::Byte scan, const Moment& now, const App& app) const override {
    return play_review(scan, now.gs, app);
  }
};
constexpr PlayView kPlayView;

// `line` 0: the continue question after Esc; 1: the growth question after a finished board.
class QuestionView final : public sumgrid::TextView {
 public:
  sumgrid::HelpPage help_page(const App& app, int line) const override {
    const GameState& gs = app.game.gs;
    if (line == 0)
      return {"HELP: CONTINIUE (y/n) ?",
              {"The solution is shown. Answer with a lower-case letter; other keys do nothing.", "",
               "y  a new board of this size: " + price(gs, kFreshBoardCost) + ".",
               "   The round, the level, FINDED and the clock go on.",
               "n  the end of the game: your result goes into the high-score table.", "",
               "RESERV, the purse, holds " + num(gs.reserve) + "."}};
    return {"HELP: NEXT LEVEL (ves/ho) ?",
            {"Three boards of this size are finished: the board grows. Answer with a",
             "lower-case letter; other keys do nothing.", "", "v  one row more (ves)", "h  one column more (ho)", "",
             "The level, and the prices of F1 and F4, follow from the new number of cells."}};
  }

  std::string reading_line(const Waits& waits, const Moment& now, const App&) const override {
    if (!waits.arrived(now)) return {};
    if (now.at.line == 0) return "solution shown; y: a new board for 20, n: the end; " + purse(now.gs);
    if (std::string right = finishing_guess(waits, waits.last_at(kPlayView), now.gs); !right.empty())
      return right + "; board finished, next level: v adds a row, h adds a column";
    return "board finished, next level: v adds a row, h adds a column";
  }

  // F7 reads the solution row by row, F6 the status; the rest as in play.
  std::string review_line(console::Byte scan, const Moment& now, const App& app) const override {
    if (scan != console::key::f7) return play_review(scan, now.gs, app);
    const GameState& gs = now.gs;
    const int cols = board_cols(gs);
    std::string line = "solution:";
    for (int r = 0; r < board_rows(gs); ++r) {
      line += (r == 0 ? " row " : "; row ") + num(r + 1) + ":";
      for (int c = 0; c < cols; ++c) line += " " + num(gs.cell_value[static_cast<std::size_t>(r * cols + c)]);
    }
    return line;
  }
};
constexpr QuestionView kQuestionView;

// The number field after Enter (`line` 0) and the message of a number out of range (1).
class GuessView final : public sumgrid::TextView {
 public:
  // The field is part of play: its help is the play screen's.
  sumgrid::HelpPage help_page(const App& app, int) const override { return play_view().help_page(app, 0); }

  std::string reading_line(const Waits& waits, const Moment& now, const App&) const override {
    const GameState& gs = now.gs;
    if (now.at.line == 1)
      return waits.arrived(now) ? "out of range: " + range(gs) + " only; press a key" : std::string();
    if (waits.arrived(now)) {
      std::string where = gs.selected_cell == kNoCell || gs.selected_cell > board_last(gs)
                              ? std::string("no cell selected")
                              : cell_place(gs, gs.selected_cell);
      return "guess for " + where + ", " + range(gs) + ": type it, then Enter";
    }
    // Each typed character echoed: the field as it stands.
    auto typed = [](const GameState& g) { return sumgrid::said::typed(std::span(g.entry_text).first(2), '$'); };
    return waits.before ? sumgrid::said::field_echo("guess", typed(waits.before->gs), typed(gs)) : "";
  }
};
constexpr GuessView kGuessView;

}  // namespace

const sumgrid::TextView& play_view() { return kPlayView; }
const sumgrid::TextView& question_view() { return kQuestionView; }
const sumgrid::TextView& guess_view() { return kGuessView; }

namespace {
const sumgrid::TextView& guess_field() { return kGuessView; }
}  // namespace


}  // namespace game
