#include "options.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/bottom_row.h"
#include "console/numbers.h"
#include "console/menu.h"
#include "record/borders.h"
#include "record/difficulty.h"

namespace settings {

using sumgrid::App;
using game::Byte;
using sumgrid::Step;
namespace key = console::key;

namespace {

constexpr const auto& kLines = kOptionLines;
constexpr int kTopRow = 20;
constexpr int kRows = static_cast<int>(kLines.size());
constexpr int kColumn = 40;
constexpr int kValueColumn = 55;
constexpr int kClassColumn = 60;
constexpr int kNoteColumn = 60;
constexpr Byte kPlus = '+';
constexpr Byte kMinus = '-';

using sumgrid::said::num;

// A line of the menu: the editor that Enter opens on it, and what the reading mode says of the
// value it changes, as the setting's name says it.
struct Option {
  void (*edit)(App&);
  std::string (*said)(const game::GameState&);
};
constexpr auto kOptions = std::to_array<Option>({
    {edit_limit,
     [](const game::GameState& gs) {
       const std::string spread = "LIMIT " + num(gs.limit) + ", spread " + num(gs.number_spread);
       const std::string class_name = sumgrid::said::words(game::class_of(gs.difficulty).option);
       // A LIMIT the next board cannot use (0 before any game, under LOW BORDER): the screen
       // shows its wrapped spread, the board is dealt from the fitted borders.
       const int cells = gs.vertical * gs.horizontal;
       const int limit = game::fitted_limit(gs.limit, gs.low_border, cells);
       if (limit == gs.limit) return spread + ", " + class_name;
       return "next board numbers " + num(game::fitted_low_border(gs.low_border, limit, cells)) + " to " +
              num(limit) + ", " + class_name + "; shown " + spread;
     }},
    {edit_low_border, [](const game::GameState& gs) { return "LOW BORDER " + num(gs.low_border); }},
    {edit_vertical, [](const game::GameState& gs) { return "VERTICAL " + num(gs.vertical); }},
    {edit_horizontal, [](const game::GameState& gs) { return "HORIZONTAL " + num(gs.horizontal); }},
});
static_assert(kOptions.size() == kLines.size(), "every line of the menu has its editor and its words");

const Option& option_at(int line) { return kOptions[static_cast<std::size_t>(line)]; }

std::string editor_line(const game::GameState& gs, int line) { return option_at(line).said(gs); }

// An editor says the value it changes, as the setting's name says it.
// The lines every page of the options ends with: what the class is.
std::vector<std::string> class_lines() {
  return {"", "The class follows from LIMIT - LOW BORDER - (cells - 1), worked out when LIMIT",
          "is opened: 0 to 11 NORMAL (NIRMAL here), 12 to 33 HARD, 34 to 55 VERY HARD,",
          "56 or more SUPER HARD. Each class has its own high-score table."};
}

class EditorView final : public sumgrid::TextView {
 public:
  sumgrid::HelpPage help_page(const App& app, int line) const override {
    const auto& gs = app.game.gs;
    const std::string cells = std::to_string(gs.vertical * gs.horizontal);
    std::vector<std::string> lines;
    switch (line) {
      case 0:
        lines = {"+ and - move LIMIT, the largest hidden number (at most 99), by one. The number",
                 "shown is LIMIT - LOW BORDER (the spread), not LIMIT; beside it, the class.",
                 "LIMIT stays at least LOW BORDER + the cells (" + cells + " now)."};
        break;
      case 1:
        lines = {"+ and - move LOW BORDER, the smallest hidden number (at least 1), by one.",
                 "It stays at most LIMIT - the cells (" + cells + " now): raise LIMIT first to go higher.",
                 "Esc goes on into LIMIT, whose spread and class then show."};
        break;
      default:
        lines = {std::string("+ and - change ") + (line == 2 ? "VERTICAL, the rows" : "HORIZONTAL, the columns") +
                     " of the board, from 2 to 6.",
                 "The board of the next game has this size; it grows by itself later."};
        break;
    }
    lines.push_back("Esc leaves the setting; other keys do nothing.");
    if (!app.comfort) lines.push_back("With --comfort, a value that cannot move says why.");
    for (auto& l : class_lines()) lines.push_back(std::move(l));
    return {"HELP: " + std::string(sumgrid::said::words(kLines[static_cast<std::size_t>(std::clamp(line, 0, 3))])),
            std::move(lines)};
  }

  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App&) const override {
    std::string line = editor_line(now.gs, now.at.line);
    if (waits.arrived(now) || line != editor_line(waits.before->gs, now.at.line)) return line;
    return {};
  }
};
constexpr EditorView kEditorView;

class MenuView final : public sumgrid::TextView {
 public:
  sumgrid::HelpPage help_page(const App& app, int) const override {
    std::vector<std::string> lines = {
        "The settings of the next game; they also travel with a saved game.", "",
        "UP, DOWN  move the bar      ENTER  change the setting under it      ESC  back",
        "", "LIMIT       the largest hidden number        LOW BORDER  the smallest",
        "VERTICAL    the board's rows (2 to 6)        HORIZONTAL  its columns (2 to 6)"};
    if (app.random.daily) lines.push_back("Daily games keep the first settings: changes here do not apply to them.");
    for (auto& l : class_lines()) lines.push_back(std::move(l));
    return {"HELP: OPTIN, THE OPTIONS", std::move(lines)};
  }

  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App& app) const override {
    if (!waits.arrived(now) && waits.before->menu_choice == now.menu_choice)
      return sumgrid::said::menu_stopped("options", kLines, now.menu_choice);
    std::string line = sumgrid::said::menu_line("options", kLines, now.menu_choice);
    // The note row 24 holds without the reading mode, said when the menu opens from outside.
    const auto* from = waits.before ? waits.before->at.view : nullptr;
    if (app.random.daily && waits.before && from != this && from != &kEditorView)
      line += "; daily games keep the first settings";
    return line;
  }
};
constexpr MenuView kMenuView;

