// sumgrid: the number-deduction puzzle on a terminal.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "game/game.h"
#include "command_line.h"
#include "host/card.h"
#include "host/html.h"
#include "host/receive.h"
#include "host/submit.h"
#include "settings_file.h"
#include "console/clock.h"
#include "console/codepage.h"
#include "console/console.h"
#include "storage/data_dir.h"
#include "storage/file_ops.h"
#include "storage/save_file.h"
#include "storage/score_report.h"
#include "storage/seed_tables.h"
#include "replay/recorder.h"
#include "replay/replayer.h"
#include "pages/pages.h"
#include "run/help.h"
#include "run/reader.h"
#include "run/driver.h"
#include "run/seeding.h"
#include "speech.h"
#include "start_terminal.h"
#include "shell/run_files.h"
#include "terminal/cast.h"
#include "terminal/memory.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"
#include "terminal_replay.h"
#include "watch/share.h"
#include "watch/viewer.h"

namespace {

constexpr const char* kUsage = "Usage: sumgrid [OPTION]...  (sumgrid --help lists them)\n";

// Kept to a 24 x 80 screen with the data directory line under it; the man page has the rest.
constexpr const char* kHelpText =
    "Usage: sumgrid [OPTION]...  A puzzle for 80 x 24; F5 in it: help; man sumgrid\n"
    "Options:\n"
    "  -d, --dir DIR      keep the files in DIR, not in $XDG_DATA_HOME/sumgrid\n"
    "      --resume, --scores  play on with a game cut short; print the tables\n"
    "      --no-mouse, --reader, --comfort  no mouse; screen readers; fewer traps\n"
    "      --palette pc|terminal  the PC's colours, or the terminal's (its theme's)\n"
    "      --seed TEXT    deal the boards from TEXT, with tables of its own\n"
    "      --daily        the seed of the day (UTC), on the first settings\n"
    "      --record FILE, --cast FILE  record the run (to verify, replay), a cast\n"
    "      --verify FILE, --replay FILE  replay FILE without a terminal, or on it\n"
    "      --speed RATE   RATE times as fast (0: no wait); Space pauses, Esc ends\n"
    "      --card FILE, --html DIR  a recording's share cards; the tables as pages\n"
    "      --share, --watch [NAME], --ascii  be watched; watch one; ASCII cards\n"
    "      --submit [USER@]HOST  send the run to HOST's table by ssh; alone: resend\n"
    "      --live, --receive, --speak, --bell  stream --submit; host; speech; bells\n"
    "  -h, --help, -V, --version, --  this help; the version; the end of options\n"
    "Exit status: 0 done; 1 a lost terminal, an error, or a --verify difference; 2 a\n"
    "usage, data directory, terminal, --resume or recording problem. A quit signal\n"
    "(SIGHUP, SIGINT, SIGTERM, SIGQUIT) ends it by that signal: 128 + its number.\n";
constexpr const char* kResumeLine =
    "  resume-*.sav  games cut off by SIGHUP, SIGINT, SIGTERM, the like or a failure\n";

constexpr std::size_t kHelpColumns = 79;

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

// The machine-wide high-score tables, in a build that has them, unless --dir asks for the
// player's own.
std::optional<sumgrid::FilePlace::SharedScores> shared_scores(const shell::CommandLine& cl) {
#ifdef SUMGRID_SCORE_DIR
  if (!cl.dir) return sumgrid::FilePlace::SharedScores{SUMGRID_SCORE_DIR, SUMGRID_SCORE_WRITER};
#endif
  (void)cl;
  return std::nullopt;
}

void print_help(const storage::DataDir& dir, const std::optional<sumgrid::FilePlace::SharedScores>& shared,
                const std::filesystem::path& settings) {
  std::fputs(kHelpText, stdout);
  if (shared) {
    std::fputs("Files: NAME.sav, seeds/ and daily/ (a seed's tables),\n", stdout);
    std::printf("  high-score tables: %s (all users),\n", shared->dir.c_str());
  } else
    std::fputs("Files: NAME.sav, score0.dat .. score3.dat, seeds/ and daily/ (a seed's tables),\n", stdout);
  std::fputs(kResumeLine, stdout);
  // Without HOME there is no settings file, and the data directory's line says why.
  if (!settings.empty())
    std::printf("Settings file: %s\n", settings.c_str());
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

// --scores: the tables as text.
int print_scores(const storage::ScoreReport& report) {
  std::fputs(report.text.c_str(), stdout);
  return output_written(report.read_failed ? 1 : 0);
}

// Where the game's own files are, which neither a recording nor a cast may be.
struct GameFiles {
  std::vector<std::filesystem::path> dirs;  // the data directory, the machine-wide tables
  std::filesystem::path settings;           // empty: none
};

// The files the run reads or writes that are no file of the game's folders: the recording, the
// cast, the settings file, the program itself.
std::vector<shell::RunFile> files_of_run(const shell::CommandLine& cl, const GameFiles& own) {
  std::vector<shell::RunFile> files{{"the program", "/proc/self/exe"}};
  if (!own.settings.empty()) files.push_back({"the settings file", own.settings});
  if (cl.record) files.push_back({"the recording", *cl.record});
  if (cl.replay) files.push_back({"the recording", *cl.replay});
  if (cl.cast) files.push_back({"the cast", *cl.cast});
  return files;
}

// Why the run cannot write the file it knows as `what` (one of files_of_run's): it is another
// of them, or a file of the game's folders.
std::optional<std::string> clash_of(const shell::CommandLine& cl, std::string_view what, const GameFiles& own) {
  auto files = files_of_run(cl, own);
  auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.what == what; });
  const shell::RunFile file = *it;
  files.erase(it);
  return shell::clash(file, files, own.dirs);
}

