// Recordings that are none, from a damaged or hostile file: each is refused (status 2) in one
// line that names the line at fault, and nothing crashes, throws or waits on the way.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "replay/recorder.h"
#include "replay/replayer.h"
#include "support/harness.h"

namespace {

// A header and the start of a run; a row's lines follow it, from line 4 on.
const std::string kHead = "sumgrid-recording 1\nprogram test\nterminal 80x25\n";
const std::string kEnd = "end purse 22 found 0 clock 0:00:00 screen 00000000\n";

struct Hostile {
  const char* what;
  std::string text;  // the whole file
  int line;          // the line it must name
  std::string says;  // and a part of what it says
};

std::vector<Hostile> hostile_rows() {
  const char* event = "not an event that can be read";
  const char* end = "not an end line that can be read";
  return {
      // Sizes and counts that do not fit, or that wrap when doubled.
      {"a file of 2^63+1 bytes", kHead + "file zzz.sav 9223372036854775809 ab\n" + kEnd, 4, event},
      {"a file of 2^64 bytes", kHead + "file zzz.sav 18446744073709551616 ab\n" + kEnd, 4, event},
      {"a file of 2^63 bytes", kHead + "file zzz.sav 9223372036854775808 \n" + kEnd, 4, event},
      {"an odd number of hex digits", kHead + "file zzz.sav 1 abc\n" + kEnd, 4, event},
      {"fewer bytes than said", kHead + "file zzz.sav 3 abcd\n" + kEnd, 4, event},
      {"not hex", kHead + "file zzz.sav 1 zz\n" + kEnd, 4, event},
      {"a bad escape in a name", kHead + "file a%4 missing\n" + kEnd, 4, event},
      {"a write of 2^64 bytes", kHead + "wrote a 18446744073709551616 00000000\n" + kEnd, 4, event},
      {"a write's CRC of 7 digits", kHead + "wrote a 1 0000000\n" + kEnd, 4, event},
      // Each field out of its range.
      {"a time past 2^64 ms", kHead + "key 18446744073709551616 0d 00000000\n" + kEnd, 4, event},
      {"a key of three digits", kHead + "key 1 10d 00000000\n" + kEnd, 4, event},
      {"a screen CRC of 9 digits", kHead + "key 1 0d 000000000\n" + kEnd, 4, event},
      {"a mouse on row 25", kHead + "mouse 1 click 25 0 00000000\n" + kEnd, 4, event},
      {"a mouse in column 80", kHead + "mouse 1 click 0 80 00000000\n" + kEnd, 4, event},
      {"a mouse on row -1", kHead + "mouse 1 up -1 0 00000000\n" + kEnd, 4, event},
      {"a mouse kind of its own", kHead + "mouse 1 drag 0 0 00000000\n" + kEnd, 4, event},
      {"signal 65", kHead + "quit 1 65 00000000\n" + kEnd, 4, event},
      {"signal -1", kHead + "quit 1 -1 00000000\n" + kEnd, 4, event},
      {"hour 24", kHead + "clock 24:00:00.00\n" + kEnd, 4, event},
      {"a reading once in a row", kHead + "clock 10:00:00.00 *1\n" + kEnd, 4, event},
      {"10,001 readings", kHead + "clock 10:00:00.00 *10001\n" + kEnd, 4, event},
      {"handle 65536", kHead + "handle 65536\n" + kEnd, 4, event},
      {"handle -1", kHead + "handle -1\n" + kEnd, 4, event},
      {"a purse past a byte", kHead + "end purse 256 found 0 clock 0:00:00 screen 00000000\n", 4, end},
      {"found -1", kHead + "end purse 1 found -1 clock 0:00:00 screen 00000000\n", 4, end},
      {"minute 256 of the game clock", kHead + "end purse 1 found 0 clock 0:256:00 screen 00000000\n", 4,
       end},
      {"a terminal of 0 columns", "sumgrid-recording 1\nterminal 0x25\n" + kEnd, 2, "not a terminal size"},
      {"a terminal of -80 columns", "sumgrid-recording 1\nterminal -80x25\n" + kEnd, 2, "not a terminal size"},
      {"a seed that cannot be played", "sumgrid-recording 1\nseed \n" + kEnd, 2, "not a seed"},
      {"a day the calendar lacks", "sumgrid-recording 1\ndaily 2027-02-30\n" + kEnd, 2, "not a day"},
      // The kept game a resumed run went on from, read as a file line and checked as --resume does.
      {"a kept game of one byte", kHead + "resume resume.sav 1 00\n" + kEnd, 4, "resume.sav: not a game that can be loaded (size)"},
      {"a kept game that is no game", kHead + "resume resume.sav 1281 " + std::string(2562, '0') + "\n" + kEnd, 4,
       "resume.sav: not a game that can be loaded ("},
      {"a kept game of a name of its own", kHead + "resume ../x.sav 0\n" + kEnd, 4, "not a kept game's file"},
      {"a kept game that was missing", kHead + "resume resume.sav missing\n" + kEnd, 4, "not a kept game's file"},
      {"a kept game with no bytes", kHead + "resume resume.sav\n" + kEnd, 4, "not a kept game's file"},
      // Cut, long, empty or more than a recording.
      {"an empty file", "", 1, "empty"},
      {"no recording at all", "hello\n", 1, "not a sumgrid recording"},
      {"a version past an int", "sumgrid-recording 99999999999\n" + kEnd, 1, "not a sumgrid recording"},
      {"another version", "sumgrid-recording 2\n" + kEnd, 1, "version 2"},
      {"a line cut off", kHead + "key 1 0d 0000", 4, "cut off in the middle"},
      {"no end line", kHead + "key 1 0d 00000000\n", 5, "no end line"},
      {"only the header", kHead, 4, "no end line"},
      {"an over-long line", kHead + "file a " + std::string(replay::kMaxLineBytes, '0') + "\n" + kEnd, 4,
       "a line longer than " + std::to_string(replay::kMaxLineBytes) + " bytes"},
      {"an empty line", kHead + "\n" + kEnd, 4, "an empty line"},
      {"a line after the end", kHead + kEnd + "key 1 0d 00000000\n", 5, "more after the end line"},
      {"a line feed after the end", kHead + kEnd + "\n", 5, "more after the end line"},
  };
}

TEST(HostileRecording, IsRefusedNamingItsLine) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "hostile.rec";
  for (const auto& row : hostile_rows()) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << row.text;
    const auto v = replay::verify_file(file);
    EXPECT_EQ(v.status, 2) << row.what << ": " << v.message;
    const std::string named = "sumgrid: " + file.string() + ": line " + std::to_string(row.line) + ": ";
    EXPECT_EQ(v.message.rfind(named, 0), 0u) << row.what << ": " << v.message;
    EXPECT_NE(v.message.find(row.says), std::string::npos) << row.what << ": " << v.message;
    EXPECT_EQ(std::count(v.message.begin(), v.message.end(), '\n'), 1) << row.what << ": " << v.message;
  }
}

