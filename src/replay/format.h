#pragma once
// The recording of a run, as plain text of one event a line: a header, then every input the
// game took, every clock reading, every file it read and wrote, in the order they happened, and
// an end line that states how the run ended. The man page (FILES) documents the format.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "run/seeding.h"
#include "storage/score_entry.h"

namespace replay {

using console::Byte;

// A new way of recording gets a new number; a reader takes only its own.
inline constexpr int kFormatVersion = 1;
inline constexpr std::string_view kMagic = "sumgrid-recording";
// Room in a line for all but a file's bytes: its word, its size and its name, escaped (a path as
// long as the system allows, every byte of it written as %XX).
inline constexpr std::size_t kLineRoom = std::size_t{16} << 10;
// The longest line a reader takes, its line end included: room for the most a recording keeps
// of a file, a table's bound and one byte more, so that every run the game can play is read
// back; and a bound on a replay's memory whatever the recording holds.
inline constexpr std::size_t kMaxLineBytes = 2 * (storage::kMaxTableBytes + 1) + kLineRoom;
// The most readings one clock line stands for (a run of more takes more lines), so that a short
// line cannot make a replay draw numbers for long.
inline constexpr std::uint32_t kMaxClockRepeat = 10000;

// The kept game a run went on from (--resume), as its file was read: a replay starts from it.
struct Resumed {
  std::string name;         // the file's name among the kept games
  std::vector<Byte> bytes;  // what it held; a reader takes only a kept game that can be played on
};

struct Header {
  int version = kFormatVersion;
  std::string program;                // the version of the program that recorded it
  std::optional<run::RunSeed> seed;
  int term_cols = 0;                  // the terminal it was played on; 0 when unknown
  int term_rows = 0;
  bool reader = false;                // played with --reader, which draws row 24 and the cursor
  bool comfort = false;               // played with --comfort, which asks and draws more
  std::optional<Resumed> resumed{};   // none: the run started from the main menu
};

// What the run left at its end. `screen` is the checksum of the final text screen.
struct EndState {
  int purse = 0;
  int found = 0;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  std::uint32_t screen = 0;
  bool operator==(const EndState&) const = default;
};

struct Event {
  enum class Kind { key, mouse, idle, quit, clock, file, wrote, handle, waiting };
  enum class FileState { content, missing, unreadable };

  Kind kind = Kind::key;
  std::uint64_t ms = 0;          // key, mouse, idle, quit: when the game got it, from the start
  std::uint32_t screen = 0;      // ... and the checksum of the screen the game showed then
  console::Input input{Byte{0}};  // key, mouse
  int signal = 0;                // quit: the signal that ended the run, 0 for a lost terminal
  console::TimeOfDay time;       // clock
  std::uint32_t repeat = 1;      // clock: that many readings in a row
  std::string name;              // file, wrote: the path in the data directory, "/" between parts;
                                 // waiting: the main menu's line on the kept games
  FileState state = FileState::content;  // file
  std::vector<Byte> bytes;       // file: what it held
  std::uint64_t size = 0;        // wrote
  std::uint32_t crc = 0;         // wrote: the checksum of what it holds
  int handle = 0;                // handle: the number the system gave a file being written
  int line = 0;                  // where it stands in the recording
};

struct Recording {
  Header header;
  std::vector<Event> events;
  EndState end;
};

// CRC-32 (the one of zip and PNG).
std::uint32_t crc32(std::span<const Byte> bytes, std::uint32_t crc = 0);
// A checksum as a recording writes it: eight lowercase hex digits.
std::string hex8(std::uint32_t v);
// What a file of the data directory `root` is called in a recording: its path below it.
std::string name_in(const std::filesystem::path& root, const std::filesystem::path& path);
// The checksum of what a screen shows: every cell's character and attribute, and the cursor.
std::uint32_t screen_checksum(const console::Screen& screen);
EndState end_state(const sumgrid::App& app);

std::string header_text(const Header& h);
std::string event_line(const Event& e);  // with its line end
std::string end_line(const EndState& end);

// A line that is no part of a recording, met while reading it; what() starts "line N: ".
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The events of a recording, one at a time, and its end line once they are over.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // The next event, or null once the end line has come (then end() holds it). May throw
  // Refused.
  virtual const Event* peek() = 0;
  virtual void pop() = 0;
  virtual const EndState& end() const = 0;
};

// A recording held whole.
class HeldEvents : public EventSource {
 public:
  explicit HeldEvents(const Recording& rec) : rec_(rec) {}
  const Event* peek() override { return pos_ < rec_.events.size() ? &rec_.events[pos_] : nullptr; }
  void pop() override { ++pos_; }
  const EndState& end() const override { return rec_.end; }

 private:
  const Recording& rec_;
  std::size_t pos_ = 0;
};

// A recording read line by line, from a file (not owned; read from where it stands) or from
// text in memory, holding only the line it is at. Every problem is a Refused naming its line:
// a line past kMaxLineBytes, one cut off by the end of the input, anything after the end line,
// an input that ends without one.
class RecordingReader : public EventSource {
 public:
  explicit RecordingReader(int fd) : fd_(fd) {}
  explicit RecordingReader(std::string_view text) : fd_(-1), held_(text) {}
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // Reads the header lines; call first.
  const Header& read_header();
  const Event* peek() override;
  void pop() override { have_ = false; }
  const EndState& end() const override { return end_; }
  int line() const { return line_no_; }  // of the last line read

 private:
  bool next_line();  // into line_; false at the end of the input
  bool fill();
  [[noreturn]] void refuse(int line, const std::string& why) const;

  int fd_;
  std::string_view held_;    // the input in memory, or the part of buf_ not yet taken
  std::string buf_;
  std::string line_;
  std::vector<std::string_view> words_;
  int line_no_ = 0;
  bool pending_ = false;     // line_ holds a line read ahead, not yet taken
  bool have_ = false;        // event_ is the next event
  bool ended_ = false;
  Header header_;
  Event event_;
  EndState end_;
};

// The recording in `text`, or why it cannot be replayed: one line, with the line number.
struct Parsed {
  std::optional<Recording> recording;
  std::string problem;
};
Parsed parse_recording(std::string_view text);

// How a divergence names an event: "a key (line 12)".
std::string describe(const Event& e);
std::string describe(const EndState& end);

}  // namespace replay
