#include "save_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <set>
#include <utility>

#include "console/process.h"
#include "file_ops.h"
#include "record/difficulty.h"
#include "regular_file.h"

namespace storage {

namespace {

constexpr int kMaxBoardLines = game::kMaxLines;
constexpr int kLastRow = console::kRows - 1;
// Nothing of the board is written in the last column, so no output wraps or scrolls.
constexpr int kLastColumn = console::kCols - 2;

bool line_count_ok(Byte n) { return n >= 1 && n <= kMaxBoardLines; }

bool score_name_ok(const GameState& gs) {
  static constexpr std::string_view kPattern = "score?.dat";
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    Byte b = gs.score_file_name[i];
    if (kPattern[i] == '?' ? (b < '0' || b > '0' + game::kLastClass) : b != static_cast<Byte>(kPattern[i])) return false;
  }
  return gs.score_file_name[kPattern.size()] == 0;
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
  // F1 picks among cells 1 to last_cell until it finds one not yet marked, for as long as the
  // count says there is one.
  auto marked = std::count(gs.cell_mark.begin() + 1, gs.cell_mark.begin() + gs.last_cell + 1,
                           game::kRevealMark);
  if (marked > gs.reveal_count) return SaveFault::revealed_cells;
  // The board grows in play up to the arrays' 8 x 8, so its place must leave room for that
  // board: column totals two rows below its last row, three digits under its last column.
  if (gs.board_top + kMaxBoardLines + 2 > kLastRow) return SaveFault::board_rows;
  if (gs.board_left + 4 * (kMaxBoardLines - 1) + 2 > kLastColumn) return SaveFault::board_columns;
  if (gs.difficulty > game::kLastClass) return SaveFault::difficulty;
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

namespace {

// The steps a kept game can go on at, by the code its file holds.
constexpr std::pair<Byte, Step> kKeptSteps[] = {
    {1, Step::new_game},  {2, Step::setup_level}, {3, Step::refresh_totals}, {4, Step::play},
    {5, Step::end_round}, {6, Step::ask_continue}, {7, Step::game_over},      {8, Step::write_points},
    {9, Step::save_game}, {10, Step::load_from_play}, {11, Step::loaded},
};

std::optional<Byte> step_code(Step step) {
  for (auto [code, s] : kKeptSteps)
    if (s == step) return code;
  return std::nullopt;
}

std::optional<Step> step_of(Byte code) {
  for (auto [c, s] : kKeptSteps)
    if (c == code) return s;
  return std::nullopt;
}

constexpr std::size_t kTrailerAt = kSaveSize;
constexpr std::size_t kRunAt = kOldKeptSize;

enum RunKind : Byte { kNoRun = 0, kSeedRun = 1, kDayRun = 2 };

template <typename T>
void put_le(std::vector<Byte>::iterator& out, T v) {
  for (std::size_t k = 0; k < sizeof(T); ++k) *out++ = static_cast<Byte>(v >> (8 * k));
}

template <typename T>
T get_le(std::span<const Byte>& in) {
  T v = 0;
  for (std::size_t k = 0; k < sizeof(T); ++k) v |= static_cast<T>(in[k]) << (8 * k);
  in = in.subspan(sizeof(T));
  return v;
}

void put_run(std::vector<Byte>::iterator out, const std::optional<KeptRun>& run) {
  if (!run) return;  // all zeros
  *out++ = run->daily ? kDayRun : kSeedRun;
  *out++ = run->seeded_game ? 1 : 0;
  put_le(out, static_cast<std::uint32_t>(run->dealt.boards));
  for (auto state : run->dealt.streams) put_le(out, state);
  const auto text = std::string_view(run->seed).substr(0, console::kMaxSeedBytes);
  *out++ = static_cast<Byte>(text.size());
  std::copy(text.begin(), text.end(), out);
}

// The run field of a kept file, or why it is not one. Every byte has one meaning, so that a
// file read and written again is the same file.
std::optional<KeptRun> get_run(std::span<const Byte> in, std::string& problem) {
  const Byte kind = in[0];
  if (kind == kNoRun) {
    if (std::any_of(in.begin(), in.end(), [](Byte b) { return b != 0; })) problem = "an unseeded run with a seed";
    return std::nullopt;
  }
  if (kind != kSeedRun && kind != kDayRun) {
    problem = "a run of kind " + std::to_string(kind);
    return std::nullopt;
  }
  KeptRun run;
  run.daily = kind == kDayRun;
  if (in[1] > 1) {
    problem = "the run's game mark";
    return std::nullopt;
  }
  run.seeded_game = in[1] == 1;
  in = in.subspan(2);
  run.dealt.boards = get_le<std::uint32_t>(in);
  for (auto& state : run.dealt.streams) state = get_le<std::uint64_t>(in);
  const std::size_t length = in[0];
  in = in.subspan(1);
  if (length > in.size() || std::any_of(in.begin() + static_cast<std::ptrdiff_t>(length), in.end(),
                                        [](Byte b) { return b != 0; })) {
    problem = "the seed's length";
    return std::nullopt;
  }
  run.seed = std::string(as_chars(in.first(length)));
  if (!console::seed_problem(run.seed).empty() || (run.daily && !console::is_day_text(run.seed))) {
    problem = run.daily ? "the day" : "the seed";
    return std::nullopt;
  }
  return run;
}

}  // namespace

std::vector<Byte> kept_image(const KeptGame& game) {
  std::vector<Byte> image(game.screen ? kKeptSize : kSaveSize);
  std::memcpy(image.data(), &game.record, kSaveSize);
  if (!game.screen) return image;
  auto out = image.begin() + kTrailerAt;
  out = std::copy(kKeptMagic.begin(), kKeptMagic.end(), out);
  *out++ = static_cast<Byte>(step_code(game.step).value_or(step_code(Step::loaded).value()) |
                            (game.half_typed ? kHalfTyped : 0));
  *out++ = game.clock_hours;
  *out++ = static_cast<Byte>(std::clamp(game.screen->row, 0, console::kRows - 1));
  *out++ = static_cast<Byte>(std::clamp(game.screen->col, 0, console::kCols - 1));
  for (const auto& line : game.screen->cells)
    for (const auto& cell : line) {
      *out++ = cell.ch;
      *out++ = cell.attr;
    }
  put_run(image.begin() + kRunAt, game.run);
  return image;
}

std::optional<KeptGame> parse_kept_image(std::span<const Byte> bytes, std::string* problem) {
  auto refuse = [&](std::string why) -> std::optional<KeptGame> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() != kSaveSize && bytes.size() != kOldKeptSize && bytes.size() != kKeptSize)
    return refuse("not a game that can be loaded (size)");
  SaveFault fault = SaveFault::none;
  auto record = parse_save_image(bytes.first(kSaveSize), &fault);
  if (!record) return refuse("not a game that can be loaded (" + std::string(fault_name(fault)) + ")");
  KeptGame game;
  game.record = *record;
  if (bytes.size() == kSaveSize) return game;  // the first form: loaded as a saved game is

