#include "save_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "console/field.h"
#include "file_ops.h"
#include "files.h"

namespace files {

namespace {

constexpr int kMaxBoardLines = game::kMaxLines;
constexpr int kLastRow = console::kRows - 1;
// Nothing of the board is written in the last column, so no output wraps or scrolls.
constexpr int kLastColumn = console::kCols - 2;
constexpr std::string_view kSaveTitle = "WRITE GAME ";
constexpr std::string_view kLoadTitle = "\x87\x80\x90\x85\x84\x88 \x88\x83\x90\x80";  // "ЗАРЕДИ ИГРА"

bool line_count_ok(Byte n) { return n >= 1 && n <= kMaxBoardLines; }

bool score_name_ok(const GameState& gs) {
  static constexpr std::string_view kPattern = "score?.dat";
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    Byte b = gs.score_file_name[i];
    if (kPattern[i] == '?' ? (b < '0' || b > '3') : b != static_cast<Byte>(kPattern[i])) return false;
  }
  return gs.score_file_name[kPattern.size()] == 0;
}

// Title on row 21, prompt on row 22, the name typed into save_name from column 5.
bool enter_name(App& app, std::string_view title) {
  app.con.set_cursor(21, 0);
  app.con.write_text(title);
  app.con.new_line();
  app.con.set_cursor(22, 0);
  app.con.write_text(kNamePrompt);
  return console::edit_field(app.con, app.gs.save_name_field(), 3, ".sav", console::FieldKind::name) ==
         console::FieldResult::accepted;
}

}  // namespace

std::string_view fault_name(SaveFault f) {
  switch (f) {
    case SaveFault::none: return "none";
    case SaveFault::size: return "size";
    case SaveFault::rows: return "rows";
    case SaveFault::columns: return "columns";
    case SaveFault::last_cell: return "last_cell";
    case SaveFault::selected_cell: return "selected_cell";
    case SaveFault::reveal_count: return "reveal_count";
    case SaveFault::revealed_cells: return "revealed_cells";
    case SaveFault::board_rows: return "board_rows";
    case SaveFault::board_columns: return "board_columns";
    case SaveFault::difficulty: return "difficulty";
    case SaveFault::size_bounds: return "size_bounds";
    case SaveFault::score_file_name: return "score_file_name";
  }
  return "?";
}

SaveFault check_record(const GameState& gs) {
  const int v = gs.vertical, h = gs.horizontal;
  if (!line_count_ok(gs.vertical)) return SaveFault::rows;
  if (!line_count_ok(gs.horizontal)) return SaveFault::columns;
  if (gs.last_cell != v * h - 1) return SaveFault::last_cell;
  if (gs.selected_cell > gs.last_cell && gs.selected_cell != game::kNoCell) return SaveFault::selected_cell;
  if (gs.reveal_count > gs.last_cell) return SaveFault::reveal_count;
  // F1 draws among cells 1 to last_cell until it finds one not yet marked, for as long as the
  // count says there is one.
  auto marked = std::count(gs.cell_mark.begin() + 1, gs.cell_mark.begin() + gs.last_cell + 1,
                           game::kRevealMark);
  if (marked > gs.reveal_count) return SaveFault::revealed_cells;
  // The board grows in play up to the arrays' 8 x 8, so its place must leave room for that
  // board: column totals two rows below its last row, three digits under its last column.
  if (gs.board_top + kMaxBoardLines + 2 > kLastRow) return SaveFault::board_rows;
  if (gs.board_left + 4 * (kMaxBoardLines - 1) + 2 > kLastColumn) return SaveFault::board_columns;
  if (gs.difficulty > 3) return SaveFault::difficulty;
  // The options editors keep VERTICAL and HORIZONTAL within these; past 8 the totals overrun.
  if (!line_count_ok(gs.vertical_min) || !line_count_ok(gs.vertical_max) ||
      !line_count_ok(gs.horizontal_min) || !line_count_ok(gs.horizontal_max))
    return SaveFault::size_bounds;
  if (!score_name_ok(gs)) return SaveFault::score_file_name;
  return SaveFault::none;
}

std::optional<GameState> parse_save_image(std::span<const Byte> bytes, SaveFault* fault) {
  SaveFault found = SaveFault::size;
  std::optional<GameState> gs;
  if (bytes.size() == kSaveSize) {
    gs.emplace();
    std::memcpy(&*gs, bytes.data(), kSaveSize);
    found = check_record(*gs);
    if (found != SaveFault::none) gs.reset();
  }
  if (fault) *fault = found;
  return gs;
}

