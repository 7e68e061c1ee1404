#include "replayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include "app/bottom_row.h"
#include "pages/pages.h"
#include "storage/file_ops.h"
#include "storage/regular_file.h"
#include "storage/save_file.h"
#include "storage/score_table.h"
#include "storage/temp_dir.h"
#include "run/driver.h"
#include "run/help.h"
#include "run/reader.h"

namespace replay {

namespace {

using Kind = Event::Kind;

std::string asked(std::string_view what, const Event* e) {
  return e ? describe(*e) + ": the game asks for " + std::string(what) + " here"
           : "the recording has ended, but the game asks for " + std::string(what);
}

}  // namespace

const Event* Cursor::peek() {
  if (quit_ && quit_()) throw Interrupted{};
  return events_.peek();
}

// What next() and next_reading() return stays valid until the next peek.
const Event& Cursor::next(std::initializer_list<Kind> kinds, std::string_view what) {
  const Event* e = peek();
  if (!e || std::find(kinds.begin(), kinds.end(), e->kind) == kinds.end()) throw Diverged(asked(what, e));
  events_.pop();
  readings_ = 0;
  return *e;
}

const console::TimeOfDay& Cursor::next_reading() {
  const Event* e = peek();
  if (!e || e->kind != Kind::clock) throw Diverged(asked("a clock reading", e));
  if (++readings_ == e->repeat) {
    events_.pop();
    readings_ = 0;
  }
  return e->time;
}

ReplayKeys::ReplayKeys(Cursor& cursor, console::Screen& screen, Pace pace)
    : cursor_(cursor), screen_(screen), pace_(pace), start_(std::chrono::steady_clock::now()) {}

namespace {

constexpr auto kPauseRow = static_cast<std::size_t>(console::kBottomRow);

// The terminal's own input, its quit requests told apart from the recorded ones.
template <class Read>
auto control_input(Read read) {
  // run_replay() takes QuitRequested for the recorded end of the run, so a live one has to leave
  // under another type.
  try {
    return read();
  } catch (const console::QuitRequested&) {
    throw Interrupted{};
  }
}

}  // namespace

void ReplayKeys::wait_until(std::uint64_t ms) {
  using namespace std::chrono;
  if (!pace_.control) return;
  for (;;) {
    int left = 0;
    if (pace_.speed > 0) {
      auto due = start_ + duration_cast<steady_clock::duration>(duration<double, std::milli>(static_cast<double>(ms) / pace_.speed));
      left = static_cast<int>(std::clamp<long long>(
          ceil<milliseconds>(due - steady_clock::now()).count(), 0, 1000 * 1000));
    }
    // Shows the screen, and takes the player's keys to the replay.
    auto in = control_input([&] { return pace_.control->poll_input(left); });
    if (in) {
      const auto* k = std::get_if<Byte>(&*in);
      if (k && *k == console::key::esc) throw Stopped{};
      if (k && *k == ' ') {
        const auto paused = steady_clock::now();
        // The note stands on the game's row 24 only while the terminal shows the pause.
        const auto row = screen_.cells[kPauseRow];
        if (pace_.say_pause) sumgrid::show_pause_note(screen_);
        for (;;) {
          auto again = control_input([&] { return pace_.control->read_input(); });
          const auto* b = std::get_if<Byte>(&again);
          if (b && *b == console::key::esc) throw Stopped{};
          if (b && *b == ' ') break;
        }
        screen_.cells[kPauseRow] = row;
        start_ += steady_clock::now() - paused;  // the pause does not count
      }
      continue;
    }
    if (left == 0) return;
  }
}

const Event& ReplayKeys::take(bool waits) {
  const Event& e = cursor_.next({Kind::key, Kind::mouse, Kind::idle, Kind::quit},
                                waits ? "a key" : "a key or a wait without one");
  if (e.kind == Kind::idle && waits) throw Diverged(describe(e) + ": the game waits for a key here");
  const std::uint32_t shown = screen_checksum(screen_);
  if (shown != e.screen)
    throw Diverged(describe(e) + ": the screen before it differs (recorded " + hex8(e.screen) + ", replayed " +
                   hex8(shown) + ")");
  if (on_input) on_input(screen_, e.ms);
  wait_until(e.ms);
  if (e.kind == Kind::quit) {
    quit_signal_ = e.signal;
    throw console::QuitRequested();
  }
  return e;
}

// The wait the game asks for is ignored: the recording decides whether a key came, and
// wait_until() sets the pace.
std::optional<console::Input> ReplayKeys::poll_input(int) {
  const Event& e = take(false);
  if (e.kind == Kind::idle) return std::nullopt;
  return e.input;
}

console::Input ReplayKeys::read_input() { return take(true).input; }

void ReplayFiles::opening(const std::filesystem::path& path, std::uint64_t) {
  const std::string name = name_in(root_, path);
  const Event& e = cursor_.next({Kind::file}, "a read of " + name);
  if (e.name != name) throw Diverged(describe(e) + ": the game reads " + name + " here");
  // Only a path the game itself asked for, so inside the directory whatever the recording says.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path.parent_path(), ec);
  if (e.state == Event::FileState::unreadable) {
    std::filesystem::create_directory(path, ec);  // there, but no file the game can read
  } else if (e.state == Event::FileState::content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      storage::write_fully(fd, e.bytes);
      ::close(fd);
    }
  }
}

