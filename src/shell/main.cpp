// sumgrid: the number-deduction puzzle on a terminal.
#include <algorithm>
#include <csignal>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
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
#include "replay/recorder.h"
#include "replay/replayer.h"
#include "seeding.h"
#include "terminal/cast.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"
#include "terminal_replay.h"

namespace {

constexpr const char* kUsage = "Usage: sumgrid [OPTION]...  (sumgrid --help lists them)\n";

// Kept to a 24 x 80 screen with the data directory line under it; the man page has the rest.
constexpr const char* kHelpText =
    "Usage: sumgrid [OPTION]...  A puzzle for a terminal of 80 x 24; see man sumgrid\n"
    "Options:\n"
    "  -d, --dir DIR      keep the files in DIR, not in $XDG_DATA_HOME/sumgrid\n"
    "      --resume       go on with the game kept when play was cut short\n"
    "      --scores       print the high-score tables (those of --seed, --daily)\n"
    "      --no-mouse     leave mouse reporting off, so the terminal selects text\n"
    "      --seed TEXT    deal the boards from TEXT, with tables of its own\n"
    "      --daily        the seed of the day (UTC), on the first settings\n"
    "      --record FILE  record the run in FILE, to verify or replay it anywhere\n"
    "      --verify FILE  replay FILE without a terminal; status 1 when it differs\n"
    "      --replay FILE  play FILE back here; Space pauses it, Esc ends it\n"
    "      --speed RATE   replay RATE times as fast as recorded (0: no waiting)\n"
    "      --cast FILE    with --record or --replay, an asciicast of the screen too\n"
    "  -h, --help, -V, --version, --  this help; the version; the end of options\n"
    "\n"
    "Exit status: 0 done; 1 a lost terminal, an error, or a --verify difference; 2 a\n"
    "usage, data directory, terminal, --resume or recording problem. A quit signal\n"
    "(SIGHUP, SIGINT, SIGTERM, SIGQUIT) ends it by that signal: 128 + its number.\n"
    "\n"
    "Files: NAME.sav, score0.dat .. score3.dat, seeds/ and daily/ (a seed's tables),\n"
    "  resume.sav  kept on SIGHUP, SIGINT, SIGTERM or a lost terminal, for --resume\n";

constexpr std::size_t kHelpColumns = 79;

// A word the shell takes as it is.
std::string shell_quoted(const std::string& s) {
  bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+:,@%") == std::string::npos;
  if (plain) return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Words to lines of at most kHelpColumns, the lines after the first indented by two; a word
// longer than that stands on a line of its own.
void print_wrapped(const std::string& text) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.find(' ', start), text.size());
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() > kHelpColumns) {
      std::printf("%s\n", line.c_str());
      line = "  " + word;
    } else {
      line += " " + word;
    }
  }
  std::printf("%s\n", line.c_str());
}

void print_help(const files::DataDir& dir) {
  std::fputs(kHelpText, stdout);
  // A path is printed whole, to be copied; only the reason for having none is wrapped.
  if (dir)
    std::printf("Data directory in use: %s\n", dir.path.c_str());
  else
    print_wrapped("Data directory in use: none (" + dir.problem + ")");
}

// What went to standard output must have reached it: a listing cut off by a full disk or a
// closed descriptor is no success.
int output_written(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "sumgrid: cannot write to standard output: %s\n",
               errno ? std::strerror(errno) : "write error");
  return 1;
}

// --cast: nothing in the process that goes on with the program; in the one that watched it,
// the status to end with.
std::optional<int> cast_if_asked(const shell::CommandLine& cl) {
  if (!cl.cast) return std::nullopt;
  try {
    return terminal::run_cast(*cl.cast);
  } catch (const terminal::StartError& e) {
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 2;
  }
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
         const std::optional<files::ResumeRead>& resumed, const std::optional<shell::RunSeed>& seed,
         std::unique_ptr<replay::Recorder> recorder) {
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

  console::SystemClock clock;
  replay::RunSeams rec(std::move(recorder), *term, clock, screen, dir, terminal::quit_signal);
  // The terminal first, then what became of a recording.
  auto restore = [&] {
    term->restore();
    if (auto why = rec.failure()) std::fprintf(stderr, "sumgrid: %s\n", why->c_str());
  };

  Kept kept = Kept::nothing;
  try {
    console::Console con(screen, rec.keys(), rec.clock());
    sumgrid::App app(con, dir);
    if (seed) shell::use_seed(app, *seed);
    const auto [cols, rows] = term->size();
    rec.start(replay::Header{replay::kFormatVersion, SUMGRID_VERSION, seed, cols, rows});
    const auto recording = rec.attach(app);
    sumgrid::Step from = sumgrid::Step::start;
    if (resumed) {
      // Taken only once: a second run that read the same file finds it gone and stops here.
      if (!files::claim_resume(dir, *resumed)) {
        restore();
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
    restore();
    tell_how_to_go_on(kept, dir, cl.dir.has_value());
    if (int sig = terminal::quit_signal()) terminal::reraise(sig);
    std::fputs("sumgrid: the terminal has gone away\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    restore();
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 1;
  } catch (...) {
    restore();
    std::fputs("sumgrid: stopped by an unknown error\n", stderr);
    return 1;
  }
  restore();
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
  if (cl.action == Action::replay) {
    if (auto status = cast_if_asked(cl)) return *status;
    terminal::install_quit_handlers();
    return shell::replay_in_terminal(cl);
  }
  if (cl.action == Action::verify) {
    auto v = replay::verify_file(*cl.verify);
    std::fputs(v.message.c_str(), v.status == 0 ? stdout : stderr);
    return v.status == 0 ? output_written(0) : v.status;
  }
  if (!dir) {
    std::fprintf(stderr, "sumgrid: %s\n", dir.problem.c_str());
    return 2;
  }
  const auto seed = shell::run_seed(cl, std::time(nullptr));
  if (cl.action == Action::scores) {
    auto report = shell::score_report(dir.path, seed);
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
  // Reported before the terminal is taken over.
  std::unique_ptr<replay::Recorder> recorder;
  if (cl.record && !(recorder = replay::Recorder::create(*cl.record))) {
    std::fprintf(stderr, "sumgrid: cannot write the recording %s: %s\n", cl.record->c_str(), std::strerror(errno));
    return 2;
  }
  if (auto status = cast_if_asked(cl)) return *status;
  // Before curses starts, so that it leaves these signals to us and our clean-up runs.
  terminal::install_quit_handlers();
  return play(dir.path, cl, resumed, seed, std::move(recorder));
}