// The most a recording keeps of a file, a table's bound and one byte more, fits in a line under
// the longest name a path can have, every byte of it escaped: a recorder never writes a line
// that its reader refuses.
TEST(HostileRecording, TheMostKeptOfAFileFitsALine) {
  replay::Event e;
  e.kind = replay::Event::Kind::file;
  e.name = std::string(PATH_MAX, '\x01');
  e.bytes.assign(storage::kMaxTableBytes + 1, 0x5A);
  const std::string line = replay::event_line(e);
  EXPECT_LE(line.size(), replay::kMaxLineBytes);
  const auto parsed = replay::parse_recording(kHead + line + kEnd);
  ASSERT_TRUE(parsed.recording) << parsed.problem;
  EXPECT_EQ(parsed.recording->events.at(0).bytes.size(), e.bytes.size());
  EXPECT_EQ(parsed.recording->events.at(0).name, e.name);
}

TEST(HostileRecording, ControlBytesOfALineAreNotEchoed) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "escape.rec";
  std::ofstream(file, std::ios::binary) << kHead << "key \x1b]0;owned\x07\r 0d\n" << kEnd;
  const auto v = replay::verify_file(file);
  EXPECT_EQ(v.status, 2);
  EXPECT_EQ(v.message.find_first_of("\x1b\x07\r"), std::string::npos) << v.message;
}

// A pipe cannot be read twice, and one without a writer must not keep the program waiting.
TEST(HostileRecording, AFifoIsRefusedWithoutWaiting) {
  testing_support::TempDir dir;
  const auto fifo = dir.path() / "pipe.rec";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto v = replay::verify_file(fifo);
  EXPECT_EQ(v.status, 2);
  EXPECT_NE(v.message.find(": line 1: not a regular file"), std::string::npos) << v.message;
}

}  // namespace

namespace {

// A long run of one clock reading is written in lines a reader takes.
TEST(HostileRecording, ALongRunOfOneReadingIsRecordedInLinesThatAreRead) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "clock.rec";
  {
    auto rec = replay::Recorder::create(file);
    ASSERT_TRUE(rec);
    rec->start(replay::Header{replay::kFormatVersion, "test", std::nullopt, 80, 25});
    for (std::uint32_t i = 0; i < 2 * replay::kMaxClockRepeat + 3; ++i) rec->clock(console::TimeOfDay{1, 2, 3, 4});
    rec->finish(replay::EndState{});
  }
  std::ifstream in(file, std::ios::binary);
  const auto parsed = replay::parse_recording(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(parsed.recording) << parsed.problem;
  const auto& events = parsed.recording->events;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::accumulate(events.begin(), events.end(), std::uint32_t{0},
                            [](std::uint32_t n, const replay::Event& e) { return n + e.repeat; }),
            2 * replay::kMaxClockRepeat + 3);
}

}  // namespace
