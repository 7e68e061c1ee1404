// WRITE POINTS: the name of a result typed on row 22, and the result into its table.
#include <filesystem>
#include <string>
#include <string_view>

#include "console/codepage.h"
#include "console/field.h"
#include "fault_message.h"
#include "pages.h"
#include "storage/shared_scores.h"

namespace pages {

using storage::ResultFate;

namespace {

// Under the page after a result that the machine-wide table could not take.
constexpr std::string_view kKeptInOwnTable = "NOT IN THE SHARED TABLE - KEPT IN ";
constexpr std::string_view kNotKept = "NOT RECORDED: NEITHER THE SHARED TABLE NOR YOUR OWN COULD BE WRITTEN";

// A path as screen cells, for the rest of the line after `kKeptInOwnTable`.
std::string glyph_path(const std::filesystem::path& path) {
  return console::ascii_tail(path.string(), console::kCols - kKeptInOwnTable.size());
}

std::string typed_name(const game::GameState& gs) { return sumgrid::said::typed(gs.bytes().subspan(40, 6), '$'); }

// The name entry says the result it is for and what it wants as it opens, then each change of
// the field.
class NameView final : public sumgrid::TextView {
 public:
  sumgrid::HelpPage help_page(const App& app, int) const override {
    using sumgrid::said::num;
    const auto& gs = app.game.gs;
    return {"HELP: WRITE POINTS",
            {"The game is over: level " + num(gs.level) + ", " + num(gs.found_count) + " cells found.", "",
             "Type your name after \x88\x8C\x85= (up to 6 characters; more overwrite the last one)",
             "and press Enter: the result goes into the high-score table of its class,",
             "which then shows. Esc writes no result and shows the table as it is.",
             app.comfort ? "Backspace erases the character before the cursor."
                         : "Backspace and Left step back without erasing; what you type replaces it."}};
  }

  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App&) const override {
    using sumgrid::said::num;
    const auto& gs = now.gs;
    if (waits.arrived(now))
      return "game over; level " + num(gs.level) + ", found " + num(gs.found_count) + "; name for the " +
             sumgrid::said::words(game::class_of(gs.difficulty).table) + " table, up to 6, Enter";
    return waits.before ? sumgrid::said::field_echo("name", typed_name(waits.before->gs), typed_name(gs)) : "";
  }
};
constexpr NameView kNameView;

// The note under the pages that tells where the result went.
std::string note_of(const storage::ResultWrite& put, const std::filesystem::path& own) {
  if (put.below_table) return std::string(storage::kBelowTable);
  if (!put.fell_back) return {};
  return put.fate == ResultFate::own_table ? std::string(kKeptInOwnTable) + glyph_path(own) : std::string(kNotKept);
}

}  // namespace

const sumgrid::TextView& score_name_view() { return kNameView; }

PointsWritten write_points(App& app) {
  auto& gs = app.game.gs;
  PointsWritten out{ResultFate::declined, storage::tables_for(app.files, app.random, app.game.seeded_game), {}};
  app.con.text_at(21, 0, "WRITE POINTS  ");
  app.con.new_line();
  app.con.set_cursor(22, 0);
  app.con.write_text(storage::kNamePrompt);
  auto answer = [&] {
    const sumgrid::FieldWait field(app, kNameView, 0);
    return console::edit_field(app.con, gs.score_name(), 6, "$", console::FieldKind::name, app.field_style());
  }();
  if (answer != console::FieldResult::accepted) return out;

  storage::set_score_class(app.game, gs.difficulty);
  auto put = storage::put_result(app.files, out.shown, gs.score_file_name, gs.score_buffer,
                                 storage::result_entry(app.game));
  if (put.write.table) storage::keep_in_record(app.game, *put.write.table);
  if (put.write.handle) gs.file_handle = *put.write.handle;
  show_faults(app, put.write.faults);
  out = {put.fate, put.shown, note_of(put, app.files.dir)};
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

}  // namespace pages
