/*
 * Takes a recording sent by a player and puts the results it proves into the host's tables. The
 * text is read whole under a limit of size and time, then its form, its seed and, for a live game,
 * its pace are checked before it is replayed. Results come from the replay's own table writes, not
 * from what the sender says. Each is stored under the folder's lock as a recording, a table entry
 * and a line of marks. The marks tie a table row to its recording and to the way it was timed, and
 * the lookups here let listings and pages show that.
 */
#include "receive.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "replay/replayer.h"
#include "run/seeding.h"
#include "storage/data_dir.h"
#include "storage/file_lock.h"
#include "storage/file_ops.h"
#include "storage/regular_file.h"
#include "storage/score_table.h"
#include "storage/seed_tables.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so a change of the machine's clock moves neither the deadline nor an arrival time.
std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

// Reads to the end of the input. An empty `problem` means that the end was reached; otherwise
// `text` may hold a part of the submission and is not to be used.
Arrival read_submission(int fd, std::size_t limit, std::chrono::milliseconds patience, bool stamped) {
  Arrival out;
  // Room for the most it takes at once: grown by doubling, 8 MiB would come to hold 16.
  out.text.reserve(limit);
  const auto start = Clock::now();
  const auto due = start + patience;
  char buf[65536];
  for (;;) {
    // The deadline is for the whole submission and not for each read, so a slow trickle cannot
    // stretch it: with a patience of 30 s, data that comes after 20 s leaves the next poll 10 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (left <= 0) {
      out.problem = "it took longer than " + std::to_string(patience.count() / 1000) + " s to arrive";
      return out;
    }
    pollfd p{fd, POLLIN, 0};
    // The cap keeps the wait within poll's int. A wait that runs out returns 0, and the loop's
    // next turn then finds the time used up.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      out.problem = std::strerror(errno);
      return out;
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      out.problem = std::strerror(errno);
      return out;
    }
    // The one way out without a problem: the sender has closed its end.
    if (n == 0) return out;
    // Tested before the append, so the text never outgrows the room reserved for it. A submission
    // of exactly `limit` bytes is still taken.
    if (out.text.size() + static_cast<std::size_t>(n) > limit) {
      out.problem = "more than " + std::to_string(limit >> 20) + " MiB: no recording of one game is that long";
      return out;
    }
    if (stamped) {
      // The lines completed by one read share one time. A line is stamped when its newline comes,
      // so entry k belongs to line k + 1, and a last line without a newline has no stamp.
      const std::uint64_t now = ms_since(start);
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == '\n') out.line_ms.push_back(now);
    }
    out.text.append(buf, static_cast<std::size_t>(n));
  }
}

