#pragma once
// Recording a run: the seams the game reads its keys, its clock and its files through, each
// wrapped so that what passes is written down.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "format.h"

namespace replay {

// Writes the lines of a recording as the run goes. A write that fails stops the recording there
// and keeps the reason; the game goes on without it.
class Recorder {
 public:
  // Opens the file, or creates it; nothing when it cannot be written (errno tells why). It is
  // emptied by start(): until then an older recording under the name stays as it was, and a
  // file made here goes again if the run never starts.
  static std::unique_ptr<Recorder> create(const std::filesystem::path& path);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void start(const Header& header);
  // A key, mouse event, wait without a key or the end of the run, stamped with the time since
  // start(); written through at once, so that a run cut short keeps its inputs.
  void input(Event e);
  // Equal readings in a row share one line.
  void clock(const console::TimeOfDay& t);
  void file(Event e);  // a file read or written
  void finish(const EndState& end);

  // Every line also goes to `stream` as it is written (a live submission); once it returns
  // false the stream is left alone and the recording goes on.
  void tee(std::function<bool(std::string_view)> stream) { tee_ = std::move(stream); }

  // Empty while every line has gone through; otherwise why the recording stopped.
  const std::string& failure() const { return failure_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  Recorder(std::FILE* out, std::filesystem::path path) : out_(out), path_(std::move(path)) {}
  // Closes the file after a write that failed with `error`, which becomes the failure.
  void stop(int error);
  void put(const std::string& text);
  void flush_clock();
  void flush();

  std::FILE* out_;
  std::filesystem::path path_;
  std::string failure_;
  std::chrono::steady_clock::time_point start_;
  std::optional<Event> clock_run_;
  std::function<bool(std::string_view)> tee_;
  bool made_ = false;
  bool started_ = false;
};

class RecordingKeys : public console::KeySource {
 public:
  // `quit_signal` names the signal behind a quit request (0: the terminal went away).
  RecordingKeys(console::KeySource& inner, Recorder& rec, const console::Screen& screen,
                std::function<int()> quit_signal)
      : inner_(inner), rec_(rec), screen_(screen), quit_signal_(std::move(quit_signal)) {}
  std::optional<console::Input> poll_input(int wait_ms) override;
  console::Input read_input() override;

 private:
  template <class Read>
  std::optional<console::Input> take(Read read);

  console::KeySource& inner_;
  Recorder& rec_;
  const console::Screen& screen_;
  std::function<int()> quit_signal_;
};

class RecordingClock : public console::Clock {
 public:
  RecordingClock(console::Clock& inner, Recorder& rec) : inner_(inner), rec_(rec) {}
  console::TimeOfDay now() override {
    auto t = inner_.now();
    rec_.clock(t);
    return t;
  }
  void wait_next_hundredth() override { inner_.wait_next_hundredth(); }

 private:
  console::Clock& inner_;
  Recorder& rec_;
};

// Files by their path in `root`, the run's data directory.
class RecordingFiles : public sumgrid::FileTap {
 public:
  RecordingFiles(std::filesystem::path root, Recorder& rec) : root_(std::move(root)), rec_(rec) {}
  void opening(const std::filesystem::path& path, std::uint64_t most) override;
  void written(const std::filesystem::path& path) override;
  int handle(int fd) override;
  std::string waiting_notice(std::string notice) override;
  std::string saved_listing(std::string listing) override;

 private:
  std::filesystem::path root_;
  Recorder& rec_;
};

// The seams of a run and, when it is recorded, the recording around them; without a recorder
// the game's own keys and clock pass straight through.
class RunSeams {
 public:
  RunSeams(std::unique_ptr<Recorder> rec, console::KeySource& keys, console::Clock& clock,
           const console::Screen& screen, const std::filesystem::path& root, std::function<int()> quit_signal);
  console::KeySource& keys() { return rec_ ? static_cast<console::KeySource&>(*keys_) : plain_keys_; }
  console::Clock& clock() { return rec_ ? static_cast<console::Clock&>(*clock_) : plain_clock_; }
  void start(const Header& header);

  // Watches the files of `app` until it goes; then the end line states what it left.
  class Attached {
   public:
    Attached(RunSeams& seams, sumgrid::App& app);
    ~Attached();
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

   private:
    RunSeams& seams_;
    sumgrid::App& app_;
  };
  Attached attach(sumgrid::App& app) { return Attached(*this, app); }

  // Why the recording stopped part-way, for standard error once the terminal is back; nothing
  // while it is whole (or there is none).
  std::optional<std::string> failure() const;

 private:
  std::unique_ptr<Recorder> rec_;
  console::KeySource& plain_keys_;
  console::Clock& plain_clock_;
  std::optional<RecordingKeys> keys_;
  std::optional<RecordingClock> clock_;
  std::optional<RecordingFiles> files_;
};

}  // namespace replay
