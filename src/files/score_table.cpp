#include "score_table.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "console/field.h"
#include "console/numbers.h"
#include "data_dir.h"
#include "file_ops.h"
#include "files.h"
#include "seed_tables.h"
#include "shared_scores.h"

namespace files {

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

// A path as screen cells: ASCII as it is, any other byte as "?"; the end kept when it is too
// long for the rest of the line.
std::string glyph_path(const std::filesystem::path& path) {
  std::string text = path.string();
  for (char& c : text)
    if (static_cast<Byte>(c) < 0x20 || static_cast<Byte>(c) >= 0x7F) c = '?';
  std::size_t room = 80 - kKeptInOwnTable.size();
  if (text.size() > room) text = "..." + text.substr(text.size() - (room - 3));
  return text;
}

// The texts of these pages each end their line.
void line_at(console::Console& con, int row, int col, std::string_view text) {
  con.text_at(row, col, text);
  con.new_line();
}

// The whole table of an open file, or nothing when it cannot be read (after the read message).
std::optional<ScoreTable> read_table(App& app, File& f) {
  std::uint64_t length = file_length(f);
  if (length > kMaxTableBytes) {
    print_message(app, kReadFailed);
    return std::nullopt;
  }
  file_rewind(f);
  std::vector<Byte> bytes(static_cast<std::size_t>(length));
  auto got = file_read(app, f, bytes);
  if (!got) return std::nullopt;
  return parse_table(std::span<const Byte>(bytes).first(*got));
}

void draw_line(console::Console& con, int k, const ScoreEntry& e) {
  int row = 4 + k;
  console::Attr normal = con.facts.normal_attr;
  console::number_at(con, row, 11, static_cast<std::uint16_t>(k + 1), 2);
  con.set_cursor(row, 14);
  con.write_glyphs(as_chars(shown_name(e)));  // bytes from the file, shown as they are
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
  line_at(app.con, 0, 50, kClassNames[std::min<int>(app.game.gs.viewed_difficulty, kClasses - 1)]);
  std::size_t shown = std::min(table.size(), kShownEntries);
  for (std::size_t k = 0; k < shown; ++k) draw_line(app.con, static_cast<int>(k), table[k]);
}

// The machine-wide tables serve unseeded games only: a seeded run keeps its own, in the seed's
// folder of the data directory.
bool shared_in_use(const App& app, bool seeded) {
  return !app.files.shared_scores.dir.empty() && !(seeded && app.random.seed);
}

const std::filesystem::path& tables_dir(const App& app, bool seeded) {
  return shared_in_use(app, seeded) ? app.files.shared_scores.dir : app.files.dir;
}

void show_scores(App& app) {
  TablesDir tables(app, true);  // a seeded run shows the seed's tables
  show_tables(app, tables_dir(app, true), {});
}

void show_tables(App& app, const std::filesystem::path& dir, std::string_view note) {
  auto& gs = app.game.gs;
  gs.viewed_difficulty = static_cast<Byte>(std::min<int>(gs.difficulty, kClasses - 1));
  for (;;) {
    app.con.clear_area(0, 0, 24, 80);
    set_score_class(app.game, gs.viewed_difficulty);
    int lines = -1;  // the lines on the page; -1: no table
    if (auto f = file_open_in(app, dir, gs.score_file_name)) {
      auto table = read_table(app, *f);
      file_close(app, *f);
      if (table) keep_in_record(app.game, *table);
      draw_score_page(app, table.value_or(ScoreTable{}));
      lines = static_cast<int>(std::min(table ? table->size() : 0, kShownEntries));
    } else {
      app.con.set_cursor(11, 11);
      app.con.write_attr_text("SORRY THERE ISN'T WRITED RESULTTS ", kSorryAttr);
      app.con.new_line();
    }
    line_at(app.con, 22, 11, "PRESS A KEY <------->TO CONTINIUE    ,ESC -FINISH ");
    if (!note.empty()) {
      app.con.set_cursor(23, 0);
      app.con.write_glyphs(note.substr(0, 80));
    }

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

bool record_result(App& app, const ScoreEntry& e) {
  auto& gs = app.game.gs;
  // Read, insert and write as one step against other games ending at the same moment.
  FileLock::Failure why = FileLock::Failure::cannot_open;
  auto disk = disk_name(gs.score_file_name);
  auto lock = disk && make_data_dir(app.files.dir) ? FileLock::acquire(app.files.dir, *disk, kLockPatience, &why)
                                             : std::nullopt;
  if (!lock) {
    print_message(app, why == FileLock::Failure::busy ? kWriteFailed : kCreateFailed);
    return false;
  }
  ScoreTable table;
  if (auto f = file_open(app, gs.score_file_name)) {
    auto read = read_table(app, *f);
    file_close(app, *f);
    if (!read) return false;
    table = std::move(*read);
  } else if (name_taken(app.files, gs.score_file_name)) {
    return false;  // something we cannot read stands there: it is not ours to replace
  }
  insert_result(table, e);
  keep_in_record(app.game, table);
  auto out = file_create(app, gs.score_file_name);
  if (!out) return false;
  bool written = file_write(app, *out, table_bytes(table));
  return file_close(app, *out) && written;
}

Step write_points(App& app) {
  TablesDir tables(app, app.game.seeded_game);
  auto& gs = app.game.gs;
  line_at(app.con, 21, 0, "WRITE POINTS  ");
  app.con.set_cursor(22, 0);
  app.con.write_text(kNamePrompt);
  app.waiting = {sumgrid::WaitingAt::Place::score_name, 0, -1, -1};
  auto answer = console::edit_field(app.con, gs.score_name(), 6, "$", console::FieldKind::name);

  // The tables shown afterwards are the ones that hold the result.
  std::filesystem::path shown = tables_dir(app, app.game.seeded_game);
  std::string note;
  if (answer == console::FieldResult::accepted) {
    set_score_class(app.game, gs.difficulty);
    ScoreEntry e = result_entry(app.game);
    bool recorded = false;
    if (!shared_in_use(app, app.game.seeded_game)) {
      recorded = record_result(app, e);
    } else if (record_shared(app, e)) {
      recorded = true;
    } else {
      // Nothing lost: the player's own table takes it, and the page says so.
      shown = app.files.dir;
      recorded = record_result(app, e);
      note = recorded ? std::string(kKeptInOwnTable) + glyph_path(app.files.dir) : std::string(kNotKept);
    }
    if (recorded)
      app.result_settled = true;
    else
      app.con.read_key();  // the message stays until it is seen; the game is kept for later
    app.con.blank_at(21, 0, 15);
  } else {
    app.result_settled = true;  // the player chose to record nothing
  }

  show_tables(app, shown, note);  // the tables the result went to
  app.con.clear_screen();
  return Step::menu;
}

}  // namespace files
