#include "reader.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "console/seed.h"
#include "storage/score_table.h"
#include "game/play.h"
#include "main_menu.h"
#include "settings/options.h"

namespace run {

using Place = sumgrid::WaitingAt::Place;
using game::GameState;

namespace {

std::string num(int v) { return std::to_string(v); }

// A name as the screen shows it, without the runs of blanks that lay it out.
std::string words(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

template <std::size_t N>
std::string menu_line(std::string_view menu, const console::MenuLines<N>& lines, int choice) {
  choice = std::clamp(choice, 0, static_cast<int>(N) - 1);
  return std::string(menu) + ": " + words(lines[static_cast<std::size_t>(choice)]) + ", " + num(choice + 1) +
         " of " + num(static_cast<int>(N));
}

std::string purse(const GameState& gs) { return "purse " + num(gs.reserve); }

bool same_board(const GameState& a, const GameState& b) {
  if (a.vertical != b.vertical || a.horizontal != b.horizontal || a.last_cell != b.last_cell) return false;
  const auto cells = static_cast<std::size_t>(game::board_last(a) + 1);
  if (!std::equal(a.cell_value.begin(), a.cell_value.begin() + cells, b.cell_value.begin())) return false;
  // A fresh board of the same numbers still starts with no cell selected.
  return !(b.selected_cell == game::kNoCell && a.selected_cell != game::kNoCell);
}

std::string board_line(const GameState& gs, const sumgrid::App& app) {
  std::string line = "new board: " + num(game::board_rows(gs)) + " rows, " + num(game::board_cols(gs)) +
                     " columns, level " + num(gs.level) + ", round " + num(gs.round) + ", found " +
                     num(gs.found_count) + "; " + purse(gs);
  // The label of a seeded game, which row 24 holds without the reading mode.
  if (app.random.seed && app.game.seeded_game)
    line += std::string("; ") + (app.random.daily ? "DAILY " : "SEED ") + console::seed_as_mik(app.random.seed->seed());
  return line;
}

std::string cell_place(const GameState& gs, int cell) {
  const int cols = game::board_cols(gs);
  return "row " + num(cell / cols + 1) + " column " + num(cell % cols + 1);
}

// Where the selected cell is, what it holds and the open totals of its lines as shown. The
// purse does not change with a move, so it is not said.
std::string move_line(const GameState& gs) {
  const int cell = gs.selected_cell;
  const int cols = game::board_cols(gs);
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
  std::string line = "row " + num(r + 1) + " of " + num(game::board_rows(gs)) + ", column " + num(c + 1) + " of " +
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

// "right, N" when the guess made at the play loop's wait `last` found the board's last cell;
// empty otherwise.
std::string finishing_guess(const std::optional<Moment>& last, const GameState& gs) {
  if (!last) return {};
  const GameState& was = last->gs;
  if (gs.found_count == was.found_count || was.selected_cell > game::board_last(was)) return {};
  return "right, " + num(was.cell_value[was.selected_cell]);
}

Guess outcome(const std::optional<Moment>& last, const GameState& gs) {
  if (!last) return Guess::none;
  if (!same_board(last->gs, gs)) return finishing_guess(last, gs).empty() ? Guess::none : Guess::right;
  const GameState& was = last->gs;
  const int cell = gs.selected_cell;
  if (cell == game::kNoCell || cell > game::board_last(gs)) return Guess::none;
  if (gs.found_count != was.found_count) return Guess::right;
  const auto i = static_cast<std::size_t>(cell);
  if (cell == was.selected_cell && gs.cell_entry[i] != was.cell_entry[i] && !gs.matched(cell)) return Guess::wrong;
  return Guess::none;
}

std::string play_line(const std::optional<Moment>& last, const GameState& gs, const sumgrid::App& app) {
  if (!last || !same_board(last->gs, gs)) {
    // The guess that found the last cell: what it did comes first.
    if (std::string right = finishing_guess(last, gs); !right.empty())
      return right + "; board finished; round " + num(gs.round) + ", level " + num(gs.level) + ", found " +
             num(gs.found_count) + "; " + purse(gs);
    return board_line(gs, app);
  }
  const GameState& was = last->gs;
  std::vector<std::string> said;
  const int cell = gs.selected_cell;
  const bool selected = cell != game::kNoCell && cell <= game::board_last(gs);
  const auto i = static_cast<std::size_t>(selected ? cell : 0);
  if (gs.found_count != was.found_count && selected) {
    said.push_back("right, " + num(gs.cell_value[i]));
    said.push_back("found " + num(gs.found_count));
  } else if (selected && cell == was.selected_cell && gs.cell_entry[i] != was.cell_entry[i] && !gs.matched(cell)) {
    said.push_back("wrong, not " + num(gs.cell_entry[i]));
  }
  if (gs.reveal_count != was.reveal_count) {
    for (int k = 0; k <= game::board_last(gs); ++k)
      if (gs.revealed(k) && !was.revealed(k))
        said.push_back("revealed " + cell_place(gs, k) + ": " + num(gs.cell_value[static_cast<std::size_t>(k)]));
  }
  if (said.empty() && (totals_differ(was, gs) || gs.reserve < was.reserve)) said.push_back("open totals bought");
  if (!said.empty()) {
    said.push_back(purse(gs));
    return join(said);
  }
  if (selected && cell != was.selected_cell) return move_line(gs);
  return {};
}

std::string score_line(const Moment& now) {
  const GameState& gs = now.gs;
  std::string line = words(storage::class_name(gs.viewed_difficulty)) + " table: ";
  if (now.at.line <= 0) return line + "no results";
  const auto* e = gs.score_buffer.data();  // the best entry: found, name to "$", time, level
  std::string name;
  for (int k = 1; k < 8 && e[k] != '$'; ++k) name.push_back(static_cast<char>(e[k]));
  std::string time = num(e[10]) + ":" + (e[11] < 10 ? "0" : "") + num(e[11]);
  if (e[9] != 0) time = num(e[9]) + ":" + (e[10] < 10 ? "0" : "") + time;
  return line + "1 of " + num(now.at.line) + ", " + (name.empty() ? "no name" : name) + ", found " + num(e[0]) +
         ", " + time + ", level " + num(e[14]);
}

std::string editor_line(const GameState& gs, int line) {
  switch (line) {
    case 0:
      return "LIMIT " + num(gs.limit) + ", spread " + num(gs.number_spread) + ", " +
             words(settings::class_text(gs.difficulty));
    case 1: return "LOW BORDER " + num(gs.low_border);
    case 2: return "VERTICAL " + num(gs.vertical);
    default: return "HORIZONTAL " + num(gs.horizontal);
  }
}

// "1 KEPT GAME WAITS: sumgrid --resume" as words to be read: the count and the verb in lower
// case, the command as it is typed.
std::string kept_words(const std::string& notice) {
  const auto colon = notice.find(':');
  std::string words = notice.substr(0, colon);
  for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return words + (colon == std::string::npos ? "" : notice.substr(colon));
}

}  // namespace

Guess guess_outcome(const std::optional<Moment>& last_play, const Moment& now) {
  if (now.at.place != Place::play && now.at.place != Place::question && now.at.place != Place::score_name)
    return Guess::none;
  return outcome(last_play, now.gs);
}

Moment moment_of(const sumgrid::App& app) { return Moment{app.waiting, app.game.gs, app.menu.choice}; }

std::string describe(const std::optional<Moment>& before, const std::optional<Moment>& last_play, const Moment& now,
                     const sumgrid::App& app) {
  const bool arrived = !before || before->at.place != now.at.place || before->at.line != now.at.line;
  const GameState& gs = now.gs;
  switch (now.at.place) {
    case Place::other: return {};
    case Place::main_menu: {
      if (!arrived && before->menu_choice == now.menu_choice) return {};
      std::string line = menu_line("main menu", run::kMainMenuLines, now.menu_choice);
      // The line on kept games that row 24 holds without the reading mode, said as the menu opens.
      if (arrived && !app.menu_notice.empty()) line += "; " + kept_words(app.menu_notice);
      return line;
    }
    case Place::options_menu:
      if (arrived || before->menu_choice != now.menu_choice) {
        std::string line = menu_line("options", settings::kOptionLines, now.menu_choice);
        // The note row 24 holds without the reading mode, said when the menu opens.
        if (app.random.daily && before && before->at.place == Place::main_menu)
          line += "; daily games keep the first settings";
        return line;
      }
      return {};
    case Place::option_editor: {
      std::string line = editor_line(gs, now.at.line);
      if (arrived || line != editor_line(before->gs, now.at.line)) return line;
      return {};
    }
    case Place::play: return play_line(last_play, gs, app);
    case Place::question:
      if (!arrived) return {};
      if (now.at.line == 0) return "solution shown; y: a new board for 20, n: the end; " + purse(gs);
      if (std::string right = finishing_guess(last_play, gs); !right.empty())
        return right + "; board finished, next level: v adds a row, h adds a column";
      return "board finished, next level: v adds a row, h adds a column";
    case Place::score_name:
      return arrived ? "game over; level " + num(gs.level) + ", found " + num(gs.found_count) : std::string();
    case Place::scores:
      if (arrived || before->gs.viewed_difficulty != gs.viewed_difficulty) return score_line(now);
      return {};
  }
  return {};
}

void ReaderKeys::before_wait() {
  auto& screen = app_->con.screen;
  now_ = moment_of(*app_);
  std::string line = describe(before_, last_play_, *now_, *app_);
  if (bell_ && !judged_ && now_->at.place != Place::other) {
    judged_ = true;
    const Guess guess = guess_outcome(last_play_, *now_);
    if (guess != Guess::none) screen.bells += guess == Guess::right ? 1 : 2;
  }
  if (!line.empty() && on_line_) on_line_(line);
  if (!line.empty()) {
    for (int c = 0; c < console::kCols; ++c) {
      const auto k = static_cast<std::size_t>(c);
      screen.at(kReaderRow, c) = {k < line.size() ? static_cast<console::Byte>(line[k]) : console::Byte{' '},
                                  console::kPlainAttr};
    }
  }
  game_row_ = screen.row;
  game_col_ = screen.col;
  const auto& at = app_->waiting;
  if (console::Screen::inside(at.row, at.col)) {
    screen.row = at.row;
    screen.col = at.col;
  }
}

void ReaderKeys::after_wait(const console::Input* got) {
  auto& screen = app_->con.screen;
  screen.row = game_row_;
  screen.col = game_col_;
  if (!got) return;
  before_ = now_;
  if (now_->at.place == Place::play) {
    last_play_ = now_;
    judged_ = false;
  }
  // An extended key's scan code is read at the same place as its 0.
  const auto* b = std::get_if<console::Byte>(got);
  if (!b || *b != console::key::extended) app_->waiting = {};
}

namespace {
const console::Input* got(const console::Input& in) { return &in; }
const console::Input* got(const std::optional<console::Input>& in) { return in ? &*in : nullptr; }
}  // namespace

template <class Wait>
auto ReaderKeys::around_wait(Wait wait) -> decltype(wait()) {
  if (!app_) return wait();
  before_wait();
  std::optional<decltype(wait())> in;
  try {
    in = wait();
  } catch (...) {
    after_wait(nullptr);
    throw;
  }
  after_wait(got(*in));
  return std::move(*in);
}

std::optional<console::Input> ReaderKeys::poll_input(int wait_ms) {
  return around_wait([&] { return inner_.poll_input(wait_ms); });
}

console::Input ReaderKeys::read_input() {
  return around_wait([&] { return inner_.read_input(); });
}

}  // namespace run
