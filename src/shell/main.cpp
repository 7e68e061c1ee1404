// sumgrid: the number-deduction puzzle on a terminal.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "console/clock.h"
#include "console/console.h"
#include "driver.h"
#include "game/app.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace {

constexpr const char* kUsage = "Usage: sumgrid [--help | --version]\n";

constexpr const char* kHelp =
    "Usage: sumgrid [--help | --version]\n"
    "\n"
    "A number-deduction puzzle for the 80 x 25 text screen, played in a terminal.\n"
    "Guess the hidden numbers of a board from the sums beside its rows and under its\n"
    "columns; every guess costs from your reserve.\n"
    "\n"
    "Keys:\n"
    "  Up, Down           move the bar in a menu\n"
    "  Enter              choose; take the number or name typed\n"
    "  Esc                go back; in the main menu it ends the program\n"
    "  Left, Right        move the cell cursor; page through the best results\n"
    "  digits, Backspace  type a guess, a name\n"
    "  + -                change the setting being edited in the options\n"
    "  y n v h            answer the game's questions (lower case)\n"
    "  F1                 reveal a cell\n"
    "  F2                 save the game\n"
    "  F3                 load a saved game\n"
    "  F4                 fresh sums of the open cells\n"
    "  Ctrl-C             end at once; Ctrl-Z suspends\n"
    "\n"
    "Where the terminal keeps F1-F4 for itself (some emulators open their help on F1),\n"
    "Ctrl-F followed by 1 .. 4 works as F1 .. F4 everywhere, and Alt-1 .. Alt-4 do too\n"
    "where Alt sends Esc and the key (most terminals; xterm with metaSendsEscape).\n"
    "\n"
    "Files, in the current directory:\n"
    "  NAME.sav                  saved games (a name of up to three characters)\n"
    "  score0.dat .. score3.dat  best results, one table per difficulty class\n"
    "\n"
    "The screen takes 80 x 25 cells; at 80 x 24 the game still plays (its bottom row is\n"
    "always empty). A larger terminal shows it in the middle.\n"
    "Esc answers after 25 ms; the ESCDELAY environment variable (milliseconds) changes that.\n"
    "Under tmux add  set -sg escape-time 10  to ~/.tmux.conf, or Esc lags by half a second.\n";

int play() {
  console::Screen screen;
  std::optional<terminal::Terminal> term;
  try {
    term.emplace(screen);
  } catch (const terminal::StartError& e) {
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 2;
  }

  try {
    console::SystemClock clock;
    console::Console con(screen, *term, clock);
    game::App app(con, std::filesystem::current_path());
    shell::drive(app);
  } catch (const console::QuitRequested&) {
    term->restore();
    if (int sig = terminal::quit_signal()) terminal::reraise(sig);
    std::fputs("sumgrid: the terminal has gone away\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    term->restore();
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 1;
  } catch (...) {
    term->restore();
    std::fputs("sumgrid: stopped by an unknown error\n", stderr);
    return 1;
  }
  term->restore();
  if (int sig = terminal::quit_signal()) terminal::reraise(sig);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("sumgrid " SUMGRID_VERSION);
      return 0;
    }
    if (argc > 2)
      std::fprintf(stderr, "sumgrid: too many arguments\n%s", kUsage);
    else
      std::fprintf(stderr, "sumgrid: unknown option '%s'\n%s", argv[1], kUsage);
    return 2;
  }
  // Before curses starts, so that it leaves these signals to us and our clean-up runs.
  terminal::install_quit_handlers();
  return play();
}