// --cast: refused before anything is made or emptied when its file cannot take the cast.
bool cast_allowed(const shell::CommandLine& cl, const GameFiles& own, std::optional<terminal::Cast>& cast) {
  if (!cl.cast) return true;
  auto refused = clash_of(cl, "the cast", own);
  if (!refused) refused = terminal::Cast::refusal(*cl.cast);
  if (refused) {
    std::fprintf(stderr, "sumgrid: %s\n", refused->c_str());
    return false;
  }
  cast.emplace(*cl.cast);
  return true;
}

// How the player goes on: printed once the terminal is restored.
struct WayOut {
  std::filesystem::path kept;  // the file of the game kept on the way out
  bool keep_failed = false;    // a game could not be kept
};

// "1 kept game waits" or "3 kept games wait", and the command that takes the most recent.
void tell_what_waits(const std::filesystem::path& dir, const std::string& resume) {
  std::size_t n = storage::waiting_kept_games(dir);
  if (n == 1)
    std::fprintf(stderr, "sumgrid: 1 kept game waits; to play on with it: %s\n", resume.c_str());
  else if (n > 1)
    std::fprintf(stderr, "sumgrid: %zu kept games wait; to play on with the most recent: %s\n", n, resume.c_str());
}

void tell_how_to_go_on(const WayOut& out, const std::filesystem::path& dir, const std::string& resume) {
  // The folder's name is the player's to choose: quoted, it moves nothing on the terminal.
  if (!out.kept.empty())
    std::fprintf(stderr, "sumgrid: the game is kept in %s\n", shell::shell_word(out.kept.string()).c_str());
  if (out.keep_failed)
    std::fprintf(stderr, "sumgrid: a game could not be kept in %s\n", shell::shell_word(dir.string()).c_str());
  tell_what_waits(dir, resume);
}

// The game taken for --resume stays under its taken name while it is played: it goes once
// the game is over or kept anew, and back among the kept games when neither happened.
class ResumedGame {
 public:
  explicit ResumedGame(std::optional<storage::TakenGame> game) : game_(std::move(game)) {}
  storage::TakenGame* game() { return game_ ? &*game_ : nullptr; }
  // A game taken later in the run (from the list of kept games); one still held goes back.
  void adopt(storage::TakenGame game) {
    settle(false);
    game_ = std::move(game);
  }
  // Gone for good (over, or kept anew), or given back; only the first call counts.
  void settle(bool gone) {
    if (!game_) return;
    if (gone)
      storage::let_go(*game_);
    else
      storage::give_back(*game_);
    game_.reset();
  }

 private:
  std::optional<storage::TakenGame> game_;
};