namespace {

// Hundredths of the day.
std::uint64_t day_cs(const console::TimeOfDay& t) {
  // 01:02:03.04 gives (62 * 60 + 3) * 100 + 4 = 372304. The ull constant makes the whole sum 64
  // bits wide.
  return ((t.hours * 60ull + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

}  // namespace

// Compares the time each event claims with the time its line arrived, and returns an empty string
// when none runs too far ahead. Events behind their arrival pass, since a slow connection delays
// lines; a line that came before its own moment cannot have been played live.
std::string live_problem(std::string_view text, const std::vector<std::uint64_t>& line_ms) {
  replay::RecordingReader reader(text);
  try {
    reader.read_header();
    std::optional<std::uint64_t> first, last;  // hundredths of the day
    std::uint64_t days = 0;                     // midnights passed since the first reading
    while (const replay::Event* e = reader.peek()) {
      const auto line = static_cast<std::size_t>(e->line);
      // Lines count from 1. The test keeps the index below inside the list and refuses an event on
      // a last line that had no newline.
      if (line == 0 || line > line_ms.size()) return "line " + std::to_string(e->line) + ": no time of arrival";
      const std::uint64_t arrived = line_ms[line - 1];
      // A fixed slack plus a share that grows with the time passed, for two clocks that do not run
      // at quite the same rate: at a drift of 2 per mille, 60000 ms would add 120 ms.
      const std::uint64_t allowed = arrived + kAheadSlackMs + arrived * kAheadDriftPerMille / 1000;
      std::uint64_t stamp = 0;
      const char* what = nullptr;
      using Kind = replay::Event::Kind;
      if (e->kind == Kind::clock) {
        const std::uint64_t cs = day_cs(e->time);
        if (!first) first = cs;
        // A reading below the one before it is taken as a midnight passed.
        if (last && cs < *last) ++days;
        last = cs;
        // Hundredths since the first reading, times 10 for milliseconds. From 23:59:59.00
        // (8639900) to 00:00:01.00 (100) it is 8640000 + 100 - 8639900 = 200, so 2000 ms. The days
        // are added before the first reading is taken off, which keeps the unsigned sum from going
        // below zero.
        stamp = (days * 8640000 + cs - *first) * 10;
        what = "clock reading";
      } else if (e->kind == Kind::key || e->kind == Kind::mouse || e->kind == Kind::idle || e->kind == Kind::quit) {
        stamp = e->ms;
        what = "key's time";
      }
      if (what && stamp > allowed)
        return "line " + std::to_string(e->line) + ": the " + what + " runs " + std::to_string(stamp - arrived) +
               " ms ahead of its arrival";
      // The event is popped last, because `e` points to what the reader holds at its front.
      reader.pop();
    }
  } catch (const replay::Refused& r) {
    return r.what();
  }
  return {};
}

// The name becomes a word in a line of marks split at spaces and a part of a file name, so spaces,
// dots and slashes are kept out.
bool valid_player(std::string_view name) {
  return !name.empty() && name.size() <= 6 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Returns an empty string when the seed may count. A daily game is taken on its own UTC day and
// for kDayGrace seconds into the next, so one played across midnight still counts; other seeds
// have no day to keep.
std::string seed_problem(const replay::Header& header, std::time_t now) {
  if (!header.seed) return "an unseeded game: its boards came from the player's clock";
  if (!header.seed->daily) return {};
  const std::string& day = header.seed->text;
  if (day == run::utc_date(now) || day == run::utc_date(now - kDayGrace)) return {};
  return "the daily game of " + day + ", not of the host's day " + run::utc_date(now) + " (UTC)";
}

namespace {

std::string clock_text(int h, int m, int s) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
  return text;
}

// The whole word has to be the number: from_chars alone would read 12 from "12x", so its end is
// compared with the word's.
template <class T>
bool number_in(std::string_view w, T& v) {
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  return ec == std::errc() && end == w.data() + w.size() && !w.empty();
}

// Splits at single spaces, so two in a row give an empty word and change the count that
// parse_marks relies on. The words are views into `line` and last no longer than its text.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    auto sp = line.find(' ');
    out.push_back(line.substr(0, sp));
    if (sp == std::string_view::npos) break;
    line.remove_prefix(sp + 1);
  }
  return out;
}

// With no slash and no dot in front, the name stays inside the folder it is joined to, and neither
// "." nor ".." passes.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
         });
}

}  // namespace

// Seven words, as parse_marks reads them back: "2 ann 3 41 0:07:05 live
// score2-ann-L3-F41-0h07m05s.rec". A change to the order or the number of words has to be made in
// both.
std::string mark_line(const Mark& m) {
  return std::to_string(m.difficulty) + " " + m.player + " " + std::to_string(m.level) + " " +
         std::to_string(m.found) + " " + clock_text(m.hours, m.minutes, m.seconds) + " " +
         (m.timing == Timing::live ? "live" : "sent") + " " + m.recording + "\n";
}

