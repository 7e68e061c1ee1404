// Arbitrary settings files: every line is taken or named as left out, never both and never
// twice, and what was taken applies to any command line without an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/seed.h"
#include "shell/command_line.h"
#include "shell/settings_file.h"

namespace {

// Unlike assert, this also checks in builds with NDEBUG, and the abort is what the fuzzer records
// as a failing input.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = shell::parse_settings(text, "/home/ann");
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // The last line may lack its newline: "a\nb" has one newline but two lines, hence the one more.
  require(file.problems.size() <= lines + 1, "more problems than lines");
  int last = 0;
  for (const auto& p : file.problems) {
    require(p.starts_with("line "), "a problem without its line");
    // Skips the five bytes of "line "; atoi gives 0 where no number follows, which fails the next
    // check as `last` starts at 0.
    const int n = std::atoi(p.c_str() + 5);
    require(n > last, "problems out of order or twice for a line");
    last = n;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and fail as
    // control bytes.
    for (char c : p) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte in a message");
  }
  const auto& s = file.settings;
  // A seed may stand beside a `daily` that is set to false.
  require(!(s.seed && s.daily && *s.daily), "both a seed and the day");
  if (s.seed) require(console::seed_problem(*s.seed).empty(), "a seed that cannot be played");
  if (s.speed) require(*s.speed >= 0 && *s.speed <= 1000, "a speed out of range");
  char prog[] = "sumgrid", replay[] = "--replay", rec[] = "r.rec";
  char* argv[] = {prog, replay, rec, nullptr};
  for (int argc : {1, 3}) {
    auto cl = shell::parse_command_line(argc, argv);
    shell::apply_settings(cl, s);
    require(!(cl.seed && cl.daily), "the settings made a command line that cannot be");
  }
  return 0;
}
