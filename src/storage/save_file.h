#pragma once
// Saved games: the record's image on disk, and the checks a loaded image must pass before it
// replaces the running game.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/seed.h"
#include "app/app.h"
#include "storage/file_ops.h"

namespace storage {

using sumgrid::Step;
using game::Byte;
using game::GameState;

inline constexpr std::size_t kSaveSize = sizeof(GameState);

// What makes an image unfit to play; the first one found is reported.
enum class SaveFault {
  none,
  size,             // not exactly the record's length
  rows,             // vertical outside 1 to 8
  columns,          // horizontal outside 1 to 8
  last_cell,        // not rows x columns - 1
  selected_cell,    // past last_cell and not "none"
  reveal_count,     // past last_cell
  revealed_cells,   // more cells marked revealed than counted: F1 could pick for ever
  board_rows,       // board_top would put an 8-row board or its column totals below the screen
  board_columns,    // board_left would put an 8-column board past the screen's right edge
  difficulty,       // not a class 0 to 3
  size_bounds,      // the editors' VERTICAL or HORIZONTAL bounds outside 1 to 8
  score_file_name,  // not "score" + class digit + ".dat"
};

std::string_view fault_name(SaveFault f);

SaveFault check_record(const GameState& gs);
// The record an image holds, when it is fit to play.
std::optional<GameState> parse_save_image(std::span<const Byte> bytes, SaveFault* fault = nullptr);

// Moves start_time so that the record's elapsed minutes and seconds lie before `now`.
void move_clock_start(GameState& gs, const console::TimeOfDay& now);

// The seeded run a kept game belongs to, so that it goes on with the same boards and tables.
struct KeptRun {
  std::string seed;          // the seed's text, or the day as YYYY-MM-DD
  bool daily = false;
  bool seeded_game = false;  // the game was begun from the seed (one loaded into the run was not)
  console::SeededRandom::Position dealt;  // how far the seed had been dealt
  bool operator==(const KeptRun&) const = default;
};

// A game the program had to leave (a quit signal, a lost terminal, a failure, a result that
// could not go into its table), with what the record cannot hold, so that it goes on exactly
// where it was left.
struct KeptGame {
  GameState record;                       // as it stood when `step` began, with the clock of then
  Step step = Step::loaded;               // where it goes on
  Byte clock_hours = 0;                   // the hours of its clock, which the record has no room for
  std::optional<console::Screen> screen;  // as `step` found it; none in a file of the first form
  std::optional<KeptRun> run;             // none: an unseeded run, or a file from before runs were kept
  // A name was being typed: the record's field holds it, ended as if it had been accepted, and
  // the entry goes on from it.
  bool half_typed = false;
};

// A kept file: the 1281 bytes of the record, then kKeptMagic, the step (a code of its own, plus
// kHalfTyped when a name was being typed),
// clock_hours, the cursor's row and column, the 25 x 80 cells of the screen, row by row,
// character then attribute, and the run (kRunSize bytes): 0, 1 for a seed or 2 for a day; 1
// when the game was begun from it; the boards dealt (4 bytes, low first); the three draw
// streams' states (8 bytes each, low first); the seed's length and its bytes, zeros after.
// An unseeded run's field is all zeros. Older files load as unseeded: just the record (the
// first form, a game to load), or the record and kOldKeptMagic with the screen but no run.
inline constexpr std::string_view kKeptMagic = "SGK2";
inline constexpr std::string_view kOldKeptMagic = "SGK1";
inline constexpr Byte kHalfTyped = 0x80;
inline constexpr std::size_t kRunSize = 1 + 1 + 4 + 3 * 8 + 1 + console::kMaxSeedBytes;
inline constexpr std::size_t kOldKeptSize = kSaveSize + kKeptMagic.size() + 4 + 2 * console::kRows * console::kCols;
inline constexpr std::size_t kKeptSize = kOldKeptSize + kRunSize;

std::vector<Byte> kept_image(const KeptGame& game);
// The game a kept file holds, when every part of it passes the checks; otherwise nothing, and
// `problem` says why.
std::optional<KeptGame> parse_kept_image(std::span<const Byte> bytes, std::string* problem = nullptr);

// Kept games are named by the moment they were kept, so that names sort by it and none
// replaces another: "resume-YYYYMMDDTHHMMSS.uuuuuuZ-PID.sav" (UTC). The name of the first
// form, "resume.sav", counts as the oldest. No typed name (three characters and ".sav")
// reaches either.
inline constexpr std::string_view kFirstKeptName = "resume.sav";
bool is_kept_name(std::string_view name);
std::string kept_name(std::chrono::system_clock::time_point when, long pid);

struct TakenGame;
// The moments between the steps of keep_game, where a test may stop the process.
enum class KeepPoint { taken_renamed, written, in_place };
// What became of a game being kept: the new file's path or the fault that kept it from being
// written, and the handle of the new file once it was made, which the record keeps.
struct KeptFile {
  Outcome<std::filesystem::path> path;
  std::optional<std::uint16_t> handle;
};
// Writes `game` as a new kept file beside any others. A game that goes on from `replaces`
// first renames that one's taken file to name the new file, so that a run killed before it
// lets the old one go leaves a way to tell which of the two is newer. `at_point` is told of
// each moment between the steps.
KeptFile keep_game(const sumgrid::FilePlace& files, const KeptGame& game, TakenGame* replaces = nullptr,
                   const std::function<void(KeepPoint)>& at_point = {});

// This user's kept games in `dir`, most recent first. What a run that has died since left is
// settled first: a game it took goes back among them, unless the game it kept from it is in
// place (then the taken one goes), and its unfinished kept files are removed.
std::vector<std::filesystem::path> kept_games(const std::filesystem::path& dir);
// How many of them wait, by their names and lengths alone, so that the count costs no more
// with many of them than reading the folder; what each holds is checked when it is taken.
std::size_t waiting_kept_games(const std::filesystem::path& dir);

// A kept game that this run plays on. Taking renames its file to ".NAME.PID-START.taken"
// (the taker's process id and start time), so that no other run takes it and a later run can
// tell when its taker has gone without letting it go; ".NAME.PID-START+NEW.taken" once the
// game is being kept anew as NEW.
struct TakenGame {
  KeptGame game;
  std::filesystem::path kept_as;   // its name among the kept games
  std::filesystem::path taken_as;  // its name while it is played on
  std::vector<Byte> image;         // the bytes of its file, as they were read
};
struct Take {
  std::optional<TakenGame> taken;
  std::vector<std::string> refused;  // kept files that cannot be played on (left as they are), and why
};
// Takes the most recent kept game that passes every check.
// `only`, when given, is the one kept file to take.
Take take_kept_game(const std::filesystem::path& dir, const std::filesystem::path& only = {});
// What a kept file holds, for a list of them; nothing when it cannot be played on.
std::optional<KeptGame> look_at_kept(const std::filesystem::path& path);
// Back among the kept games: this run could not play it.
bool give_back(const TakenGame& taken);
// The game is over, or kept anew: its old file goes.
void let_go(const TakenGame& taken);

}  // namespace storage
