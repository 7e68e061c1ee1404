// sumgrid: the number-deduction puzzle on a terminal.
#include <csignal>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/app.h"
#include "command_line.h"
#include "console/clock.h"
#include "console/console.h"
#include "driver.h"
#include "files/data_dir.h"
#include "files/save_file.h"
#include "files/score_report.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace {

constexpr const char* kUsage =
    "Usage: sumgrid [--dir DIR] [--resume] [--no-mouse]\n"
    "       sumgrid [--dir DIR] --scores\n"
    "       sumgrid --help | --version\n";

constexpr const char* kHelpText =
    "\n"
    "A number-deduction puzzle for the 80 x 25 text screen, played in a terminal.\n"
    "Guess the hidden numbers of a board from the sums beside its rows and under its\n"
    "columns; every guess costs from your reserve.\n"
    "\n"
    "Options:\n"
    "  -d, --dir DIR    keep saved games and results in DIR (it must exist)\n"
    "      --resume     play on with the game kept when the last one was cut off\n"
    "      --scores     print the four tables of best results and exit\n"
    "      --no-mouse   leave the mouse to the terminal (text selection)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --               end of the options\n"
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
    "  Ctrl-C             end at once (a game in play is kept); Ctrl-Z suspends\n"
    "  mouse              a left click on a board cell moves the cell cursor there;\n"
    "                     a click on a menu line moves the bar, a second click\n"
    "                     chooses; the wheel pages the best results; --no-mouse\n"
    "                     turns this off\n"
    "\n"
    "Where the terminal keeps F1-F4 for itself (some emulators open their help on\n"
    "F1), Ctrl-F followed by 1 .. 4 works as F1 .. F4 everywhere, and Alt-1 .. Alt-4\n"
    "do too where Alt sends Esc and the key (most terminals; xterm with\n"
    "metaSendsEscape).\n"
    "\n"
    "Files, in the data directory:\n"
    "  NAME.sav                  saved games (a name of up to three characters)\n"
    "  score0.dat .. score3.dat  best results, one table per difficulty class\n"
    "  resume.sav                a game cut off by a hang-up, Ctrl-C or a kill;\n"
    "                            sumgrid --resume plays on with it and removes it\n"
    "  .score0.dat.lock ...      let games that end together write a table in turn\n"
    "The data directory is $XDG_DATA_HOME/sumgrid, or ~/.local/share/sumgrid when\n"
    "XDG_DATA_HOME is unset, empty or not an absolute path; it is made (mode 0700)\n"
    "when first needed. --dir DIR uses DIR instead.\n"
    "\n"
    "Environment:\n"
    "  HOME, XDG_DATA_HOME  where the data directory is (above)\n"
    "  NO_COLOR             set and not empty: no colours (bold, reverse, underline\n"
    "                       and blink instead)\n"
    "  ESCDELAY             milliseconds Esc waits for a key sequence (default 25)\n"
    "\n"
    "The screen takes 80 x 25 cells; at 80 x 24 the game still plays (its bottom row\n"
    "is always empty). A larger terminal shows it in the middle.\n"
    "Under tmux add  set -sg escape-time 10  to ~/.tmux.conf, or Esc lags by half a\n"
    "second.\n"
    "\n"
    "Exit status: 0 after Esc in the main menu, --help, --version and --scores;\n"
    "1 when the terminal went away, a table could not be read for --scores, the\n"
    "output could not be written, or an error stopped the program; 2 for a usage\n"
    "error, no usable data directory (a --dir that is not one), no usable terminal,\n"
    "or --resume without a usable file. A quit signal (SIGHUP, SIGINT, SIGTERM) ends\n"
    "it by that signal.\n";

// A word the shell takes as it is.
std::string shell_quoted(const std::string& s) {
  bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+:,@%") == std::string::npos;
  if (plain) return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void print_help(const files::DataDir& dir) {
  std::fputs(kUsage, stdout);
  std::fputs(kHelpText, stdout);
  if (dir)
    std::printf("\nData directory in use: %s\n", dir.path.c_str());
  else
    std::printf("\nData directory in use: none (%s)\n", dir.problem.c_str());
}

// What went to standard output must have reached it: a listing cut off by a full disk or a
// closed descriptor is no success.
int output_written(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "sumgrid: cannot write to standard output: %s\n",
               errno ? std::strerror(errno) : "write error");
  return 1;
}