  auto in = bytes.subspan(kTrailerAt);
  const auto mark = as_chars(in.first(kKeptMagic.size()));
  if (mark != (bytes.size() == kKeptSize ? kKeptMagic : kOldKeptMagic)) return refuse("not a kept game (its mark)");
  in = in.subspan(kKeptMagic.size());
  auto step = step_of(static_cast<Byte>(in[0] & ~kHalfTyped));
  if (!step) return refuse("not a kept game (step " + std::to_string(in[0]) + ")");
  game.step = *step;
  game.half_typed = (in[0] & kHalfTyped) != 0;
  game.clock_hours = in[1];
  if (in[2] >= console::kRows || in[3] >= console::kCols) return refuse("not a kept game (cursor)");
  console::Screen screen;
  screen.row = in[2];
  screen.col = in[3];
  in = in.subspan(4);
  for (auto& line : screen.cells)
    for (auto& cell : line) {
      cell.ch = in[0];
      cell.attr = in[1];
      in = in.subspan(2);
    }
  game.screen = screen;
  if (bytes.size() == kOldKeptSize) return game;  // kept before runs were: an unseeded run
  std::string why;
  game.run = get_run(in, why);
  if (!why.empty()) return refuse("not a kept game (" + why + ")");
  return game;
}

namespace {

// "resume-" 8 digits "T" 6 digits "." 6 digits "Z-", then the process id and ".sav".
constexpr std::string_view kStampShape = "resume-########T######.######Z-";
constexpr std::string_view kSaveSuffix = ".sav";
constexpr std::string_view kTakenSuffix = ".taken";

// At most 19 digits by default: every such number fits an unsigned long long.
bool digits(std::string_view s, std::size_t most = 19) {
  return !s.empty() && s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string taken_name(const std::string& kept) {
  return "." + kept + "." + std::to_string(::getpid()) + "-" +
         std::to_string(console::process_start(::getpid()).value_or(0)) + std::string(kTakenSuffix);
}

// "KEPT.A-B", the middle of the names of taken and of temporary kept files: a kept name, then
// the owning process's id and a number of its own (the process's start, or a serial).
struct Owned {
  std::string kept;
  long pid = 0;
  unsigned long long number = 0;
};

std::optional<Owned> parse_owned(std::string_view middle) {
  auto dot = middle.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto owner = middle.substr(dot + 1);
  auto dash = owner.find('-');
  if (dash == std::string_view::npos || !digits(owner.substr(0, dash), 9) || !digits(owner.substr(dash + 1)))
    return std::nullopt;
  Owned o{std::string(middle.substr(0, dot)), std::stol(std::string(owner.substr(0, dash))),
          std::stoull(std::string(owner.substr(dash + 1)))};
  if (!is_kept_name(o.kept)) return std::nullopt;
  return o;
}

// MIDDLE of ".MIDDLE" + suffix, when the name is one.
std::optional<std::string_view> middle_of(std::string_view name, std::string_view suffix) {
  if (name.size() < 1 + suffix.size() || name[0] != '.' || !name.ends_with(suffix)) return std::nullopt;
  return name.substr(1, name.size() - 1 - suffix.size());
}

struct TakenName {
  std::string name;
  std::string replaced_by;  // the kept file that goes on from it, when one was being written
  Owned owned;              // its kept name, and the taker's id and start
};

std::optional<TakenName> parse_taken_name(std::string_view name) {
  auto middle = middle_of(name, kTakenSuffix);
  if (!middle) return std::nullopt;
  TakenName t;
  t.name = std::string(name);
  // No kept name and no process number holds a "+".
  if (auto plus = middle->find('+'); plus != std::string_view::npos) {
    t.replaced_by = std::string(middle->substr(plus + 1));
    if (!is_kept_name(t.replaced_by)) return std::nullopt;
    middle = middle->substr(0, plus);
  }
  auto owned = parse_owned(*middle);
  if (!owned) return std::nullopt;
  t.owned = *owned;
  return t;
}

// The writer of a temporary kept file (".NAME.PID-N.tmp", as file_create names them), if the
// entry is one.
std::optional<long> kept_temp_owner(std::string_view entry) {
  auto middle = middle_of(entry, ".tmp");
  auto owned = middle ? parse_owned(*middle) : std::nullopt;
  if (!owned) return std::nullopt;
  return owned->pid;
}

// A regular file of this user's: a shared directory may hold other players' games.
bool ours(int dir_fd, const char* name, off_t* size = nullptr) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if (size) *size = st.st_size;
  return true;
}

// A length that a kept file of one of its forms has.
bool kept_length(off_t size) {
  const auto n = static_cast<std::size_t>(size);
  return size >= 0 && (n == kSaveSize || n == kOldKeptSize || n == kKeptSize);
}

// A kept game by its name, and whether its length is one a kept file can have (its contents
// are checked when it is taken).
struct KeptEntry {
  std::string name;
  bool right_length = false;
};

// This user's kept games in `dir`, in the order of the folder, once what a run that died left
// is settled.
std::vector<KeptEntry> settle_kept_games(const std::filesystem::path& dir);

bool name_used(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// The game of a kept file, and in `image` (when given) the bytes it was read from.
std::optional<KeptGame> read_kept(const std::filesystem::path& path, std::string* problem,
                                  std::vector<Byte>* image = nullptr) {
  auto head = read_file_head(path, kKeptSize + 1);
  if (head.error) {
    if (problem) *problem = head.error == EINVAL ? "not a regular file" : std::strerror(head.error);
    return std::nullopt;
  }
  auto game = parse_kept_image(head.bytes, problem);
  if (image) *image = std::move(head.bytes);
  return game;
}

}  // namespace

bool is_kept_name(std::string_view name) {
  if (name == kFirstKeptName) return true;
  if (name.size() <= kStampShape.size() + kSaveSuffix.size() || !name.ends_with(kSaveSuffix)) return false;
  for (std::size_t i = 0; i < kStampShape.size(); ++i) {
    char want = kStampShape[i];
    if (want == '#' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != want) return false;
  }
  auto pid = name.substr(kStampShape.size(), name.size() - kStampShape.size() - kSaveSuffix.size());
  return digits(pid, 9);
}

std::string kept_name(std::chrono::system_clock::time_point when, long pid) {
  using namespace std::chrono;
  auto since = duration_cast<microseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(since / 1000000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d.%06lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>(since % 1000000));
  return "resume-" + std::string(stamp) + "-" + std::to_string(pid) + std::string(kSaveSuffix);
}

KeptFile keep_game(const sumgrid::FilePlace& files, const KeptGame& game, TakenGame* replaces,
                   const std::function<void(KeepPoint)>& at_point) {
  auto reached = [&](KeepPoint point) {
    if (at_point) at_point(point);
  };
  // The same name twice only from this process within a microsecond: then the next one.
  auto when = std::chrono::system_clock::now();
  std::string name = kept_name(when, ::getpid());
  for (int i = 1; i < 1000 && name_used(files.dir / name); ++i)
    name = kept_name(when + std::chrono::microseconds(i), ::getpid());
  if (replaces) {
    // Still this run's, now naming its successor: should the run die before it lets this one
    // go, the next run keeps the newer of the two and only that.
    auto plain = replaces->taken_as.filename().string();
    plain = plain.substr(0, plain.find('+'));
    if (plain.ends_with(kTakenSuffix)) plain.resize(plain.size() - kTakenSuffix.size());
    auto renamed = replaces->taken_as.parent_path() / (plain + "+" + name + std::string(kTakenSuffix));
    if (::rename(replaces->taken_as.c_str(), renamed.c_str()) == 0) replaces->taken_as = renamed;
    reached(KeepPoint::taken_renamed);
  }
  std::vector<Byte> field(name.begin(), name.end());
  field.push_back(0);
  // Made, written and put in place as file_replace does, with the two moments a kill may come
  // between told apart.
  auto f = file_create(files, field);
  KeptFile out{files.dir / name, std::nullopt};
  if (f) out.handle = f->handle();
  Status done = f ? file_write(*f, kept_image(game)) : Status(*f.fault());
  if (done) {
    reached(KeepPoint::written);
    done = file_close(files, *f);
  }
  if (!done) {
    out.path = *done.fault();
    return out;
  }
  reached(KeepPoint::in_place);
  return out;
}

namespace {

std::vector<KeptEntry> settle_kept_games(const std::filesystem::path& dir) {
  std::vector<KeptEntry> games;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::pair<TakenName, bool>> orphans;  // and whether each has a kept file's length
  std::set<std::string> taken_kept;  // the kept names of taken files
  off_t size = 0;
  // Only the names of kept, taken and unfinished kept files are looked at closer: a folder of
  // many other files costs no more than reading its names.
  while (const dirent* e = ::readdir(d)) {
    if (is_kept_name(e->d_name)) {
      if (!ours(::dirfd(d), e->d_name, &size)) continue;
      games.push_back({e->d_name, kept_length(size)});
    } else if (auto t = parse_taken_name(e->d_name)) {
      if (!ours(::dirfd(d), e->d_name, &size)) continue;
      taken_kept.insert(t->owned.kept);
      if (!console::still_running(t->owned.pid, t->owned.number)) orphans.emplace_back(*t, kept_length(size));
    } else if (auto writer = kept_temp_owner(e->d_name);
               writer && !console::still_running(*writer) && ours(::dirfd(d), e->d_name)) {
      // A kept file its writer never finished: the game it held is still where it was.
      ::unlinkat(::dirfd(d), e->d_name, 0);
    }
  }
  ::closedir(d);
  // Taken by a run that was killed before it could keep the game again or let it go.
  for (const auto& [t, right_length] : orphans) {
    auto taken = dir / t.name;
    // The game kept from it is in place, and newer: this state must not come back as well.
    if (!t.replaced_by.empty() && (taken_kept.contains(t.replaced_by) || name_used(dir / t.replaced_by))) {
      ::unlink(taken.c_str());
      continue;
    }
    const auto& kept = t.owned.kept;
    if (name_used(dir / kept)) continue;
    if (::rename(taken.c_str(), (dir / kept).c_str()) == 0) games.push_back({kept, right_length});
  }
  if (!orphans.empty()) sync_directory(dir);
  return games;
}

}  // namespace

std::vector<std::filesystem::path> kept_games(const std::filesystem::path& dir) {
  auto games = settle_kept_games(dir);
  // The stamps sort by time; the first form is older than any of them.
  std::sort(games.begin(), games.end(), [](const KeptEntry& a, const KeptEntry& b) {
    bool a_first = a.name == kFirstKeptName, b_first = b.name == kFirstKeptName;
    if (a_first != b_first) return b_first;
    return a.name > b.name;
  });
  std::vector<std::filesystem::path> paths;
  paths.reserve(games.size());
  for (const auto& game : games) paths.push_back(dir / game.name);
  return paths;
}

std::size_t waiting_kept_games(const std::filesystem::path& dir) {
  const auto games = settle_kept_games(dir);
  return static_cast<std::size_t>(std::count_if(games.begin(), games.end(), [](const auto& g) { return g.right_length; }));
}

std::optional<KeptGame> look_at_kept(const std::filesystem::path& path) { return read_kept(path, nullptr); }

Take take_kept_game(const std::filesystem::path& dir, const std::filesystem::path& only) {
  Take take;
  for (const auto& path : kept_games(dir)) {
    if (!only.empty() && path != only) continue;
    auto taken_as = dir / taken_name(path.filename().string());
    // One rename, so that of two runs only one gets it; gone means another run was first.
    if (::rename(path.c_str(), taken_as.c_str()) != 0) continue;
    std::string problem;
    std::vector<Byte> image;
    if (auto game = read_kept(taken_as, &problem, &image)) {
      take.taken = TakenGame{*game, path, taken_as, std::move(image)};
      return take;
    }
    ::rename(taken_as.c_str(), path.c_str());
    take.refused.push_back(path.string() + ": " + problem);
  }
  return take;
}

bool give_back(const TakenGame& taken) {
  if (name_used(taken.kept_as)) return false;
  if (::rename(taken.taken_as.c_str(), taken.kept_as.c_str()) != 0) return false;
  sync_directory(taken.kept_as.parent_path());
  return true;
}

void let_go(const TakenGame& taken) {
  if (::unlink(taken.taken_as.c_str()) == 0) sync_directory(taken.taken_as.parent_path());
}

}  // namespace storage