// What a run is played with, as the command line and the data directory gave it.
struct RunPlace {
  const std::filesystem::path& dir;
  const std::optional<sumgrid::FilePlace::SharedScores>& shared;
  const std::optional<run::RunSeed>& seed;
  const std::string& resume;  // the command that goes on with a kept game
  watch::Publisher* sharing;  // --share: where the game is published, or null
  watch::Facts& facts;        // what a watcher's list shows of it
  bool reader;                // --reader: the cursor on the focus, row 24 in words
  bool comfort;               // --comfort
  host::CardBuilder& cards;   // the share cards of the games played
  shell::Speech* speech;      // --speak: where the lines are said too, or null
  bool bell;                  // --bell: the bell after each guess
};

// A run of the game on a started terminal, recorded when asked, until the terminal is given
// back and the player is told how to go on. Each way out returns the exit status.
class TerminalRun {
 public:
  TerminalRun(const RunPlace& place, console::Screen& screen, terminal::Terminal& term,
              std::unique_ptr<replay::Recorder> recorder, ResumedGame& taken)
      : place_(place), screen_(screen), term_(term), taken_(taken),
        rec_(std::move(recorder), term, clock_, screen, place.dir, terminal::quit_signal) {
    // What a watcher sees goes with what the player sees: the moment the terminal gets it.
    if (place_.sharing)
      term_.on_present([this] {
        if (!playing_) return;
        place_.facts.difficulty = playing_->game.gs.difficulty;
        place_.facts.level = playing_->game.gs.level;
        place_.facts.purse = playing_->game.gs.reserve;
        // The clock as the panel last drew it; it stays as it was through a prompt of the game.
        const sumgrid::TextView* at = playing_->waiting.view;
        if (at == &game::play_view())
          place_.facts.clock = watch::clock_on_screen(screen_);
        else if (at && at != &game::question_view() && at != &game::guess_view())
          place_.facts.clock.reset();
        place_.sharing->publish(screen_, place_.facts);
      });
  }

  // Throws what ended the run before its end: a quit request or any other error.
  void play() {
    run::HelpKeys help_keys(rec_.keys());
    run::ReaderKeys reader_keys(help_keys);
    console::Console con(screen_, reader_keys, rec_.clock());  // only the keys as they are until attached
    sumgrid::App app(con, place_.dir);
    help_keys.attach(app);
    if (place_.reader) reader_keys.attach(app);
    app.comfort = place_.comfort;
    if (place_.speech)
      reader_keys.on_line([speech = place_.speech](const std::string& line) { speech->say(console::mik_to_utf8(line)); });
    reader_keys.ring_on_guesses(place_.bell);
    playing_ = &app;
    if (place_.shared) app.files.shared_scores = *place_.shared;
    app.files.resume_command = place_.resume;
    if (place_.seed) run::use_seed(app.random, *place_.seed);
    const auto* taken = taken_.game();
    const auto [cols, rows] = term_.size();
    replay::Header header{replay::kFormatVersion, SUMGRID_VERSION, place_.seed, cols, rows, place_.reader,
                          place_.comfort};
    if (taken) header.resumed = replay::Resumed{taken->kept_as.filename().string(), taken->image};
    rec_.start(header);
    const auto recording = rec_.attach(app);
    // The comfort mode's list of kept games hands the one it takes to this run's end, as
    // --resume does; a recording would not hold it, so a recorded run has no list.
    if (!app.files.file_tap)
      app.files.took_kept = [this](const std::filesystem::path& kept_as, const std::filesystem::path& taken_as) {
        taken_.adopt(storage::TakenGame{{}, kept_as, taken_as, {}});
      };
    run::drive(app, taken ? run::start_resumed(app, taken->game) : sumgrid::Step::start, keeper(app),
               [this, &app](sumgrid::Step s) {
                 place_.cards.step(app, s);
                 return false;
               });
  }

  int ended() {
    restore();
    taken_.settle(false);
    if (int sig = terminal::quit_signal()) terminal::reraise(sig);
    // A result that could not be recorded was kept on the way, or could not be.
    if (out_.keep_failed) std::fprintf(stderr, "sumgrid: a game could not be kept in %s\n", place_.dir.c_str());
    tell_what_waits(place_.dir, place_.resume);
    return 0;
  }

