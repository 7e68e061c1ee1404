#pragma once
// The recording of a run, as plain text of one event a line: a header, then every input the
// game took, every clock reading, every file it read and wrote, in the order they happened, and
// an end line that states how the run ended. The man page (FILES) documents the format.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "shell/seeding.h"

namespace replay {

using console::Byte;

// A new way of recording gets a new number; a reader takes only its own.
inline constexpr int kFormatVersion = 1;
inline constexpr std::string_view kMagic = "sumgrid-recording";

struct Header {
  int version = kFormatVersion;
  std::string program;                // the version of the program that recorded it
  std::optional<shell::RunSeed> seed;
  int term_cols = 0;                  // the terminal it was played on; 0 when unknown
  int term_rows = 0;
  bool reader = false;                // played with --reader, which draws row 24 and the cursor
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
  enum class Kind { key, mouse, idle, quit, clock, file, wrote, handle };
  enum class FileState { content, missing, unreadable };

  Kind kind = Kind::key;
  std::uint64_t ms = 0;          // key, mouse, idle, quit: when the game got it, from the start
  std::uint32_t screen = 0;      // ... and the checksum of the screen the game showed then
  console::Input input{Byte{0}};  // key, mouse
  int signal = 0;                // quit: the signal that ended the run, 0 for a lost terminal
  console::TimeOfDay time;       // clock
  std::uint32_t repeat = 1;      // clock: that many readings in a row
  std::string name;              // file, wrote: the path in the data directory, "/" between parts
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

// The recording in `text`, or why it cannot be replayed: one line, with the line number.
struct Parsed {
  std::optional<Recording> recording;
  std::string problem;
};
Parsed parse_recording(std::string_view text);
Parsed read_recording(const std::filesystem::path& path);

// How a divergence names an event: "a key (line 12)".
std::string describe(const Event& e);
std::string describe(const EndState& end);

}  // namespace replay
