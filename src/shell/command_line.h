#pragma once
// The program's command line.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CommandLine {
  enum class Action { play, help, version, scores, verify, replay, watch, receive, send, card, html, usage_error };
  Action action = Action::play;
  std::optional<std::string> dir;  // --dir
  bool resume = false;             // --resume: play on with the kept game
  bool no_mouse = false;
  // --palette: whose colours the PC's 16 are drawn in; automatic leaves it to the terminal.
  enum class Palette { automatic, pc, terminal };
  Palette palette = Palette::automatic;
  std::optional<std::string> seed;  // --seed: a checked seed text
  bool daily = false;               // --daily
  std::optional<std::string> record;  // --record FILE
  std::optional<std::string> verify;  // --verify FILE
  std::optional<std::string> replay;  // --replay FILE
  double speed = 1;                   // --speed: times as fast as recorded; 0 for no waits
  std::optional<std::string> cast;    // --cast FILE, beside --record or --replay
  bool share = false;                 // --share: the game's screen open to watchers
  bool watch = false;                 // --watch [NAME]
  std::optional<std::string> watch_player;  // its NAME
  bool receive = false;                 // --receive: the host's side, behind ssh
  std::optional<std::string> submit;    // --submit [USER@]HOST: where the run's recording goes
  bool live = false;                    // --live: with --submit, streamed as it is played
  std::optional<std::string> card;      // --card FILE: the share cards of a recording
  bool ascii = false;                   // --ascii: cards in plain ASCII
  std::optional<std::string> html;      // --html DIR: the tables as web pages
  bool reader = false;  // --reader, or SUMGRID_READER=1: the cursor on the focus, row 24 in words
  bool speak = false;   // --speak: the reading mode's lines to speech-dispatcher too
  bool bell = false;    // --bell: the terminal's bell after a right and a wrong guess
  bool comfort = false;  // --comfort: the conveniences that change no rule, price or table
  std::vector<std::string> given;  // the long names of the options the line gave, for the settings file
  std::string error;  // for usage_error: one line, without the program name
};

// Options may come in any order; "--" ends them. Help and version win over the rest, but any
// error in the line wins over them.
CommandLine parse_command_line(int argc, char* const argv[]);

// A speed as typed: digits with an optional point, 0 to 1000. False leaves `speed` alone.
bool parse_speed(const char* text, double& speed);

// A word the shell takes as it is: quoted when it holds anything but plain characters, as
// $'...' with \xHH for the bytes a terminal would act on or cannot show (control characters,
// C1 ones, what is not UTF-8), so that printing it moves nothing on the screen.
std::string shell_word(const std::string& s);

// The command that goes on with a kept game, to be pasted into the shell the program was
// started from: the program as it was started (`argv0` when it is a path; its name when that
// finds this program on PATH; else where it lies), then `dir` when --dir gave one.
std::string resume_command(const char* argv0, const std::optional<std::filesystem::path>& dir);

}  // namespace shell