  int quit_requested() {
    int sig = terminal::quit_signal();
    if (!sig && term_.left_while_too_small()) {
      leave(nullptr);
      return 0;
    }
    leave(sig ? nullptr : "the terminal has gone away");
    if (sig) terminal::reraise(sig);
    return 1;
  }

  int failed(const char* why) {
    leave(why);
    return 1;
  }

 private:
  run::Keeper keeper(sumgrid::App& app) {
    run::Keeper keeper;
    // Written before the terminal is restored: a terminal that no longer takes output must not
    // keep the game from being kept.
    keeper.keep = [this, &app](const storage::KeptGame& game) {
      if (terminal::quit_signal() == SIGQUIT) return;  // asked to quit outright, keep nothing
      if (auto path = pages::keep_game(app, game, taken_.game())) {
        out_.kept = *path;
        taken_.settle(true);
      } else {
        out_.keep_failed = true;
      }
    };
    keeper.over = [this] { taken_.settle(true); };
    return keeper;
  }

  // The terminal first, then what became of a recording; a shared game is gone before either.
  void restore() {
    playing_ = nullptr;
    if (place_.sharing) place_.sharing->stop();
    term_.restore();
    if (auto why = rec_.failure()) std::fprintf(stderr, "sumgrid: %s\n", why->c_str());
  }

  void leave(const char* why) {
    restore();
    taken_.settle(terminal::quit_signal() == SIGQUIT);
    if (why) std::fprintf(stderr, "sumgrid: %s\n", why);
    tell_how_to_go_on(out_, place_.dir, place_.resume);
  }

  const RunPlace place_;
  console::Screen& screen_;
  terminal::Terminal& term_;
  ResumedGame& taken_;
  console::SystemClock clock_;
  replay::RunSeams rec_;
  WayOut out_;
  const sumgrid::App* playing_ = nullptr;
};

terminal::Options play_options(const shell::CommandLine& cl, terminal::Cast* cast) {
  terminal::Options options;
  options.cast = cast;
  options.mouse = !cl.no_mouse;
  options.reader = cl.reader;
  using Palette = shell::CommandLine::Palette;
  if (cl.palette == Palette::pc) options.palette = terminal::Palette::pc;
  if (cl.palette == Palette::terminal) options.palette = terminal::Palette::terminal;
  return options;
}

// The places a shared game may lie in: the user's own, and the machine's where it has one.
std::optional<std::filesystem::path> machine_watch_place() {
#ifdef SUMGRID_WATCH_DIR
  if (watch::machine_place_usable(SUMGRID_WATCH_DIR)) return std::filesystem::path(SUMGRID_WATCH_DIR);
#endif
  return std::nullopt;
}

// --share: the game published from its first screen, before the terminal is taken over so
// that a place that cannot be used is reported on the shell's screen.
std::unique_ptr<watch::Publisher> start_sharing(const std::optional<run::RunSeed>& seed, watch::Facts& facts) {
  facts.pid = static_cast<std::uint32_t>(::getpid());
  facts.uid = static_cast<std::uint32_t>(::getuid());
  facts.started = watch::process_start(facts.pid);
  facts.player = watch::login_name(::getuid());
  facts.began = std::time(nullptr);
  if (seed) {
    facts.seed_kind = seed->daily ? watch::Facts::Seed::daily : watch::Facts::Seed::seed;
    facts.seed = seed->text;
  }
  std::filesystem::path dir;
  if (auto machine = machine_watch_place()) {
    dir = *machine;
  } else {
    watch::Place own = watch::own_place(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), true);
    if (!own.problem.empty()) {
      std::fprintf(stderr, "sumgrid: cannot share the game: %s\n", own.problem.c_str());
      return nullptr;
    }
    dir = own.dir;
  }
  // What games of this user left when they were killed goes; nobody else's is read.
  watch::clear_ended(dir, ::getuid());
  std::string problem;
  auto publisher = watch::Publisher::open(dir, watch::Entry{facts, console::Screen{}}, problem);
  if (!publisher) std::fprintf(stderr, "sumgrid: %s\n", problem.c_str());
  return publisher;
}

