#pragma once
// The host's side of a shared table: one recording taken in on standard input (from ssh), replayed
// here, and the result its replay reaches put into the host's tables under the name the host
// gave the sender's key. Nothing the sender says about the result is believed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replay/format.h"
#include "storage/score_entry.h"
#include "storage/score_report.h"

namespace host {

// More than a day's game records (a long one is well under 1 MiB), and a bound on the memory
// and the replay time one submission may cost.
inline constexpr std::size_t kMaxSubmissionBytes = std::size_t{8} << 20;
// A recording sent after the game is written in one go; one streamed as it is played lasts the game.
inline constexpr std::chrono::milliseconds kSentPatience{60 * 1000};
inline constexpr std::chrono::milliseconds kLivePatience{6 * 3600 * 1000};
// A daily game that ends just before midnight (UTC) still counts for its day this long after.
inline constexpr std::time_t kDayGrace = 3600;

// The exit status of --receive, which ssh hands back to the sender: 0 and 8 aside, each says
// why the recording proves nothing the host could record, so that sending it again is no use.
enum class Status : int {
  recorded = 0,
  unreadable = 1,   // no whole recording: cut short, too large, too slow, not of this format
  usage = 2,        // the host's own command line (no player, say)
  differs = 3,      // it does not replay as recorded: an edited key, reading or end
  no_result = 4,    // unseeded, another day's, from a kept game, or no result in a table at its end
  already = 5,      // every result in it is in the table already
  not_yours = 6,    // a result under a name that is not the key's
  ahead = 7,        // streamed live, with clock readings ahead of their arrival
  host_fault = 8,   // the host could not write its tables: worth sending again later
};

// What came in: the bytes, and when each line's end arrived (milliseconds since the start).
struct Arrival {
  std::string text;
  std::vector<std::uint64_t> line_ms;
  std::string problem;  // why it is no whole submission; empty when it is
};
// Reads `fd` to its end, up to `limit` bytes and for at most `patience`; with `stamped`, the
// arrival of each line too (only a live stream needs them).
Arrival read_submission(int fd, std::size_t limit, std::chrono::milliseconds patience, bool stamped = true);

// How far a reading or a key's stamp may run ahead of its arrival: the stamps' own grain and
// the host's scheduling, plus what two machines' clocks may drift apart while NTP slews them.
inline constexpr std::uint64_t kAheadSlackMs = 250;
inline constexpr std::uint64_t kAheadDriftPerMille = 1;
// Where the stream's stamps ran ahead of the times its lines reached the host: one line, or
// empty when they never did. `line_ms` as read_submission gives it.
std::string live_problem(std::string_view text, const std::vector<std::uint64_t>& line_ms);

// A player's name as the host gives it: 1 to 6 ASCII letters, digits, "-" or "_".
bool valid_player(std::string_view name);

// Why a recording's seed is none the host takes, or empty: a daily one of the host's day
// (the UTC date at `now`, or the day before within kDayGrace) or a seeded one.
std::string seed_problem(const replay::Header& header, std::time_t now);

// A result as the replay reached it: the entry the game put into the table of `difficulty`.
struct Reached {
  int difficulty = 0;
  storage::ScoreEntry entry;
};

// How a result was timed: by the player's machine (sent after the game), or checked against
// the host's own clock as it came in.
enum class Timing { sent, live };

// The marks the host keeps beside the tables of a folder, one line per result it recorded:
// what the table's entry cannot hold (how it was timed, the recording kept with it).
struct Mark {
  int difficulty = 0;
  std::string player;
  int level = 0, found = 0, hours = 0, minutes = 0, seconds = 0;
  Timing timing = Timing::sent;
  std::string recording;  // its file in the same folder
  bool operator==(const Mark&) const = default;
};
inline constexpr std::string_view kMarksName = "results.txt";
std::string mark_line(const Mark& m);  // with its line end
// The marks of a file's text; a line that is not one is left out.
std::vector<Mark> parse_marks(std::string_view text);
// The mark of `e` among `marks`, for an entry of the table of class `difficulty`: the first not
// yet taken (`taken` holds one flag per mark) of the same player, level, found and time.
const Mark* mark_of(const std::vector<Mark>& marks, std::vector<bool>& taken, int difficulty,
                    const storage::ScoreEntry& e);

// For --scores of a folder of a host's tables: "live" or "sent" for each entry a mark goes
// with; nothing when the folder holds no marks (the tables of a player, not of a host).
storage::EntryNote marks_note(const std::filesystem::path& tables_dir);

struct Request {
  int in = 0;                  // where the recording comes from
  std::filesystem::path dir;   // the host's data folder
  std::string player;          // checked with valid_player
  bool live = false;           // streamed as played: its stamps are checked against arrival
  std::time_t now = 0;         // the host's day is the UTC date of it
  std::size_t limit = kMaxSubmissionBytes;
};
struct Answer {
  Status status = Status::recorded;
  std::vector<std::string> lines;  // for the sender, one per result or refusal
};
Answer receive(const Request& request);

}  // namespace host