// The focus of an editor is the value it changes.
void wait_in_editor(App& app, int line) {
  app.waiting = {&kEditorView, line, kTopRow + line, kValueColumn};
}

// Where the comfort mode says why a value did not move: right of the value, on LOW BORDER's
// row for LIMIT, whose own row holds the class there.
int note_row(int line) { return kTopRow + std::max(line, 1); }

// Comfort mode: `why` beside the editor of `line` when a "+" or "-" left its value as it was,
// and the note gone again at the next key. The cursor stays where the editor left it.
void note_unmoved(App& app, int line, int before, int after, std::string_view why) {
  if (!app.comfort) return;
  auto& con = app.con;
  const auto cursor = con.get_cursor();
  con.blank_at(note_row(line), kNoteColumn, console::kCols - kNoteColumn);
  if (before == after) con.text_at(note_row(line), kNoteColumn, why);
  con.set_cursor(cursor.first, cursor.second);
}

std::string bound_note(int bound, bool most) { return std::to_string(bound) + (most ? " IS THE MOST" : " IS THE LEAST"); }

int cells(const game::GameState& gs) { return gs.vertical * gs.horizontal; }

void limit_bounds(game::GameState& gs, int limit) {
  gs.limit = static_cast<Byte>(game::fitted_limit(limit, gs.low_border, cells(gs)));
}

void limit_display(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  con.blank_at(kTopRow, kClassColumn, 29);
  gs.number_spread = static_cast<Byte>(gs.limit - gs.low_border);
  auto margin = static_cast<Byte>(gs.number_spread - gs.last_cell);  // below 0 reads as 256 more
  gs.difficulty = static_cast<Byte>(game::class_of_margin(margin));
  con.write_text(game::class_of(gs.difficulty).option);
  con.set_cursor(kTopRow, kValueColumn);
  console::print_number(con, gs.number_spread, 2);
}

void limit_keys(App& app) {
  for (;;) {
    wait_in_editor(app, 0);
    Byte k = app.con.read_key();
    if (k == kPlus || k == kMinus) {
      const int before = app.game.gs.limit;
      limit_bounds(app.game.gs, before + (k == kPlus ? 1 : -1));
      limit_display(app);
      note_unmoved(app, 0, before, app.game.gs.limit, k == kPlus ? bound_note(99, true) : "LOWER LOW BORDER FIRST");
    } else if (k == key::esc) {
      note_unmoved(app, 0, 0, 1, {});
      app.con.blank_at(kTopRow, kClassColumn, 19);
      return;
    }
  }
}

