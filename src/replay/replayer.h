#pragma once
// Replaying a recording through the same seams it was taken from: its keys, its clock readings
// and the files it read come back in order, in a directory of its own, so the game shows the
// same screens and ends the same way. Whatever the game asks that the recording does not hold
// next is a divergence.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/app.h"
#include "format.h"

namespace replay {

// The replay no longer follows its recording; what() says where and how.
struct Diverged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The player ended a replay in the terminal (Esc).
struct Stopped {};

// The terminal of a replay asked it to end: a quit signal, or a terminal that went away. Not
// a quit request of the recorded run, which the game would answer by keeping its game.
struct Interrupted {};

// How a replay is paced: at the recording's own pace, `speed` times faster (0: no waiting), with
// `control` (the terminal) for Space, which pauses and resumes, and Esc, which ends it. Without
// a control the replay does not wait at all.
// `quit`, when given, is asked at every event; true ends the replay with Interrupted (a quit
// signal came, say).
struct Pace {
  console::KeySource* control = nullptr;
  double speed = 1;
  bool (*quit)() = nullptr;
  bool say_pause = false;  // the comfort mode: row 24 says so while the replay is paused
};

// The events of a recording in order; each request of the game takes the next one.
class Cursor {
 public:
  explicit Cursor(EventSource& events, bool (*quit)() = nullptr) : events_(events), quit_(quit) {}
  // The next event, which must be of one of `kinds`; `what` names what the game asked for.
  const Event& next(std::initializer_list<Event::Kind> kinds, std::string_view what);
  // A clock reading: one of the readings of the current clock line.
  const console::TimeOfDay& next_reading();
  const Event* peek();

 private:
  EventSource& events_;
  bool (*quit_)();
  std::uint32_t readings_ = 0;  // taken of the clock line at the front
};

class ReplayKeys : public console::KeySource {
 public:
  ReplayKeys(Cursor& cursor, console::Screen& screen, Pace pace);
  std::optional<console::Input> poll_input(int wait_ms) override;
  console::Input read_input() override;
  int quit_signal() const { return quit_signal_; }  // of the recorded end, once it came
  std::function<void(const console::Screen&, std::uint64_t)> on_input;

 private:
  const Event& take(bool waits);
  void wait_until(std::uint64_t ms);

  Cursor& cursor_;
  console::Screen& screen_;  // the game's, and the pause's note on it while paused
  Pace pace_;
  std::chrono::steady_clock::time_point start_;
  int quit_signal_ = 0;
};

class ReplayClock : public console::Clock {
 public:
  explicit ReplayClock(Cursor& cursor) : cursor_(cursor) {}
  console::TimeOfDay now() override { return cursor_.next_reading(); }

 private:
  Cursor& cursor_;
};

// The files of a recording, put in `root` just before the game opens them.
class ReplayFiles : public sumgrid::FileTap {
 public:
  ReplayFiles(std::filesystem::path root, Cursor& cursor) : root_(std::move(root)), cursor_(cursor) {}
  // Called with the name of each file written as the recording says it was.
  std::function<void(const std::string& name)> on_written;
  void opening(const std::filesystem::path& path, std::uint64_t most) override;
  void written(const std::filesystem::path& path) override;
  int handle(int fd) override;
  std::string waiting_notice(std::string notice) override;
  std::string saved_listing(std::string listing) override;

 private:
  std::filesystem::path root_;
  Cursor& cursor_;
};

struct ReplayEnd {
  bool same = true;     // the replay followed the recording to its end, and ended as it did
  bool stopped = false;  // ended early with Esc
  std::string difference;  // the first difference, when not the same
};

// A recording file, read through once to check it whole, so that a file that is no recording
// is refused before anything plays; a replay reads it again from its start. Only a regular
// file, which can be read twice: a pipe or a device is refused without waiting on it.
class RecordingFile {
 public:
  explicit RecordingFile(const std::filesystem::path& path, bool (*quit)() = nullptr);
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  // Why it is no recording, one line naming the line; empty when it is one.
  const std::string& problem() const { return problem_; }
  const EndState& end() const { return end_; }
  const Header& header() const { return header_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string problem_;
  Header header_;
  EndState end_;
};

// What a replay tells about the game it plays, each with the game as it stands at that moment.
struct Watch {
  // Each file written as the recording says (its path in the data directory): what a result
  // put into a table was.
  std::function<void(const sumgrid::App& app, const std::string& name)> wrote;
  // Each step, before it runs: how the boards went.
  std::function<void(const sumgrid::App& app, sumgrid::Step step)> step;
  // Each input as the game takes it, with the screen it showed then and the input's moment.
  std::function<void(const console::Screen& screen, std::uint64_t ms)> input;
};

// Replays a recording on `screen`, in a temporary directory that is removed afterwards: nothing
// of the data directory is read or written. A line that cannot be read (a file that changed
// since it was checked) throws Refused.
ReplayEnd run_replay(const Header& header, EventSource& events, console::Screen& screen, Pace pace = {},
                     const Watch& watch = {});
ReplayEnd run_replay(const Recording& rec, console::Screen& screen, Pace pace = {});
ReplayEnd run_replay(const RecordingFile& file, console::Screen& screen, Pace pace = {});

// --verify: status 0 when the file replays as recorded, 1 at the first difference, 2 when it
// cannot be read as a recording of this format; the message is a line for the user. A `quit`
// that says so ends it early (status 1), its temporary directory removed.
struct Verdict {
  int status = 0;
  std::string message;
};
Verdict verify_file(const std::filesystem::path& path, bool (*quit)() = nullptr);

}  // namespace replay