enum class Kept { nothing, kept, failed };

void tell_how_to_go_on(Kept kept, const std::filesystem::path& dir, bool dir_given) {
  auto file = (dir / files::kResumeName).string();
  if (kept == Kept::kept) {
    std::string command = "sumgrid ";
    if (dir_given) command += "--dir " + shell_quoted(dir.string()) + " ";
    command += "--resume";
    std::fprintf(stderr, "sumgrid: the game is kept in %s\nsumgrid: to play on with it: %s\n", file.c_str(),
                 command.c_str());
  } else if (kept == Kept::failed) {
    std::fprintf(stderr, "sumgrid: the game could not be kept in %s\n", file.c_str());
  }
}

int play(const std::filesystem::path& dir, const shell::CommandLine& cl,
         const std::optional<files::ResumeRead>& resumed) {
  terminal::Options options;
  options.mouse = !cl.no_mouse;
  const char* no_color = std::getenv("NO_COLOR");
  options.colour = !(no_color && *no_color);

  console::Screen screen;
  std::optional<terminal::Terminal> term;
  try {
    term.emplace(screen, stdin, stdout, nullptr, options);
  } catch (const terminal::StartError& e) {
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 2;
  }

  Kept kept = Kept::nothing;
  try {
    console::SystemClock clock;
    console::Console con(screen, *term, clock);
    sumgrid::App app(con, dir);
    sumgrid::Step from = sumgrid::Step::start;
    if (resumed) {
      // Taken only once: a second run that read the same file finds it gone and stops here.
      if (!files::claim_resume(dir, *resumed)) {
        term->restore();
        std::fprintf(stderr, "sumgrid: %s was taken by another run, changed, or cannot be removed\n",
                     (dir / files::kResumeName).c_str());
        return 2;
      }
      from = shell::start_resumed(app, *resumed->game);
    }
    // Written before the terminal is restored: a terminal that no longer takes output must not
    // keep the game from being kept.
    auto keep = [&](const game::GameState& record) {
      if (terminal::quit_signal() == SIGQUIT) return;  // asked to quit outright, keep nothing
      kept = files::keep_for_resume(app, record) ? Kept::kept : Kept::failed;
    };
    shell::drive(app, from, keep);
  } catch (const console::QuitRequested&) {
    term->restore();
    tell_how_to_go_on(kept, dir, cl.dir.has_value());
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
  // Over a file-size limit a write then fails with EFBIG, which the game reports and survives,
  // instead of the signal killing it with the terminal still raw.
  std::signal(SIGXFSZ, SIG_IGN);

  const shell::CommandLine cl = shell::parse_command_line(argc, argv);
  using Action = shell::CommandLine::Action;
  if (cl.action == Action::usage_error) {
    std::fprintf(stderr, "sumgrid: %s\n%s", cl.error.c_str(), kUsage);
    return 2;
  }
  const files::DataDir dir = files::resolve_data_dir(cl.dir, files::data_env_from_process());
  if (cl.action == Action::help) {
    print_help(dir);
    return output_written(0);
  }
  if (cl.action == Action::version) {
    std::puts("sumgrid " SUMGRID_VERSION);
    return output_written(0);
  }
  if (!dir) {
    std::fprintf(stderr, "sumgrid: %s\n", dir.problem.c_str());
    return 2;
  }
  if (cl.action == Action::scores) {
    auto report = files::score_report(dir.path);
    std::fputs(report.text.c_str(), stdout);
    return output_written(report.read_failed ? 1 : 0);
  }

  std::optional<files::ResumeRead> resumed;
  if (cl.resume) {
    auto r = files::read_resume(dir.path);
    auto file = (dir.path / files::kResumeName).string();
    if (r.missing) {
      std::fprintf(stderr, "sumgrid: no game to resume: %s does not exist\n", file.c_str());
      return 2;
    }
    if (!r.game) {
      std::fprintf(stderr, "sumgrid: cannot resume from %s: %s; the file is left as it is\n", file.c_str(),
                   r.problem.c_str());
      return 2;
    }
    resumed = std::move(r);
  }
  // Before curses starts, so that it leaves these signals to us and our clean-up runs.
  terminal::install_quit_handlers();
  return play(dir.path, cl, resumed);
}
