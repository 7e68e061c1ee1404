/*
 * Writes a run down while it is played, by standing between the game and its keys, clock and
 * files. What passes through becomes events that all reach one Recorder, which holds back a run of
 * equal clock readings and writes it before any other line, so the order is kept. RunSeams sets
 * the wrappers up only when there is a recorder, and the end of its Attached writes the end line.
 * A failed write closes the file and is kept as a message rather than thrown.
 */
#include "recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/keys.h"
#include "storage/file_ops.h"
#include "storage/regular_file.h"
#include "storage/score_table.h"

namespace replay {

std::unique_ptr<Recorder> Recorder::create(const std::filesystem::path& path) {
  // Not emptied yet: a run that never starts (no terminal) leaves an older recording whole.
  bool made = true;
  // O_EXCL tells whether this call made the file. That is remembered in made_, because only a file
  // made here may be deleted again if the run never starts.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    // Not blocking on a FIFO that took the name since it was checked: only a file is written.
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      errno = EINVAL;
      return nullptr;
    }
    // The flag was only for the open; writes are to wait as usual.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0) return nullptr;
  std::FILE* out = ::fdopen(fd, "w");
  if (!out) {
    // close and unlink can change errno, and the caller is to see why fdopen failed.
    const int why = errno;
    ::close(fd);
    if (made) ::unlink(path.c_str());
    errno = why;
    return nullptr;
  }
  auto rec = std::unique_ptr<Recorder>(new Recorder(out, path));
  rec->made_ = made;
  return rec;
}

Recorder::~Recorder() {
  if (out_) std::fclose(out_);
  // An older recording that was merely opened stays as it was.
  if (!started_ && made_) ::unlink(path_.c_str());
}

void Recorder::stop(int error) {
  // A short write can leave errno at 0, which would read as success, so EIO stands in. With out_
  // null, later calls of put and flush leave the file alone.
  failure_ = std::strerror(error ? error : EIO);
  std::fclose(out_);
  out_ = nullptr;
}

void Recorder::put(const std::string& text) {
  // The tee gets the text first, even after the file has failed, and is dropped for good once it
  // returns false.
  if (tee_ && !tee_(text)) tee_ = nullptr;
  if (!out_) return;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) stop(errno);
}

void Recorder::flush() {
  if (out_ && std::fflush(out_) != 0) stop(errno);
}

void Recorder::flush_clock() {
  if (!clock_run_) return;
  put(event_line(*clock_run_));
  clock_run_.reset();
}

void Recorder::start(const Header& header) {
  started_ = true;
  start_ = std::chrono::steady_clock::now();
  struct stat st {};
  const bool regular = out_ && ::fstat(::fileno(out_), &st) == 0 && S_ISREG(st.st_mode);
  // Emptied only now that the run really starts. Nothing has been written yet, so the header lands
  // at the beginning.
  if (regular && ::ftruncate(::fileno(out_), 0) != 0) stop(errno);  // not /dev/null, a pipe, a terminal
  put(header_text(header));
  flush();
}

void Recorder::input(Event e) {
  flush_clock();
  e.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
  put(event_line(e));
  // Takes along the clock and file lines buffered since the last input, so a crash costs at most
  // what came after this one.
  flush();
}

void Recorder::clock(const console::TimeOfDay& t) {
  // 10,001 equal readings in a row become one line with "*10000" and a second line for the last
  // reading.
  if (clock_run_ && clock_run_->time == t && clock_run_->repeat < kMaxClockRepeat) {
    ++clock_run_->repeat;
    return;
  }
  flush_clock();
  clock_run_.emplace();
  clock_run_->kind = Event::Kind::clock;
  clock_run_->time = t;
}

void Recorder::file(Event e) {
  flush_clock();
  put(event_line(e));
}

void Recorder::finish(const EndState& end) {
  flush_clock();
  put(end_line(end));
  flush();
  // fclose can still report a write that failed late; an earlier failure keeps its message.
  if (out_ && std::fclose(out_) != 0 && failure_.empty()) failure_ = std::strerror(errno ? errno : EIO);
  out_ = nullptr;
}