void ReplayFiles::written(const std::filesystem::path& path) {
  const std::string name = name_in(root_, path);
  const Event& e = cursor_.next({Kind::wrote}, "a write of " + name);
  auto head = storage::read_file_head(path, storage::kMaxTableBytes + 1);
  const std::uint32_t crc = crc32(head.bytes);
  // A kept game is named by the moment and the process that kept it: its content counts.
  const bool both_kept = storage::is_kept_name(e.name) && storage::is_kept_name(name);
  if ((e.name != name && !both_kept) || e.size != head.bytes.size() || e.crc != crc)
    throw Diverged(describe(e) + ": the game writes " + name + " of " + std::to_string(head.bytes.size()) +
                   " bytes, checksum " + hex8(crc) + ", here");
  if (on_written) on_written(name);
}

std::string ReplayFiles::waiting_notice(std::string) {
  const Event* e = cursor_.peek();
  if (!e || e->kind != Kind::waiting) return {};  // nothing waited when the run was recorded
  return cursor_.next({Kind::waiting}, "the main menu's line on kept games").name;
}

std::string ReplayFiles::saved_listing(std::string) {
  const Event* e = cursor_.peek();
  if (!e || e->kind != Kind::waiting) return {};  // no saved game was listed when the run was recorded
  return cursor_.next({Kind::waiting}, "the list of saved games").name;
}

// Drops the number this system gave and hands the game the recorded one, so that what it does with
// the number matches.
int ReplayFiles::handle(int) { return cursor_.next({Kind::handle}, "the handle of a file").handle; }

