// The viewer of the high-score tables: a page a class, Left and Right (and the wheel) to the
// classes beside it, Esc or Enter to leave.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "app/bottom_row.h"
#include "console/numbers.h"
#include "fault_message.h"
#include "pages.h"
#include "record/difficulty.h"

namespace pages {

using game::Byte;
using storage::Fault;
using storage::ScoreEntry;
using storage::ScoreTable;

namespace {

constexpr std::size_t kShownEntries = 17;  // rows 4 to 20
constexpr console::Attr kSorryAttr = 0x84;

// A page says its class and its best entry: name, found, time and level.
class PageView final : public sumgrid::TextView {
 public:
  sumgrid::HelpPage help_page(const App&, int) const override {
    return {"HELP: THE HIGH-SCORE TABLES",
            {"One table a class: NORMAL, HARD, VERY HARD, SUPER HARD. Higher LEVL first,",
             "then more cells FINDED; an equal result goes after the older one. TIME does",
             "not rank.",
             "",
             "LEFT, RIGHT  the table of the class before, after (the wheel too)",
             "ENTER, ESC   leave the tables",
             "",
             "\x88\x8C\x85  the player's name       FINDED  cells found by guesses",
             "TIME  the time played (1\xB7. 05:09 is 1 hour, 5 minutes, 9 seconds)",
             "",
             "A table with no result yet shows CAN'T OPEN FILE and SORRY THERE ISN'T WRITED",
             "RESULTTS: the first result of its class makes the file.",
             "",
             "After F5, or any arrow or function key other than Left and Right, the tables",
             "wait for Left or Right: until one comes, Enter and Esc do nothing."}};
  }

  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App&) const override {
    const auto& gs = now.gs;
    if (!waits.arrived(now) && waits.before->gs.viewed_difficulty == gs.viewed_difficulty) return {};
    using sumgrid::said::num;
    std::string line = sumgrid::said::words(game::class_of(gs.viewed_difficulty).table) + " table: ";
    // What goes on from a page, said once as the viewer opens: other keys are dropped here.
    const std::string keys = waits.before && waits.before->at.view == this ? "" : "; Left, Right: tables; Esc: out";
    if (now.at.line <= 0) return line + "no results" + keys;
    const auto best = storage::parse_table(std::span(gs.score_buffer).first(storage::kEntrySize)).front();
    const auto shown = storage::shown_name(best);
    const std::string name(shown.begin(), shown.end());
    std::string time = num(best.minutes) + ":" + (best.seconds < 10 ? "0" : "") + num(best.seconds);
    if (best.hours != 0) time = num(best.hours) + ":" + (best.minutes < 10 ? "0" : "") + time;
    return line + "1 of " + num(now.at.line) + ", " + (name.empty() ? "no name" : name) + ", found " +
           num(best.found) + ", " + time + ", level " + num(best.level) + keys;
  }
};
constexpr PageView kPageView;

// The texts of these pages each end their line.
void line_at(console::Console& con, int row, int col, std::string_view text) {
  con.text_at(row, col, text);
  con.new_line();
}

void draw_line(console::Console& con, int k, const ScoreEntry& e) {
  int row = 4 + k;
  console::Attr normal = con.facts.normal_attr;
  console::number_at(con, row, 11, static_cast<std::uint16_t>(k + 1), 2);
  con.set_cursor(row, 14);
  con.write_text(storage::as_chars(storage::shown_name(e)));  // tab, CR, LF and bell act as anywhere else
  con.set_cursor(row, 20);
  con.fill_cells('.', normal, 22);
  console::number_at(con, row, 40, e.found, 3);
  if (e.hours != 0) {
    console::number_at(con, row, 46, e.hours, 1);
    con.write_text("\xB7.");  // "ч." (hours) in MIK
    con.new_line();
  }
  console::number_at(con, row, 50, e.minutes, 2);
  con.set_cursor(row, 52);
  con.fill_cells(':', normal, 1);
  console::number_at(con, row, 53, e.seconds, 2);
  console::number_at(con, row, 65, e.level, 2);
}

// Header, lines and prompt of a table that was read (or could not be, then empty).
void draw_table(App& app, const ScoreTable& table) {
  app.con.clear_area(0, 0, 24, 80);
  line_at(app.con, 0, 0, "H I G H        R E S U L T S:             :");
  line_at(app.con, 2, 15, "\x88\x8C\x85");  // "ИМЕ"
  line_at(app.con, 2, 36, "FINDED  ");
  line_at(app.con, 2, 63, "LEVL");
  line_at(app.con, 2, 50, "TIME ");
  line_at(app.con, 0, 50, game::class_of(app.game.gs.viewed_difficulty).table);
  std::size_t shown = std::min(table.size(), kShownEntries);
  for (std::size_t k = 0; k < shown; ++k) draw_line(app.con, static_cast<int>(k), table[k]);
}

// The page of the class in view, with `note` under it: its table, or what kept it from being
// read. The lines it shows; -1 when there is no table at all.
int draw_page(App& app, const storage::Tables& tables, std::string_view note) {
  auto& gs = app.game.gs;
  app.con.clear_area(0, 0, 24, 80);
  storage::set_score_class(app.game, gs.viewed_difficulty);
  int lines = -1;
  auto read = storage::read_score_table(app.files, tables.dir, gs.score_file_name);
  if (read || read.fault()->kind != Fault::Kind::open) {
    ScoreTable table;
    if (read) {
      table = *read;
      storage::keep_in_record(app.game, table);
    } else {
      show_fault(app, *read.fault());  // the page, drawn next, clears it again
    }
    draw_table(app, table);
    lines = static_cast<int>(std::min(table.size(), kShownEntries));
  } else {
    show_fault(app, *read.fault());
    app.con.set_cursor(11, 11);
    app.con.write_attr_text("SORRY THERE ISN'T WRITED RESULTTS ", kSorryAttr);
    app.con.new_line();
  }
  line_at(app.con, 22, 11, "PRESS A KEY <------->TO CONTINIUE    ,ESC -FINISH ");
  if (!note.empty()) {
    app.con.set_cursor(23, 0);
    app.con.write_glyphs(note.substr(0, 80));
  }
  // Whose table this is, as the play screen names its run.
  if (tables.kind == storage::Tables::Kind::seed) sumgrid::show_seed_label(app, true);
  return lines;
}

// Waits on a page for a key that leaves it (0) or pages to the class before (-1) or after (1).
int page_key(App& app, const sumgrid::WaitingAt& here) {
  for (;;) {
    app.waiting = here;
    console::Input in = app.con.read_input();
    if (const auto* m = std::get_if<console::Mouse>(&in)) {
      // The wheel pages as Left and Right do: up to the previous class, down to the next.
      if (m->kind == console::Mouse::Kind::wheel_up) return -1;
      if (m->kind == console::Mouse::Kind::wheel_down) return 1;
      continue;
    }
    Byte k = std::get<Byte>(in);
    if (k == console::key::esc || k == console::key::enter) return 0;
    if (k != console::key::extended) continue;
    // Only Left and Right end an extended key here; whatever comes before them is dropped.
    for (;;) {
      app.waiting = here;
      Byte scan = app.con.read_key();
      if (scan == console::key::left) return -1;
      if (scan == console::key::right) return 1;
    }
  }
}

}  // namespace

const sumgrid::TextView& table_page_view() { return kPageView; }

void show_tables(App& app, const storage::Tables& tables, std::string_view note) {
  auto& gs = app.game.gs;
  gs.viewed_difficulty = static_cast<Byte>(std::min<int>(gs.difficulty, game::kLastClass));
  for (;;) {
    const int lines = draw_page(app, tables, note);
    // The focus: the start of the best entry, or the page's prompt when it has none.
    const int step = page_key(app, {&kPageView, lines, lines > 0 ? 4 : 22, 11});
    if (step == 0) {
      app.con.clear_area(0, 0, 24, 80);
      return;
    }
    gs.viewed_difficulty = static_cast<Byte>(std::clamp(gs.viewed_difficulty + step, 0, game::kLastClass));
  }
}

void show_scores(App& app) {
  show_tables(app, storage::tables_for(app.files, app.random, true), {});  // a seeded run shows the seed's tables
}

}  // namespace pages