void low_border_bounds(game::GameState& gs, int low) {
  gs.low_border = static_cast<Byte>(game::fitted_low_border(low, gs.limit, cells(gs)));
}

// VERTICAL and HORIZONTAL: one setting between its two bounds, shown on its own row.
void edit_dimension(App& app, Byte& value, Byte min, Byte max, int row) {
  auto& con = app.con;
  int v = value;
  for (;;) {
    if (v < min) v = min;
    if (v > max) v = max;
    value = static_cast<Byte>(v);
    con.set_cursor(row, kValueColumn);
    console::print_number(con, value, 2);
    for (;;) {
      wait_in_editor(app, row - kTopRow);
      Byte k = con.read_key();
      if (k == key::esc) {
        note_unmoved(app, row - kTopRow, 0, 1, {});
        return;
      }
      if (k == kPlus || k == kMinus) {
        v = value + (k == kPlus ? 1 : -1);
        const int fitted = std::min(std::max(v, static_cast<int>(min)), static_cast<int>(max));
        note_unmoved(app, row - kTopRow, value, fitted, bound_note(k == kPlus ? max : min, k == kPlus));
        break;
      }
    }
  }
}

}  // namespace

const sumgrid::TextView& options_menu_view() { return kMenuView; }
const sumgrid::TextView& option_editor_view() { return kEditorView; }

void edit_limit(App& app) {
  limit_bounds(app.game.gs, app.game.gs.limit);
  limit_display(app);
  limit_keys(app);
}

void edit_low_border(App& app) {
  low_border_bounds(app.game.gs, app.game.gs.low_border);
  for (;;) {
    app.con.set_cursor(kTopRow + 1, kValueColumn);
    console::print_number(app.con, app.game.gs.low_border, 2);
    Byte k;
    do {
      wait_in_editor(app, 1);
      k = app.con.read_key();
    } while (k != kPlus && k != kMinus && k != key::esc);
    if (k == key::esc) {
      note_unmoved(app, 1, 0, 1, {});
      break;
    }
    const int before = app.game.gs.low_border;
    low_border_bounds(app.game.gs, before + (k == kPlus ? 1 : -1));
    note_unmoved(app, 1, before, app.game.gs.low_border, k == kPlus ? "RAISE LIMIT FIRST" : bound_note(1, false));
  }
  // Leaving LOW BORDER shows the spread and class it gives and goes on as the LIMIT editor.
  limit_display(app);
  limit_keys(app);
}

void edit_vertical(App& app) {
  auto& gs = app.game.gs;
  edit_dimension(app, gs.vertical, gs.vertical_min, gs.vertical_max, kTopRow + 2);
}

void edit_horizontal(App& app) {
  auto& gs = app.game.gs;
  edit_dimension(app, gs.horizontal, gs.horizontal_min, gs.horizontal_max, kTopRow + 3);
}

Step options_menu(App& app) {
  auto& con = app.con;
  console::select_menu_line(con, app.menu, kLines, 0);
  sumgrid::show_daily_note(app);
  for (;;) {
    console::draw_menu(con, app.menu, kLines, kTopRow, kColumn);
    con.set_cursor(kTopRow + kRows, kColumn);  // under the last line, where the menu leaves it
    app.waiting = {&kMenuView, app.menu.choice, kTopRow + app.menu.choice, kColumn};
    switch (console::read_menu_input(con, app.menu, kLines, kTopRow, kColumn)) {
      case console::MenuInput::choose:
        option_at(app.menu.choice).edit(app);
        break;
      case console::MenuInput::leave:
        for (int row = kTopRow; row < kTopRow + kRows; ++row) con.blank_at(row, kColumn, 15);
        return Step::menu_start;
      case console::MenuInput::redraw:
        break;
    }
  }
}

}  // namespace settings