int watch_games(const shell::CommandLine& cl) {
  watch::WatchRequest req;
  req.player = cl.watch_player;
  req.options = shell::in_chosen_colours(play_options(cl, nullptr));
  req.places = watch::own_places(std::getenv("XDG_RUNTIME_DIR"), ::getuid());
  if (auto machine = machine_watch_place()) req.places.push_back(*machine);
  terminal::install_quit_handlers();
  try {
    return watch::watch_games(req);
  } catch (const terminal::StartError& e) {
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 2;
  } catch (const console::QuitRequested&) {
    if (int sig = terminal::quit_signal()) terminal::reraise(sig);
    std::fprintf(stderr, "sumgrid: the terminal has gone away\n");
    return 1;
  }
}

// What a run is started with, made before the terminal is taken over so that whatever goes
// wrong is reported on the shell's screen.
struct RunStart {
  std::optional<terminal::Cast> cast;
  std::unique_ptr<replay::Recorder> recorder;
  std::optional<storage::TakenGame> taken;  // --resume: the kept game it goes on with
  watch::Facts facts;
  std::unique_ptr<watch::Publisher> sharing;
  host::CardBuilder cards;
};

int play(const std::filesystem::path& dir, const std::optional<sumgrid::FilePlace::SharedScores>& shared,
         const shell::CommandLine& cl, const std::string& resume, const std::optional<run::RunSeed>& seed,
         RunStart& start) {
  ResumedGame taken(std::move(start.taken));
  std::unique_ptr<shell::Speech> speech;
  if (cl.speak) {
    std::string why;
    speech = shell::Speech::open(why);
    if (!speech) {
      std::fprintf(stderr, "sumgrid: --speak: %s\n", why.c_str());
      taken.settle(false);
      return 2;
    }
  }
  console::Screen screen;
  const auto term = shell::start_terminal(screen, play_options(cl, start.cast ? &*start.cast : nullptr));
  if (!term) {
    taken.settle(false);
    return 2;
  }
  TerminalRun game(RunPlace{dir, shared, seed, resume, start.sharing.get(), start.facts, cl.reader, cl.comfort,
                           start.cards, speech.get(), cl.bell},
                   screen, *term, std::move(start.recorder), taken);
  try {
    game.play();
  } catch (const console::QuitRequested&) {
    return game.quit_requested();
  } catch (const std::exception& e) {
    return game.failed(e.what());
  } catch (...) {
    return game.failed("stopped by an unknown error");
  }
  return game.ended();
}

// The settings file's path, its lines that were left out said on the way, and what it set
// applied under the command line's. An unusable file never keeps the game from starting.
std::filesystem::path settings_from_file(shell::CommandLine& cl) {
  const char* home = std::getenv("HOME");
  auto path = shell::settings_path(std::getenv("XDG_CONFIG_HOME"), home);
  if (cl.action == shell::CommandLine::Action::usage_error) return path;
  std::string problem;
  const auto text = shell::read_settings(path, problem);
  if (!text) {
    std::fprintf(stderr, "sumgrid: %s: %s; its settings are not used\n", path.c_str(), problem.c_str());
    return path;
  }
  const auto file = shell::parse_settings(*text, home);
  for (const auto& p : file.problems)
    std::fprintf(stderr, "sumgrid: %s, %s; the line is left out\n", path.c_str(), p.c_str());
  shell::apply_settings(cl, file.settings);
  return path;
}

bool quit_asked() {
  terminal::drain_signal_fd();  // the terminal's own waits go by the flags, not the pipe
  return terminal::quit_signal() != 0;
}

// --verify: a quit signal ends the replay between two events, so that its folder goes with it.
int verify_recording(const std::filesystem::path& file) {
  terminal::install_quit_handlers();
  auto v = replay::verify_file(file, [] { return terminal::quit_signal() != 0; });
  if (int sig = terminal::quit_signal()) terminal::reraise(sig);
  std::fputs(v.message.c_str(), v.status == 0 ? stdout : stderr);
  return v.status == 0 ? output_written(0) : v.status;
}