ReplayEnd run_replay(const Header& header, EventSource& events, console::Screen& screen, Pace pace,
                     const Watch& watch) {
  storage::TempDir dir("sumgrid-replay");
  Cursor cursor(events, pace.quit);
  ReplayKeys keys(cursor, screen, pace);
  keys.on_input = watch.input;
  ReplayClock clock(cursor);
  run::HelpKeys help_keys(keys);
  run::ReaderKeys reader_keys(help_keys);
  console::Console con(screen, reader_keys, clock);  // only the keys as they are until attached
  sumgrid::App app(con, dir.path());
  help_keys.attach(app);
  if (header.reader) reader_keys.attach(app);
  app.comfort = header.comfort;
  ReplayFiles files(dir.path(), cursor);
  if (watch.wrote) files.on_written = [&](const std::string& name) { watch.wrote(app, name); };
  app.files.file_tap = &files;
  if (header.seed) run::use_seed(app.random, *header.seed);
  // As the recorded run kept its game when asked to end, unless that was SIGQUIT.
  run::Keeper keep;
  // The driver lets nothing a keep throws hide why the game was left, so a difference in the
  // kept file is noted here.
  std::optional<std::string> kept_differs;
  keep.keep = [&](const storage::KeptGame& game) {
    if (keys.quit_signal() == SIGQUIT) return;
    try {
      pages::keep_game(app, game);
    } catch (const Diverged& d) {
      kept_differs = d.what();
    }
  };

  // Checked when the header was read; a kept game that fails now is no recording of this program.
  std::optional<storage::KeptGame> resumed;
  if (header.resumed && !(resumed = storage::parse_kept_image(header.resumed->bytes)))
    throw Refused("line 1: the kept game it goes on from cannot be played on");

  ReplayEnd out;
  try {
    run::StopAt each_step;
    if (watch.step) each_step = [&](sumgrid::Step s) {
      watch.step(app, s);
      return false;
    };
    run::drive(app, resumed ? run::start_resumed(app, *resumed) : sumgrid::Step::start, keep, each_step);
  } catch (const console::QuitRequested&) {
    // The recorded run ended here, unless what it kept differs (below).
  } catch (const Diverged& d) {
    out.same = false;
    out.difference = d.what();
    return out;
  } catch (const Stopped&) {
    out.stopped = true;
    return out;
  }
  if (kept_differs) {
    out.same = false;
    out.difference = *kept_differs;
    return out;
  }
  if (const Event* left = cursor.peek()) {
    out.same = false;
    out.difference = describe(*left) + ": the game has ended here";
    return out;
  }
  const EndState got = end_state(app);
  if (got != events.end()) {
    out.same = false;
    out.difference = "the end differs: recorded " + describe(events.end()) + ", replayed " + describe(got);
  }
  return out;
}

ReplayEnd run_replay(const Recording& rec, console::Screen& screen, Pace pace) {
  HeldEvents events(rec);
  return run_replay(rec.header, events, screen, pace);
}

RecordingFile::RecordingFile(const std::filesystem::path& path, bool (*quit)()) {
  // Not blocking while it is opened and looked at, so that a FIFO cannot hang the program.
  fd_ = storage::open_regular(path);
  if (fd_ < 0) {
    problem_ = errno == EINVAL ? "line 1: not a regular file (a pipe, a device or a folder is not replayed)"
                               : std::strerror(errno);
    return;
  }
  try {
    RecordingReader reader(fd_);
    header_ = reader.read_header();
    while (reader.peek()) {
      reader.pop();
      if (quit && quit()) {
        problem_ = "interrupted";
        return;
      }
    }
    end_ = reader.end();
  } catch (const Refused& e) {
    problem_ = e.what();
  }
}

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReplayEnd run_replay(const RecordingFile& file, console::Screen& screen, Pace pace) {
  if (::lseek(file.fd(), 0, SEEK_SET) != 0) throw Refused("line 1: " + std::string(std::strerror(errno)));
  RecordingReader reader(file.fd());
  const Header header = reader.read_header();
  return run_replay(header, reader, screen, pace);
}

Verdict verify_file(const std::filesystem::path& path, bool (*quit)()) {
  const std::string name = "sumgrid: " + path.string() + ": ";
  const RecordingFile file(path, quit);
  if (!file.problem().empty()) return {2, name + file.problem() + "\n"};
  console::Screen screen;
  ReplayEnd out;
  try {
    out = run_replay(file, screen, Pace{nullptr, 1, quit});
  } catch (const Refused& e) {
    return {2, name + e.what() + "\n"};
  } catch (const Interrupted&) {
    return {1, name + "interrupted\n"};
  } catch (const std::exception& e) {
    return {1, name + "the replay stopped: " + e.what() + "\n"};
  }
  if (!out.same) return {1, name + out.difference + "\n"};
  return {0, path.string() + ": replayed as recorded to the end: " + describe(file.end()) + "\n"};
}

}  // namespace replay