template <class Read>
std::optional<console::Input> RecordingKeys::take(Read read) {
  Event e;
  // Taken before the read, so it is the screen the input answered and not one drawn later.
  e.screen = screen_checksum(screen_);
  std::optional<console::Input> in;
  try {
    in = read();
  } catch (const console::QuitRequested&) {
    e.kind = Event::Kind::quit;
    e.signal = quit_signal_ ? quit_signal_() : 0;
    rec_.input(e);
    // The quit is written down and then goes on to the game as if nobody had listened.
    throw;
  }
  if (!in) {
    e.kind = Event::Kind::idle;
  } else {
    e.kind = std::holds_alternative<console::Mouse>(*in) ? Event::Kind::mouse : Event::Kind::key;
    e.input = *in;
  }
  rec_.input(e);
  return in;
}

std::optional<console::Input> RecordingKeys::poll_input(int wait_ms) {
  return take([&] { return inner_.poll_input(wait_ms); });
}

console::Input RecordingKeys::read_input() {
  // The lambda returns a value or throws, so there is always something to dereference.
  return *take([&] { return std::optional<console::Input>(inner_.read_input()); });
}

void RecordingFiles::opening(const std::filesystem::path& path, std::uint64_t most) {
  Event e;
  e.kind = Event::Kind::file;
  e.name = name_in(root_, path);
  // As much as the game takes of it, and one byte more, so that a larger file reads as one.
  auto head = storage::read_file_head(path, static_cast<std::size_t>(std::min(most, storage::kMaxTableBytes)) + 1);
  if (head.error == ENOENT)
    e.state = Event::FileState::missing;
  else if (head.error)
    e.state = Event::FileState::unreadable;
  else
    e.bytes = std::move(head.bytes);
  rec_.file(std::move(e));
}

void RecordingFiles::written(const std::filesystem::path& path) {
  Event e;
  e.kind = Event::Kind::wrote;
  e.name = name_in(root_, path);
  auto head = storage::read_file_head(path, storage::kMaxTableBytes + 1);
  e.size = head.bytes.size();
  e.crc = crc32(head.bytes);
  rec_.file(std::move(e));
}

int RecordingFiles::handle(int fd) {
  Event e;
  e.kind = Event::Kind::handle;
  e.handle = fd;
  rec_.file(std::move(e));
  return fd;
}

std::string RecordingFiles::waiting_notice(std::string notice) {
  // Only a line that shows is written down, so a run with nothing waiting records as before.
  if (notice.empty()) return notice;
  Event e;
  e.kind = Event::Kind::waiting;
  e.name = notice;
  rec_.file(std::move(e));
  return notice;
}

// A listing is recorded as a waiting event too, and an empty one not at all.
std::string RecordingFiles::saved_listing(std::string listing) { return waiting_notice(std::move(listing)); }

RunSeams::RunSeams(std::unique_ptr<Recorder> rec, console::KeySource& keys, console::Clock& clock,
                   const console::Screen& screen, const std::filesystem::path& root,
                   std::function<int()> quit_signal)
    : rec_(std::move(rec)), plain_keys_(keys), plain_clock_(clock) {
  // Without a recorder the wrappers stay empty, and start, Attached and failure do nothing.
  if (!rec_) return;
  keys_.emplace(keys, *rec_, screen, std::move(quit_signal));
  clock_.emplace(clock, *rec_);
  files_.emplace(root, *rec_);
}

void RunSeams::start(const Header& header) {
  if (rec_) rec_->start(header);
}

RunSeams::Attached::Attached(RunSeams& seams, sumgrid::App& app) : seams_(seams), app_(app) {
  if (seams_.files_) app_.files.file_tap = &*seams_.files_;
}

RunSeams::Attached::~Attached() {
  if (!seams_.rec_) return;
  // The tap comes off before the end line is written, since no event may follow that line. The app
  // has to outlive this object, as its final state is read here.
  app_.files.file_tap = nullptr;
  seams_.rec_->finish(end_state(app_));
}

std::optional<std::string> RunSeams::failure() const {
  if (!rec_ || rec_->failure().empty()) return std::nullopt;
  return "the recording in " + rec_->path().string() + " stopped part-way: " + rec_->failure() +
         "; it cannot be replayed";
}

}  // namespace replay