void move_clock_start(GameState& gs, const console::TimeOfDay& now) {
  // Saved times are 0 to 59, but a file may hold any byte: the start stays a time of day.
  auto wrap = [](int v) { return (v % 60 + 60) % 60; };
  int seconds = now.seconds - gs.elapsed_seconds;
  int borrow = seconds < 0 ? 1 : 0;
  seconds = wrap(seconds);
  int minutes = wrap(now.minutes - gs.elapsed_minutes - borrow);
  gs.start_time[GameState::kStartMinutes] = static_cast<Byte>(minutes);
  gs.start_time[GameState::kStartHours] = now.hours;
  gs.start_time[GameState::kStartHundredths] = now.hundredths;
  gs.start_time[GameState::kStartSeconds] = static_cast<Byte>(seconds);
}

void install_game(App& app, const GameState& loaded) {
  app.gs = loaded;
  app.seeded_game = false;  // a saved game carries no seed: it plays on from the clock
  // Draws remembered from a smaller board could keep F1 from ever finding its cell.
  app.draws.recent_numbers.fill(0);
  app.draws.recent_pos = 0;
  move_clock_start(app.gs, app.con.read_clock());
}

Step save_game(App& app) {
  if (enter_name(app, kSaveTitle)) {
    if (auto f = file_create(app, app.gs.save_name_field(), NameRule::saved_game)) {
      file_write(app, *f, app.gs.bytes());
      file_close(app, *f);
    }
  }
  app.con.blank_at(21, 0, 15);
  return Step::play;
}

Step load_game(App& app, Step on_cancel) {
  for (;;) {
    if (!enter_name(app, kLoadTitle)) {
      app.con.clear_area(21, 0, 22, 80);
      return on_cancel;
    }
    app.con.set_cursor(22, 5);
    auto f = file_open(app, app.gs.save_name_field(), NameRule::saved_game);
    if (!f) continue;

    // Read beside the running game; it is replaced only by an image that passes every check.
    std::array<Byte, kSaveSize> image{};
    bool right_length = file_length(*f) == kSaveSize;
    file_rewind(*f);
    auto got = right_length ? file_read(app, *f, image) : std::optional<std::size_t>(0);
    file_close(app, *f);
    if (!got) continue;  // the read has printed its message
    std::optional<GameState> loaded;
    if (right_length && *got == kSaveSize) loaded = parse_save_image(image);
    if (!loaded) {
      app.con.write_text(kReadFailed);
      app.con.new_line();
      continue;
    }

    app.con.blank_at(22, 12, 25);
    app.con.blank_at(21, 0, 25);
    install_game(app, *loaded);
    app.con.clear_area(0, 0, 24, 80);  // in the attribute just blanked at row 21, column 0
    return Step::loaded;
  }
}

bool keep_for_resume(App& app, const GameState& record) {
  std::array<Byte, kResumeName.size() + 1> name{};
  std::copy(kResumeName.begin(), kResumeName.end(), name.begin());
  auto f = file_create(app, name);
  if (!f) return false;
  std::array<Byte, kSaveSize> image{};
  std::memcpy(image.data(), &record, kSaveSize);
  bool written = file_write(app, *f, image);
  return file_close(app, *f) && written;
}

namespace {

ResumeRead read_kept_game(const std::filesystem::path& path) {
  ResumeRead r;
  // One byte more than a record, so that a longer file is seen to be one.
  auto head = read_file_head(path, kSaveSize + 1);
  if (head.error) {
    r.missing = head.error == ENOENT;
    r.problem = head.error == EINVAL ? "not a regular file" : std::strerror(head.error);
    return r;
  }
  SaveFault fault = SaveFault::none;
  r.game = parse_save_image(head.bytes, &fault);
  if (!r.game) r.problem = "not a game that can be loaded (" + std::string(fault_name(fault)) + ")";
  return r;
}

}  // namespace

ResumeRead read_resume(const std::filesystem::path& dir) { return read_kept_game(dir / kResumeName); }

bool claim_resume(const std::filesystem::path& dir, const ResumeRead& read) {
  const auto path = dir / kResumeName;
  if (!read.game) return false;
  // Moved aside first, in one step: of two runs only one gets it, and what it got is compared
  // with what it read, so a game kept in between is not thrown away. The name is one of our
  // temporary names: a run killed right here leaves nothing the next keep would not clear.
  const auto aside = dir / ("." + std::string(kResumeName) + "." + std::to_string(::getpid()) + "-1.tmp");
  if (::rename(path.c_str(), aside.c_str()) != 0) return false;
  auto got = read_kept_game(aside);
  if (got.game && std::memcmp(&*got.game, &*read.game, sizeof(GameState)) == 0) {
    ::unlink(aside.c_str());
    return true;
  }
  // Not the game that was read: back under its name, unless a newer one stands there already.
  if (::link(aside.c_str(), path.c_str()) == 0 || errno == EEXIST)
    ::unlink(aside.c_str());
  else
    ::rename(aside.c_str(), path.c_str());
  return false;
}

}  // namespace files