// What is done without a data directory of the player's: the exit status, or nothing to go on.
std::optional<int> without_data_dir(const shell::CommandLine& cl, const storage::DataDir& dir,
                                    const std::optional<sumgrid::FilePlace::SharedScores>& shared,
                                    const std::filesystem::path& settings, const GameFiles& own) {
  using Action = shell::CommandLine::Action;
  switch (cl.action) {
    case Action::help: print_help(dir, shared, settings); return output_written(0);
    case Action::version: std::puts("sumgrid " SUMGRID_VERSION); return output_written(0);
    case Action::replay: {
      std::optional<terminal::Cast> cast;
      if (!cast_allowed(cl, own, cast)) return 2;
      terminal::install_quit_handlers();
      return shell::replay_in_terminal(cl, cast ? &*cast : nullptr);
    }
    case Action::watch: return watch_games(cl);
    case Action::verify: return verify_recording(*cl.verify);
    case Action::card: {
      const auto cards = host::cards_of_recording(*cl.card, cl.ascii);
      std::fputs(cards.text.c_str(), cards.status == 0 ? stdout : stderr);
      return cards.status == 0 ? output_written(0) : cards.status;
    }
    case Action::play:
    case Action::receive:  // in the data directory: the host's, or the player's
    case Action::send:
    case Action::html:
    case Action::scores:  // in the data directory, or the machine-wide tables: the caller's
    case Action::usage_error:
      return std::nullopt;
  }
  return std::nullopt;
}

// The host's lines, each as one line of ours.
void tell_reply(const std::string& dest, std::string reply) {
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  for (std::size_t at = 0; at < reply.size();) {
    auto nl = std::min(reply.find('\n', at), reply.size());
    std::fprintf(stderr, "sumgrid: %s: %s\n", dest.c_str(), reply.substr(at, nl - at).c_str());
    at = nl + 1;
  }
}

// One recording to the host; true when the host has settled it (recorded or refused).
bool deliver(const std::filesystem::path& file, const std::string& dest, bool in_outbox) {
  const auto sent = host::send_file(host::ssh_command(std::getenv("SUMGRID_SSH"), dest, "submit"), file);
  tell_reply(dest, sent.reply);
  if (in_outbox) host::after_send(file, sent.status);
  if (host::settled(sent.status)) return true;
  if (sent.status < 0)
    std::fprintf(stderr, "sumgrid: cannot start ssh to send %s\n", file.c_str());
  std::fprintf(stderr, "sumgrid: not sent; %s waits for: sumgrid --submit %s\n", file.c_str(), dest.c_str());
  return false;
}

// --submit alone: every recording that waits, oldest first.
int send_waiting(const std::filesystem::path& dir, const std::string& dest) {
  const auto files = host::waiting(dir);
  if (files.empty()) std::fprintf(stderr, "sumgrid: nothing waits to be sent in %s\n", host::outbox(dir).c_str());
  bool all = true;
  for (const auto& f : files) all = deliver(f, dest, true) && all;
  return all ? 0 : 1;
}

// --receive, as the ForceCommand of the host's account: the player is the key's, named by its
// authorized_keys line (SUMGRID_PLAYER, set by its environment="..." or command="..." option);
// the sender chooses only whether it streams live ("live" as its ssh command) or sends after.
int receive_here(const shell::CommandLine& cl, const storage::DataDir& dir) {
  std::signal(SIGPIPE, SIG_IGN);
  const char* env_player = std::getenv("SUMGRID_PLAYER");
  host::Request req;
  req.in = 0;
  req.dir = dir.path;
  req.player = env_player ? env_player : "";
  req.now = std::time(nullptr);
  const char* asked = std::getenv("SSH_ORIGINAL_COMMAND");
  const std::string request = asked ? asked : "submit";
  if (request != "submit" && request != "live") {
    std::puts("refused: the host takes \"submit\" or \"live\", nothing else");
    return output_written(static_cast<int>(host::Status::usage));
  }
  req.live = request == "live";
  if (auto problem = storage::write_problem(dir.path, cl.dir.has_value()); !problem.empty()) {
    std::printf("not recorded: %s\n", problem.c_str());
    return output_written(static_cast<int>(host::Status::host_fault));
  }
  if (req.live) {
    // The sender starts its game, and its clock, once this line is there.
    std::puts("ready");
    std::fflush(stdout);
  }
  const auto answer = host::receive(req);
  for (const auto& line : answer.lines) std::printf("%s\n", line.c_str());
  const int status = static_cast<int>(answer.status);
  return output_written(0) == 0 ? status : 1;
}

