#pragma once
// Saved games: the record's image on disk, and the checks a loaded image must pass before it
// replaces the running game.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "app/app.h"

namespace files {

using sumgrid::App;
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
  revealed_cells,   // more cells marked revealed than counted: F1 could draw for ever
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
// Puts a checked record in place of the running game: the draws' window starts empty, and the
// clock runs on from the saved time. clock_hours is kept.
void install_game(App& app, const GameState& loaded);

// The game that the program had to leave: a name no typed name can reach (those have at most
// three characters before ".sav").
inline constexpr std::string_view kResumeName = "resume.sav";

// Writes `record` to resume.sav in the game's directory, as F2 writes a save (a new file that
// replaces the old one only when complete). Failures print their message on the game's screen;
// false when the file was not written.
bool keep_for_resume(App& app, const GameState& record);

struct ResumeRead {
  std::optional<GameState> game;  // the record, when it passed every check of a load
  bool missing = false;           // there is no resume.sav
  std::string problem;            // otherwise, why it cannot be played
};
// Reads resume.sav of `dir` through the checks of a load; the file is left as it is.
ResumeRead read_resume(const std::filesystem::path& dir);
// Takes resume.sav out of the directory, so that the game `read` found in it is played on only
// once. False when it could not be taken: gone (another run took it), not removable, or
// holding another game kept since, which then stays where it is.
bool claim_resume(const std::filesystem::path& dir, const ResumeRead& read);

}  // namespace files
