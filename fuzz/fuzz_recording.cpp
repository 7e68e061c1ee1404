// Arbitrary bytes as a recording, read as --verify reads one: a refused input names its line;
// an accepted one replays, read as it goes, to an answer (the same run or a difference) without
// overrunning anything and without anything thrown past the replay.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"
#include "replay/replayer.h"

namespace {

using fuzz::require;

// "line N: ..." with N a line of the input.
bool names_a_line(std::string_view problem, std::string_view text) {
  if (!problem.starts_with("line ")) return false;
  problem.remove_prefix(5);
  std::size_t n = 0, digits = 0;
  for (; digits < problem.size() && problem[digits] >= '0' && problem[digits] <= '9'; ++digits)
    n = n * 10 + static_cast<std::size_t>(problem[digits] - '0');
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return digits > 0 && problem.substr(digits).starts_with(": ") && n >= 1 && n <= lines + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::replay_folders_in_memory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const replay::Parsed whole = replay::parse_recording(text);
  if (!whole.recording) {
    require(names_a_line(whole.problem, text), "a refusal that names no line:", whole.problem);
    return 0;
  }
  replay::RecordingReader events(text);
  const replay::Header header = events.read_header();
  console::Screen screen;
  replay::ReplayEnd out;
  try {
    out = replay::run_replay(header, events, screen);
  } catch (const replay::Refused& e) {
    require(false, "an accepted recording refused in its replay:", e.what());
  }
  require(out.same || !out.difference.empty(), "a difference that says nothing");
  require(console::Screen::inside(screen.row, screen.col), "the cursor left the screen");
  // What was read whole is what the replay read line by line.
  require(!out.same || events.end() == whole.recording->end, "the end read two ways differs");
  return 0;
}