// --resume: the most recent kept game that can be played on, or why there is none. Out of
// line, as prepare_run: their locals are on the stack only while they run, not for the whole
// game below play_in.
[[gnu::noinline]] bool take_for_resume(const std::filesystem::path& dir, std::optional<storage::TakenGame>& taken) {
  auto take = storage::take_kept_game(dir);
  for (const auto& refused : take.refused)
    std::fprintf(stderr, "sumgrid: cannot resume from %s; the file is left as it is\n", refused.c_str());
  if (!take.taken) {
    std::fprintf(stderr, "sumgrid: no game to resume in %s\n", shell::shell_word(dir.string()).c_str());
    return false;
  }
  taken = std::move(take.taken);
  return true;
}

// The cast, the recording, the kept game and the sharing of a run, in that order; false (and
// nothing taken) once one of them cannot be had.
[[gnu::noinline]] bool prepare_run(const shell::CommandLine& cl, const std::filesystem::path& dir, const GameFiles& own,
                 const std::optional<run::RunSeed>& seed, RunStart& start) {
  if (!cast_allowed(cl, own, start.cast)) return false;
  if (cl.record) {
    // Recorded over, a kept game or a table would be gone.
    if (auto refused = clash_of(cl, "the recording", own)) {
      std::fprintf(stderr, "sumgrid: cannot write %s\n", refused->c_str());
      return false;
    }
    // A FIFO or device would stall the start; another user's name in /tmp is not ours to write.
    if (auto refused = terminal::Cast::refusal(*cl.record, "the recording")) {
      std::fprintf(stderr, "sumgrid: %s\n", refused->c_str());
      return false;
    }
    if (!(start.recorder = replay::Recorder::create(*cl.record))) {
      std::fprintf(stderr, "sumgrid: cannot write the recording %s: %s\n", cl.record->c_str(), std::strerror(errno));
      return false;
    }
  }
  // What a run killed earlier left half done is settled now, whether or not a game is taken.
  storage::kept_games(dir);
  if (cl.resume && !take_for_resume(dir, start.taken)) return false;
  if (cl.share && !(start.sharing = start_sharing(seed, start.facts))) {
    if (start.taken) storage::give_back(*start.taken);
    return false;
  }
  return true;
}