// A line that does not fit is skipped and the reading goes on, so one damaged line costs only its
// own mark.
std::vector<Mark> parse_marks(std::string_view text) {
  std::vector<Mark> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    auto w = words_of(line);
    if (w.size() != 7) continue;
    Mark m;
    const auto colon1 = w[4].find(':');
    // After the first colon there have to be exactly five characters, MM:SS. In "0:07:05" that
    // colon is at 1, the length is 1 + 6 = 7 and the second colon is at 4; the hours may have more
    // digits.
    if (colon1 == std::string_view::npos || w[4].size() != colon1 + 6 || w[4][colon1 + 3] != ':') continue;
    if (!number_in(w[0], m.difficulty) || m.difficulty < 0 || m.difficulty >= game::kClassCount) continue;
    if (!valid_player(w[1]) || !number_in(w[2], m.level) || !number_in(w[3], m.found)) continue;
    if (!number_in(w[4].substr(0, colon1), m.hours) || !number_in(w[4].substr(colon1 + 1, 2), m.minutes) ||
        !number_in(w[4].substr(colon1 + 4, 2), m.seconds))
      continue;
    if (m.level < 1 || m.level > 9 || m.found > 255 || m.hours > 255 || m.minutes > 59 || m.seconds > 59) continue;
    if (w[5] != "live" && w[5] != "sent") continue;
    if (!plain_file_name(w[6])) continue;
    m.player = std::string(w[1]);
    m.timing = w[5] == "live" ? Timing::live : Timing::sent;
    m.recording = std::string(w[6]);
    out.push_back(std::move(m));
  }
  return out;
}

namespace {

// Timing and recording are left out on purpose: the same result sent once live and once later is
// one result.
bool same_result(const Mark& m, int difficulty, const storage::ScoreEntry& e) {
  auto name = storage::shown_name(e);
  return m.difficulty == difficulty && m.level == e.level && m.found == e.found && m.hours == e.hours &&
         m.minutes == e.minutes && m.seconds == e.seconds &&
         std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) == m.player;
}

}  // namespace

