#pragma once
// The program's command line.
#include <optional>
#include <string>

namespace shell {

struct CommandLine {
  enum class Action { play, help, version, scores, verify, replay, usage_error };
  Action action = Action::play;
  std::optional<std::string> dir;  // --dir
  bool resume = false;             // --resume: play on with the kept game
  bool no_mouse = false;
  std::optional<std::string> seed;  // --seed: a checked seed text
  bool daily = false;               // --daily
  std::optional<std::string> record;  // --record FILE
  std::optional<std::string> verify;  // --verify FILE
  std::optional<std::string> replay;  // --replay FILE
  double speed = 1;                   // --speed: times as fast as recorded; 0 for no waits
  std::optional<std::string> cast;    // --cast FILE, beside --record or --replay
  std::string error;  // for usage_error: one line, without the program name
};

// Options may come in any order; "--" ends them. Help and version win over the rest, but any
// error in the line wins over them.
CommandLine parse_command_line(int argc, char* const argv[]);

}  // namespace shell
