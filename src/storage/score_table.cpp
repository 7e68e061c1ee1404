#include "score_table.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/seed_line.h"
#include "console/codepage.h"
#include "console/field.h"
#include "console/numbers.h"
#include "data_dir.h"
#include "fault_message.h"
#include "file_ops.h"
#include "files.h"
#include "seed_tables.h"
#include "shared_scores.h"

namespace storage {

namespace {

using console::key::enter;
using console::key::esc;

constexpr int kDigitAt = 5;  // "score0.dat": the class digit
constexpr console::Attr kSorryAttr = 0x84;

constexpr std::string_view kClassNames[kClasses] = {"NORMAL  ", "HARD  ", "VERY  HARD  ",
                                                    "SUPER  HARD  "};

// Under the page after a result that the machine-wide table could not take.
constexpr std::string_view kKeptInOwnTable = "NOT IN THE SHARED TABLE - KEPT IN ";
constexpr std::string_view kNotKept = "NOT RECORDED: NEITHER THE SHARED TABLE NOR YOUR OWN COULD BE WRITTEN";

// A path as screen cells, for the rest of the line after `kKeptInOwnTable`.
std::string glyph_path(const std::filesystem::path& path) {
  return console::ascii_tail(path.string(), console::kCols - kKeptInOwnTable.size());
}

// The texts of these pages each end their line.
void line_at(console::Console& con, int row, int col, std::string_view text) {
  con.text_at(row, col, text);
  con.new_line();
}

// The bytes of an open table file, or the read fault.
Outcome<std::vector<Byte>> read_table(File& f) {
  std::uint64_t length = file_length(f);
  if (length > kMaxTableBytes) return f.fault(Fault::Kind::read);
  file_rewind(f);
  std::vector<Byte> bytes(static_cast<std::size_t>(length));
  auto got = file_read(f, bytes);
  if (!got) return *got.fault();
  bytes.resize(*got);
  return bytes;
}

void draw_line(console::Console& con, int k, const ScoreEntry& e) {
  int row = 4 + k;
  console::Attr normal = con.facts.normal_attr;
  console::number_at(con, row, 11, static_cast<std::uint16_t>(k + 1), 2);
  con.set_cursor(row, 14);
  con.write_text(as_chars(shown_name(e)));  // tab, CR, LF and bell act as anywhere else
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

}  // namespace

ScoreEntry result_entry(const sumgrid::GameInPlay& game) {
  const auto& gs = game.gs;
  ScoreEntry e;
  e.found = gs.found_count;
  auto name = gs.bytes().subspan(offsetof(game::GameState, entry_text), e.player_name.size());
  std::copy(name.begin(), name.end(), e.player_name.begin());
  e.hours = game.clock_hours;
  e.minutes = gs.elapsed_minutes;
  e.seconds = gs.elapsed_seconds;
  e.level = gs.level;
  return e;
}

void set_score_class(sumgrid::GameInPlay& game, Byte d) {
  game.gs.score_file_name[kDigitAt] = static_cast<Byte>('0' + std::min<int>(d, kClasses - 1));
}

void keep_in_record(sumgrid::GameInPlay& game, const ScoreTable& table) {
  auto bytes = table_bytes(table);
  std::size_t n = std::min(bytes.size(), game.gs.score_buffer.size());
  std::copy_n(bytes.begin(), n, game.gs.score_buffer.begin());
  game.gs.score_size = static_cast<std::uint16_t>(n);
}

std::string_view class_name(int d) { return kClassNames[std::clamp(d, 0, kClasses - 1)]; }

void draw_score_page(App& app, const ScoreTable& table) {
  app.con.clear_area(0, 0, 24, 80);
  line_at(app.con, 0, 0, "H I G H        R E S U L T S:             :");
  line_at(app.con, 2, 15, "\x88\x8C\x85");  // "ИМЕ"
  line_at(app.con, 2, 36, "FINDED  ");
  line_at(app.con, 2, 63, "LEVL");
  line_at(app.con, 2, 50, "TIME ");
  line_at(app.con, 0, 50, class_name(app.game.gs.viewed_difficulty));
  std::size_t shown = std::min(table.size(), kShownEntries);
  for (std::size_t k = 0; k < shown; ++k) draw_line(app.con, static_cast<int>(k), table[k]);
}

// The machine-wide tables serve unseeded games only: a seeded run keeps its own, in the seed's
// folder of the data directory.
Tables tables_for(const App& app, bool seeded) {
  if (seeded && app.random.seed) return {Tables::Kind::seed, seed_tables_dir(app.files.dir, app.random.seed->seed(), app.random.daily)};
  if (!app.files.shared_scores.dir.empty()) return {Tables::Kind::shared, app.files.shared_scores.dir};
  return {Tables::Kind::own, app.files.dir};
}

void show_scores(App& app) {
  show_tables(app, tables_for(app, true), {});  // a seeded run shows the seed's tables
}

void show_tables(App& app, const Tables& tables, std::string_view note) {
  auto& gs = app.game.gs;
  gs.viewed_difficulty = static_cast<Byte>(std::min<int>(gs.difficulty, kClasses - 1));
  for (;;) {
    app.con.clear_area(0, 0, 24, 80);
    int lines = -1;  // the lines on the page; -1: no table
    set_score_class(app.game, gs.viewed_difficulty);
    if (auto f = file_open_in(app, tables.dir, gs.score_file_name)) {
      auto read = read_table(*f);
      file_close(app, *f);
      ScoreTable table;
      if (read) {
        table = parse_table(*read);
        keep_in_record(app.game, table);
      } else {
        show_fault(app, *read.fault());
      }
      draw_score_page(app, table);
      lines = static_cast<int>(std::min(table.size(), kShownEntries));
    } else {
      show_fault(app, *f.fault());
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
    if (tables.kind == Tables::Kind::seed) sumgrid::draw_seed_line(app, true);

    // The focus: the start of the best entry, or the page's prompt when it has none.
    const sumgrid::WaitingAt here{sumgrid::WaitingAt::Place::scores, lines, lines > 0 ? 4 : 22, 11};
    for (;;) {
      app.waiting = here;
      console::Input in = app.con.read_input();
      int step = 0;
      if (const auto* m = std::get_if<console::Mouse>(&in)) {
        // The wheel pages as Left and Right do: up to the previous class, down to the next.
        if (m->kind == console::Mouse::Kind::wheel_up) step = -1;
        if (m->kind == console::Mouse::Kind::wheel_down) step = 1;
        if (step == 0) continue;
      } else {
        Byte k = std::get<Byte>(in);
        if (k == esc || k == enter) {
          app.con.clear_area(0, 0, 24, 80);
          return;
        }
        if (k != console::key::extended) continue;
        // Only Left and Right end an extended key here; whatever comes before them is dropped.
        while (step == 0) {
          app.waiting = here;
          Byte scan = app.con.read_key();
          if (scan == console::key::left) step = -1;
          if (scan == console::key::right) step = 1;
        }
      }
      gs.viewed_difficulty =
          static_cast<Byte>(std::clamp(gs.viewed_difficulty + step, 0, kClasses - 1));
      break;
    }
  }
}

TableWrite record_result(App& app, const std::filesystem::path& dir, const ScoreEntry& e) {
  auto& gs = app.game.gs;
  TableWrite out;
  // Read, insert and write as one step against other games ending at the same moment.
  FileLock::Failure why = FileLock::Failure::cannot_open;
  auto disk = disk_name(gs.score_file_name);
  auto lock = disk && make_tables_dir(app.files.dir, dir) ? FileLock::acquire(dir, *disk, kLockPatience, &why)
                                                     : std::nullopt;
  if (!lock) {
    auto kind = why == FileLock::Failure::busy ? Fault::Kind::write : Fault::Kind::create;
    out.faults.push_back(fault_on(kind, gs.score_file_name));
    return out;
  }
  // The table area as the read leaves it: the file's bytes over what the record held.
  std::vector<Byte> area(gs.score_buffer.begin(), gs.score_buffer.end());
  ScoreTable table;
  if (auto f = file_open_in(app, dir, gs.score_file_name)) {
    auto read = read_table(*f);
    file_close(app, *f);
    if (!read) {
      out.faults.push_back(*read.fault());
      return out;
    }
    if (read->size() > area.size()) area.resize(read->size());
    std::copy(read->begin(), read->end(), area.begin());
    table = parse_table(*read);
  } else {
    out.faults.push_back(*f.fault());  // the first result of a table: the file is made next
    // What stands there and does not open (read-only, not a plain file) is not ours to
    // replace: creating the file fails on it.
    if (name_taken(dir, gs.score_file_name)) {
      out.faults.push_back(fault_on(Fault::Kind::create, gs.score_file_name));
      return out;
    }
  }
  insert_result(table, e, area);
  keep_in_record(app.game, table);
  auto written = file_replace(app, dir, gs.score_file_name, table_bytes(table));
  if (!written) {
    out.faults.push_back(*written.fault());
    return out;
  }
  out.recorded = true;
  return out;
}

PointsWritten record_points(App& app) {
  auto& gs = app.game.gs;
  PointsWritten out{ResultFate::declined, tables_for(app, app.game.seeded_game), {}};
  line_at(app.con, 21, 0, "WRITE POINTS  ");
  app.con.set_cursor(22, 0);
  app.con.write_text(kNamePrompt);
  app.waiting = {sumgrid::WaitingAt::Place::score_name, 0, -1, -1};
  auto answer = console::edit_field(app.con, gs.score_name(), 6, "$", console::FieldKind::name,
                                    app.field_style());
  if (answer != console::FieldResult::accepted) return out;

  set_score_class(app.game, gs.difficulty);
  ScoreEntry e = result_entry(app.game);
  out.fate = ResultFate::not_recorded;
  if (out.shown.kind != Tables::Kind::shared) {
    auto written = record_result(app, out.shown.dir, e);
    show_faults(app, written.faults);
    if (written) out.fate = out.shown.kind == Tables::Kind::seed ? ResultFate::seed_table : ResultFate::own_table;
  } else if (auto sent = record_shared(app, e)) {
    out.fate = ResultFate::shared_table;
    if (*sent == SharedRecord::below_table) out.note = kBelowTable;
  } else {
    show_fault(app, *sent.fault());
    // Nothing lost: the player's own table takes it, and the page says so.
    out.shown = {Tables::Kind::own, app.files.dir};
    auto written = record_result(app, app.files.dir, e);
    show_faults(app, written.faults);
    if (written) out.fate = ResultFate::own_table;
    out.note = written ? std::string(kKeptInOwnTable) + glyph_path(app.files.dir) : std::string(kNotKept);
  }
  // The message stays until it is seen; the game is kept for later.
  if (out.fate == ResultFate::not_recorded) app.con.read_key();
  app.con.blank_at(21, 0, 15);
  return out;
}

Step show_points(App& app, const PointsWritten& written) {
  show_tables(app, written.shown, written.note);
  app.con.clear_screen();
  return Step::menu;
}

PointsWritten write_points(App& app) {
  PointsWritten written = record_points(app);
  written.next = show_points(app, written);
  return written;
}

}  // namespace storage