// Hands out the first free mark with this result and sets its flag, so equal rows get different
// marks. `taken` has to be the same list through one pass over the tables and a new one for the
// next. The pointer is good while `marks` is left unchanged.
const Mark* mark_of(const std::vector<Mark>& marks, std::vector<bool>& taken, int difficulty,
                    const storage::ScoreEntry& e) {
  taken.resize(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (!taken[i] && same_result(marks[i], difficulty, e)) {
      taken[i] = true;
      return &marks[i];
    }
  return nullptr;
}

storage::EntryNote marks_note(const std::filesystem::path& tables_dir) {
  const auto held = storage::read_file_head(tables_dir / kMarksName, storage::kMaxTableBytes);
  if (held.error) return {};
  auto marks = std::make_shared<std::vector<Mark>>(
      parse_marks(std::string_view(reinterpret_cast<const char*>(held.bytes.data()), held.bytes.size())));
  // Shared, so that copies of the returned function use one list of taken marks. That also makes
  // the function good for a single pass: in a second one the marks are used up and the notes come
  // out empty.
  auto taken = std::make_shared<std::vector<bool>>();
  return [marks, taken](int difficulty, const storage::ScoreEntry& e) -> std::string {
    const Mark* m = mark_of(*marks, *taken, difficulty, e);
    if (!m) return {};
    return m->timing == Timing::live ? "live" : "sent";
  };
}

namespace {

// A record field's bytes for a name: the name and a zero.
std::vector<game::Byte> field(std::string_view name) {
  std::vector<game::Byte> out(name.begin(), name.end());
  out.push_back(0);
  return out;
}

std::string result_text(const std::string& label, const storage::ScoreEntry& e) {
  auto name = storage::shown_name(e);
  return label + ", " + std::string(reinterpret_cast<const char*>(name.data()), name.size()) + ", level " +
         std::to_string(e.level) + ", found " + std::to_string(e.found) + ", " +
         clock_text(e.hours, e.minutes, e.seconds);
}

// The results the replay reached: each write of a seed's table is one, as the game stood then.
struct Replayed {
  replay::ReplayEnd outcome;
  std::vector<Reached> results;
};

// Matches the folder followed by "/scoreN.dat", which is 11 characters, with N from 0 to 3:
// "x/score2.dat" in folder "x" gives 2. `difficulty` is set only on a match.
bool is_table_write(const std::string& name, const std::string& folder, int& difficulty) {
  if (name.size() != folder.size() + 11 || name.compare(0, folder.size(), folder) != 0) return false;
  const std::string_view file = std::string_view(name).substr(folder.size());
  if (file.substr(0, 6) != "/score" || file.substr(7) != ".dat") return false;
  if (file[6] < '0' || file[6] > '3') return false;
  difficulty = file[6] - '0';
  return true;
}

// The header has to hold a seed, as it names the folder whose writes count. It is read again here
// because this is a new reader, which has to be past the header before the run takes its events.
Replayed replay_results(std::string_view text, const replay::Header& header) {
  Replayed out;
  const std::string folder = storage::seed_folder_name(header.seed->text, header.seed->daily);
  replay::RecordingReader reader(text);
  const replay::Header again = reader.read_header();
  console::Screen screen;
  replay::Watch watch;
  watch.wrote = [&](const sumgrid::App& app, const std::string& name) {
    int d = 0;
    // The entry is made inside the hook, from the game as it stands at that write; one recording
    // can bring several results.
    if (is_table_write(name, folder, d)) out.results.push_back({d, storage::result_entry(app.game)});
  };
  out.outcome = replay::run_replay(again, reader, screen, {}, watch);
  return out;
}

Answer refused(Status s, std::string why) { return {s, {"refused: " + std::move(why)}}; }

// Puts one result into the table of `dir`, its recording beside it, under the folder's lock.
Status record_one(const Request& req, const std::filesystem::path& dir, const Reached& r, std::string_view text,
                  const std::string& label, std::vector<std::string>& lines) {
  // The folder comes first because the lock is taken in it. The lock is held until the return, so
  // reading the marks, the test for a repeat and the writes are one step to others who take it.
  auto lock = storage::make_tables_dir(req.dir, dir)
                  ? storage::FileLock::acquire(dir, std::string(kMarksName), storage::kLockPatience)
                  : std::nullopt;
  if (!lock) {
    lines.push_back("not recorded: the host cannot use its tables in " + dir.string() + " now");
    return Status::host_fault;
  }
  const auto held = storage::read_file_head(dir / kMarksName, storage::kMaxTableBytes);
  std::vector<Mark> marks = parse_marks(std::string_view(reinterpret_cast<const char*>(held.bytes.data()), held.bytes.size()));
  for (const Mark& m : marks)
    if (same_result(m, r.difficulty, r.entry)) {
      lines.push_back("refused: " + result_text(label, r.entry) + " is in the table already");
      return Status::already;
    }
  Mark mark{r.difficulty, req.player, r.entry.level, r.entry.found, r.entry.hours, r.entry.minutes, r.entry.seconds,
            req.live ? Timing::live : Timing::sent, {}};
  char name[80];
  // The name holds every value same_result compares, so two different results never share a file.
  // It uses only characters that plain_file_name takes, since parse_marks would otherwise drop the
  // mark.
  std::snprintf(name, sizeof name, "score%d-%s-L%d-F%d-%dh%02dm%02ds.rec", r.difficulty, req.player.c_str(),
                mark.level, mark.found, mark.hours, mark.minutes, mark.seconds);
  mark.recording = name;

  sumgrid::FilePlace files;
  files.dir = req.dir;
  auto as_bytes = [](std::string_view s) {
    return std::span<const game::Byte>(reinterpret_cast<const game::Byte*>(s.data()), s.size());
  };
  const auto fault = [&](const char* what) {
    lines.push_back(std::string("not recorded: the host cannot write ") + what + " in " + dir.string());
    return Status::host_fault;
  };
  std::optional<std::uint16_t> handle;  // asked for by the file operations; no run here records it
  // The recording goes in before the table, so when it cannot be written no row has been added
  // yet.
  if (!storage::file_replace(files, dir, field(mark.recording), as_bytes(text), handle)) return fault("the recording");
  // The reserved bytes of a new entry at the table's end are those of a fresh record's area.
  const game::GameState fresh{};
  if (!storage::write_result(files, dir, field(storage::table_name(r.difficulty)), fresh.score_buffer, r.entry)) {
    std::error_code ec;
    // Taken away again, so that a failed table write leaves no recording without a row.
    std::filesystem::remove(dir / mark.recording, ec);
    return fault("the table");
  }
  // The file is written again from the bytes read under the lock, not from the parsed marks, so
  // lines the parser skipped are kept. The added newline keeps the new mark from running into an
  // unfinished last line.
  std::string all(reinterpret_cast<const char*>(held.bytes.data()), held.bytes.size());
  if (!all.empty() && all.back() != '\n') all += '\n';
  all += mark_line(mark);
  if (!storage::file_replace(files, dir, field(kMarksName), as_bytes(all), handle)) return fault("the marks of its results");
  lines.push_back("recorded: " + result_text(label, r.entry) +
                  (req.live ? " (timed live by the host)" : " (timed by the player's machine)"));
  return Status::recorded;
}

}  // namespace

Answer receive(const Request& req) {
  // The name is the one the request gives for the sender's key. It is checked before any input is
  // read, as file names and marks are built from it.
  if (!valid_player(req.player)) return refused(Status::usage, "the host names no player for this key");
  const Arrival in = read_submission(req.in, req.limit, req.live ? kLivePatience : kSentPatience, req.live);
  if (!in.problem.empty()) return refused(Status::unreadable, in.problem);
  replay::Header header;
  try {
    replay::RecordingReader reader(in.text);
    header = reader.read_header();
    while (reader.peek()) reader.pop();  // whole before anything is replayed
  } catch (const replay::Refused& e) {
    return refused(Status::unreadable, e.what());
  }
  // The kept game a resumed run starts from is the sender's word, not a replay's.
  if (header.resumed) return refused(Status::no_result, "it goes on from a kept game, which no replay here reached");
  // This also makes sure there is a seed: the replay, the label and the folder below read it
  // without asking again.
  if (auto why = seed_problem(header, req.now); !why.empty()) return refused(Status::no_result, why);
  if (req.live)
    if (auto why = live_problem(in.text, in.line_ms); !why.empty()) return refused(Status::ahead, why);
  Replayed got;
  try {
    got = replay_results(in.text, header);
  } catch (const replay::Refused& e) {
    return refused(Status::unreadable, e.what());
  } catch (const std::exception& e) {
    return refused(Status::differs, std::string("the replay stopped: ") + e.what());
  }
  // Results reached before the difference are dropped with the rest.
  if (got.outcome.stopped || !got.outcome.same) return refused(Status::differs, got.outcome.difference);
  if (got.results.empty()) return refused(Status::no_result, "the replay puts no result into a table");
  const std::string label = run::seed_label(*header.seed);
  // The names of all results are checked before the first is stored, so one foreign name refuses
  // the submission with nothing written.
  for (const Reached& r : got.results) {
    auto name = storage::shown_name(r.entry);
    if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) != req.player)
      return refused(Status::not_yours, "a result under a name that is not the key's (" + req.player + ")");
  }
  const auto dir = storage::seed_tables_dir(req.dir, header.seed->text, header.seed->daily);
  // Starts at `already`, which stands if no result is new. One recorded result lifts it, and a
  // host fault then stays: recorded, fault, recorded ends as host_fault, while recorded and
  // already ends as recorded.
  Answer out{Status::already, {}};
  for (const Reached& r : got.results) {
    const Status s = record_one(req, dir, r, in.text, label, out.lines);
    // A result the host could not write makes the whole worth sending again: the others are
    // then in the table already.
    if (s == Status::host_fault || (s == Status::recorded && out.status != Status::host_fault)) out.status = s;
  }
  return out;
}

}  // namespace host