// A game on the terminal, in the data directory `dir` that was found usable.
int play_in(const shell::CommandLine& cl, const storage::DataDir& dir,
            const std::optional<sumgrid::FilePlace::SharedScores>& shared, const std::optional<run::RunSeed>& seed,
            const GameFiles& own, const char* argv0) {
  // Players who share a --dir have to be able to write in it, and a data directory left by an
  // earlier run as root would lose every result.
  if (auto problem = storage::write_problem(dir.path, cl.dir.has_value()); !problem.empty()) {
    std::fprintf(stderr, "sumgrid: %s\n", problem.c_str());
    return 2;
  }
  const std::string resume = shell::resume_command(argv0, cl.dir ? std::optional(dir.path) : std::nullopt);
  RunStart start;
  // --submit without --record: the recording waits in the outbox until the host has it.
  std::optional<std::filesystem::path> outgoing;
  shell::CommandLine with_record = cl;
  if (cl.submit && !cl.record) {
    if (!(outgoing = host::new_outbox_file(dir.path))) {
      std::fprintf(stderr, "sumgrid: cannot keep a recording to send in %s\n", host::outbox(dir.path).c_str());
      return 2;
    }
    with_record.record = outgoing->string();
  }
  if (!prepare_run(with_record, dir.path, own, seed, start)) return 2;
  // --live: the stream is open before the game starts, and the host's clock with it.
  std::unique_ptr<host::LiveStream> live;
  if (cl.live && start.recorder) {
    std::fprintf(stderr, "sumgrid: waiting for %s to take a live game...\n", cl.submit->c_str());
    std::string problem;
    live = host::LiveStream::open(host::ssh_command(std::getenv("SUMGRID_SSH"), *cl.submit, "live"),
                                  std::chrono::seconds(20), problem);
    if (live)
      start.recorder->tee([&live](std::string_view text) { return live->write(text); });
    else
      std::fprintf(stderr, "sumgrid: not live: %s; the game goes to %s once it ends\n", problem.c_str(),
                   cl.submit->c_str());
  }
  // Before the terminal is taken over, so that a signal from then on finds our clean-up.
  terminal::install_quit_handlers();
  storage::watch_for_quit({terminal::signal_fd(), quit_asked});
  const int status = play(dir.path, shared, with_record, resume, seed, start);
  // The card of each seeded game that came to its end, to paste into a chat.
  for (const auto& game : start.cards.games())
    if (game.seed) std::printf("\n%s", host::card_text(game, cl.ascii).c_str());
  std::fflush(stdout);
  if (!cl.submit) return status;
  if (live) {
    const bool whole = !live->lost();
    const auto answer = live->finish();
    if (whole && host::settled(answer.status)) {
      tell_reply(*cl.submit, answer.reply);
      if (outgoing) host::after_send(*outgoing, answer.status);
      return status;
    }
    // Sent again whole, timed by this machine as a game sent after.
    std::fprintf(stderr, "sumgrid: the live stream to %s was lost; the game goes after it\n", cl.submit->c_str());
  }
  if (outgoing) return deliver(*outgoing, *cl.submit, true) ? status : std::max(status, 1);
  // The player's own --record file stays theirs; a copy waits when it could not be sent.
  if (deliver(*cl.record, *cl.submit, false)) return status;
  std::error_code ec;
  if (auto copy = host::new_outbox_file(dir.path)) std::filesystem::copy_file(*cl.record, *copy, ec);
  return std::max(status, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // The characters the terminal takes and the system's words for an error are the user's; the
  // rest stays C, so that a cast's times keep their decimal point whatever LC_NUMERIC says, and
  // the other categories are never loaded.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // Over a file-size limit a write then fails with EFBIG, which the game reports and survives,
  // instead of the signal killing it with the terminal still raw.
  std::signal(SIGXFSZ, SIG_IGN);

  shell::CommandLine cl = shell::parse_command_line(argc, argv);
  const auto settings = settings_from_file(cl);
  // Set once in a screen reader user's profile, it serves every run.
  if (const char* r = std::getenv("SUMGRID_READER"); r && std::strcmp(r, "1") == 0) cl.reader = true;
  using Action = shell::CommandLine::Action;
  if (cl.action == Action::usage_error) {
    std::fprintf(stderr, "sumgrid: %s\n%s", cl.error.c_str(), kUsage);
    return 2;
  }
  const storage::DataDir dir = storage::resolve_data_dir(cl.dir, storage::data_env_from_process());
  const auto shared = shared_scores(cl);
  GameFiles own{{}, settings};
  if (dir) own.dirs.push_back(dir.path);
  if (shared) own.dirs.push_back(shared->dir);
  if (auto status = without_data_dir(cl, dir, shared, settings, own)) return *status;
  const auto seed = run::run_seed(cl.seed, cl.daily, std::time(nullptr));
  // The machine-wide tables are there to be read without a data directory of one's own; a
  // seed's tables are in the data directory.
  if (cl.action == Action::scores && shared && !seed) return print_scores(storage::score_report(shared->dir));
  if (!dir) {
    std::fprintf(stderr, "sumgrid: %s\n", dir.problem.c_str());
    return 2;
  }
  if (cl.action == Action::scores) {
    // A host's seed and day tables say how each result was timed.
    const auto note = seed ? host::marks_note(storage::seed_tables_dir(dir.path, seed->text, seed->daily))
                           : storage::EntryNote{};
    return print_scores(run::score_report(dir.path, seed, note));
  }
  if (cl.action == Action::receive) return receive_here(cl, dir);
  if (cl.action == Action::html) {
    const auto pages = host::write_pages(dir.path, *cl.html);
    std::fputs(pages.message.c_str(), stderr);
    return pages.status;
  }
  if (cl.action == Action::send) return send_waiting(dir.path, *cl.submit);
  // What reading the settings and the data directory touched of the stack would otherwise stay
  // with the game for good.
  terminal::give_back_stack_below();
  return play_in(cl, dir, shared, seed, own, argc > 0 ? argv[0] : nullptr);
}
