#include "command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console/same_file.h"
#include "console/seed.h"
#include "console/utf8.h"

namespace shell {

namespace {

enum LongOnly { kResume = 256, kScores, kNoMouse, kPalette, kSeed, kDaily, kRecord, kVerify, kReplay, kSpeed, kCast, kShare, kWatch, kReader, kReceive, kSubmit, kCard, kAscii, kLive, kComfort, kHtml, kSpeak, kBell };

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
    {"dir", required_argument, nullptr, 'd'}, {"resume", no_argument, nullptr, kResume},
    {"scores", no_argument, nullptr, kScores}, {"no-mouse", no_argument, nullptr, kNoMouse},
    {"palette", required_argument, nullptr, kPalette},
    {"seed", required_argument, nullptr, kSeed}, {"daily", no_argument, nullptr, kDaily},
    {"record", required_argument, nullptr, kRecord}, {"verify", required_argument, nullptr, kVerify},
    {"replay", required_argument, nullptr, kReplay}, {"speed", required_argument, nullptr, kSpeed},
    {"cast", required_argument, nullptr, kCast},
    {"share", no_argument, nullptr, kShare}, {"watch", optional_argument, nullptr, kWatch},
    {"reader", no_argument, nullptr, kReader}, {"comfort", no_argument, nullptr, kComfort},
    {"receive", no_argument, nullptr, kReceive},
    {"submit", required_argument, nullptr, kSubmit},
    {"card", required_argument, nullptr, kCard}, {"ascii", no_argument, nullptr, kAscii},
    {"live", no_argument, nullptr, kLive}, {"html", required_argument, nullptr, kHtml},
    {"speak", no_argument, nullptr, kSpeak}, {"bell", no_argument, nullptr, kBell},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// Whatever the locale says of decimals. (By hand: the library's floating-point reader would
// bring its locale and rounding machinery into the program for this one number.)
bool parse_speed(const char* text, double& speed) {
  double whole = 0, fraction = 0, scale = 1;
  bool any_digit = false, point = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      any_digit = true;
      if (!point) {
        whole = whole * 10 + (*p - '0');
        // Leaving here keeps a long run of digits from growing without limit. 1000 itself passes,
        // so 1000.5 is caught only by the check on the sum.
        if (whole > 1000) return false;
      } else if (scale < 1e15) {  // further digits change nothing a pace can show
        fraction = fraction * 10 + (*p - '0');
        scale *= 10;
      }
    } else {
      return false;
    }
  }
  const double v = whole + fraction / scale;
  // A lone "." or an empty text has no digit and is refused, while ".5" and "5." both pass. The
  // caller's speed is untouched on every refusal.
  if (!any_digit || v > 1000) return false;
  speed = v;
  return true;
}

namespace {

// The long options that a shortened `--name[=value]` could stand for: more than one makes it
// ambiguous, which getopt_long reports only as unknown.
std::string candidates(std::string_view arg) {
  std::string_view name = arg.substr(2, arg.find('=') == std::string_view::npos ? std::string_view::npos : arg.find('=') - 2);
  std::string list;
  int count = 0;
  for (const option* o = kOptions; o->name; ++o) {
    if (name.empty() || std::string_view(o->name).substr(0, name.size()) != name) continue;
    list += std::string(count++ ? ", " : "") + "--" + o->name;
  }
  return count > 1 ? list : std::string();
}

// What the option that lacks its argument wanted.
const char* wanted(int opt) {
  switch (opt) {
    case kSeed: return "a seed";
    case kRecord:
    case kVerify:
    case kReplay:
    case kCard:
    case kCast: return "a file";
    case kSpeed: return "a number";
    case kPalette: return "pc or terminal";
    case kSubmit: return "a host";
    default: return "a directory";
  }
}

}  // namespace

namespace {

// What a parse has found so far: the command line, the options that only choose an action,
// and the first error.
struct Parse {
  CommandLine cl;
  bool help = false, version = false, scores = false, speed = false;
  void fail(std::string why) {
    if (cl.error.empty()) cl.error = std::move(why);
  }
};

// getopt_long's answer for an option it could not take, `arg` the word it stood in.
std::string refusal(int c, const char* arg) {
  const bool long_form = std::strncmp(arg, "--", 2) == 0;
  const std::string name(arg, std::strcspn(arg, "="));
  if (c == ':')  // "-Vd" names -d, "--dir" itself
    return long_form ? "option '" + std::string(arg) + "' needs " + wanted(optopt)
                     : std::string("option '-") + static_cast<char>(optopt) + "' needs " + wanted(optopt);
  if (optopt != 0 && !long_form) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  if (optopt != 0) return "option '" + name + "' takes no argument";  // a known one given "=VALUE"
  if (std::string list = long_form ? candidates(arg) : ""; !list.empty())
    return "option '" + name + "' is ambiguous: " + list;
  return std::string("unknown option '") + arg + "'";
}

// One option getopt_long returned, `arg` the word it stood in; --watch may take the next word.
void take_option(Parse& p, int c, const char* arg, int argc, char* const argv[]) {
  CommandLine& cl = p.cl;
  for (const option* o = kOptions; o->name; ++o)
    if (o->val == c) cl.given.emplace_back(o->name);
  switch (c) {
    case 'h': p.help = true; break;
    case 'V': p.version = true; break;
    case 'd': cl.dir = optarg; break;
    case kResume: cl.resume = true; break;
    case kScores: p.scores = true; break;
    case kNoMouse: cl.no_mouse = true; break;
    case kPalette:
      if (std::strcmp(optarg, "pc") == 0) cl.palette = CommandLine::Palette::pc;
      else if (std::strcmp(optarg, "terminal") == 0) cl.palette = CommandLine::Palette::terminal;
      else p.fail(std::string("option '--palette' takes pc or terminal, not '") + optarg + "'");
      break;
    case kSeed:
      if (auto problem = console::seed_problem(optarg); !problem.empty()) p.fail("--seed: " + problem);
      cl.seed = optarg;
      break;
    case kDaily: cl.daily = true; break;
    case kRecord: cl.record = optarg; break;
    case kVerify: cl.verify = optarg; break;
    case kReplay: cl.replay = optarg; break;
    case kCast: cl.cast = optarg; break;
    case kShare: cl.share = true; break;
    case kWatch:
      cl.watch = true;
      // "--watch ann" as well as "--watch=ann": a next word that is no option is the name.
      if (optarg) cl.watch_player = optarg;
      else if (optind < argc && argv[optind][0] != '-') cl.watch_player = argv[optind++];
      if (cl.watch_player && cl.watch_player->empty()) p.fail("option '--watch' takes a player's name, not ''");
      break;
    case kReader: cl.reader = true; break;
    case kReceive: cl.receive = true; break;
    case kCard: cl.card = optarg; break;
    case kAscii: cl.ascii = true; break;
    case kLive: cl.live = true; break;
    case kHtml: cl.html = optarg; break;
    case kSubmit:
      // Never an option of ssh's, whatever is typed.
      if (optarg[0] == '-' || optarg[0] == '\0' || std::strpbrk(optarg, " \t\n"))
        p.fail(std::string("--submit: '") + optarg + "' is not a [user@]host");
      cl.submit = optarg;
      break;
    // Both speak of what the reading mode's line says, so they bring it along.
    case kSpeak: cl.speak = cl.reader = true; break;
    case kBell: cl.bell = cl.reader = true; break;
    case kComfort: cl.comfort = true; break;
    case kSpeed:
      p.speed = true;
      if (!parse_speed(optarg, cl.speed)) p.fail(std::string("--speed: '") + optarg + "' is not a number from 0 to 1000");
      break;
    default: p.fail(refusal(c, arg)); break;
  }
}

// The options that cannot go together.
void check_together(Parse& p) {
  const CommandLine& cl = p.cl;
  if (cl.resume && p.scores) p.fail("--resume and --scores cannot be used together");
  if (cl.seed && cl.daily) p.fail("--seed and --daily cannot be used together");
  // A recording holds its own seed, files and the kept game it went on from.
  const std::pair<bool, const char*> beside_recordings[] = {
      {cl.resume, "--resume"}, {p.scores, "--scores"}, {cl.seed.has_value(), "--seed"}, {cl.daily, "--daily"},
      {cl.record.has_value(), "--record"}};
  for (auto [given, name] : beside_recordings) {
    if (cl.verify && given) p.fail(std::string("--verify and ") + name + " cannot be used together");
    if (cl.replay && given) p.fail(std::string("--replay and ") + name + " cannot be used together");
  }
  if (cl.replay && cl.verify) p.fail("--replay and --verify cannot be used together");
  if (p.speed && !cl.replay) p.fail("--speed goes with --replay");
  if (cl.cast && !cl.record && !cl.replay) p.fail("--cast goes with --record or --replay");
  if (cl.record && p.scores) p.fail("--record and --scores cannot be used together");
  // A watcher plays nothing: only its terminal's options go with it.
  const std::pair<bool, const char*> beside_watch[] = {
      {cl.resume, "--resume"}, {p.scores, "--scores"}, {cl.seed.has_value(), "--seed"}, {cl.daily, "--daily"},
      {cl.record.has_value(), "--record"}, {cl.verify.has_value(), "--verify"},
      {cl.replay.has_value(), "--replay"}, {cl.cast.has_value(), "--cast"}, {cl.share, "--share"},
      {cl.dir.has_value(), "--dir"}};
  for (auto [given, name] : beside_watch)
    if (cl.watch && given) p.fail(std::string("--watch and ") + name + " cannot be used together");
  const std::pair<bool, const char*> beside_share[] = {
      {p.scores, "--scores"}, {cl.verify.has_value(), "--verify"}, {cl.replay.has_value(), "--replay"}};
  for (auto [given, name] : beside_share)
    if (cl.share && !cl.watch && given) p.fail(std::string("--share and ") + name + " cannot be used together");
}

// --receive stands alone behind ssh: only the host's own folder goes with it.
void check_host(Parse& p) {
  const CommandLine& cl = p.cl;
  if (!cl.receive) return;
  const std::pair<bool, const char*> others[] = {
      {cl.resume, "--resume"}, {p.scores, "--scores"}, {cl.seed.has_value(), "--seed"}, {cl.daily, "--daily"},
      {cl.record.has_value(), "--record"}, {cl.verify.has_value(), "--verify"}, {cl.replay.has_value(), "--replay"},
      {cl.cast.has_value(), "--cast"}, {cl.share, "--share"}, {cl.watch, "--watch"},
      {cl.submit.has_value(), "--submit"}, {cl.card.has_value(), "--card"}};
  for (auto [given, name] : others)
    if (given) p.fail(std::string("--receive and ") + name + " cannot be used together");
}

CommandLine::Action action_of(const Parse& p) {
  using Action = CommandLine::Action;
  if (!p.cl.error.empty()) return Action::usage_error;
  if (p.help) return Action::help;
  if (p.version) return Action::version;
  if (p.scores) return Action::scores;
  if (p.cl.verify) return Action::verify;
  if (p.cl.replay) return Action::replay;
  if (p.cl.watch) return Action::watch;
  if (p.cl.receive) return Action::receive;
  if (p.cl.card) return Action::card;
  if (p.cl.html) return Action::html;
  // --submit alone sends what earlier runs could not.
  if (p.cl.submit && !p.cl.seed && !p.cl.daily) return Action::send;
  return Action::play;
}

}  // namespace

CommandLine parse_command_line(int argc, char* const argv[]) {
  Parse p;
  // getopt keeps its place in globals: start afresh on every call, and say nothing ourselves.
  optind = 0;
  opterr = 0;
  // "+": stop at the first argument that is not an option, so it is reported as stray.
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, "+:hVd:", kOptions, nullptr);
    if (c == -1) break;
    take_option(p, c, previous < argc ? argv[previous] : "", argc, argv);
  }
  if (optind < argc) p.fail(std::string("unexpected argument '") + argv[optind] + "'");
  check_together(p);
  check_host(p);
  if (p.cl.submit && (p.scores || p.cl.verify || p.cl.replay || p.cl.watch || p.cl.card))
    p.fail("--submit goes with --daily, --seed or nothing");
  // A card is of a recording, or of the seeded games of the run being played.
  if (p.cl.card && (p.scores || p.cl.verify || p.cl.replay || p.cl.watch || p.cl.seed || p.cl.daily ||
                    p.cl.record || p.cl.resume || p.cl.share))
    p.fail("--card goes with --ascii alone");
  // The pages are of the tables of a data folder: only --dir goes with --html.
  if (p.cl.html && (p.scores || p.cl.verify || p.cl.replay || p.cl.watch || p.cl.seed || p.cl.daily || p.cl.record ||
                    p.cl.resume || p.cl.share || p.cl.card || p.cl.submit || p.cl.receive || p.cl.ascii))
    p.fail("--html goes with --dir alone");
  // A kept game's start is the player's word: no host can replay what came before it.
  if (p.cl.submit && p.cl.resume) p.fail("--submit and --resume cannot be used together");
  if (p.cl.live && (!p.cl.submit || (!p.cl.seed && !p.cl.daily)))
    p.fail("--live goes with --submit and --daily or --seed");
  if (p.cl.ascii && !p.cl.card && !p.cl.seed && !p.cl.daily && !p.cl.resume)
    p.fail("--ascii goes with --card, --seed, --daily or --resume");
  p.cl.action = action_of(p);
  return p.cl;
}

std::string shell_word(const std::string& s) {
  bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+:,@%") == std::string::npos;
  if (plain) return s;
  // What a terminal would act on (a control character, a C1 one, bytes that are no UTF-8) goes
  // out as \xHH in $'...', which the shell turns back into the same bytes.
  std::string quoted, escaped;
  bool raw_bytes = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const auto c = console::next_utf8(s, pos);
    if (!c || *c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0)) {
      raw_bytes = true;
      for (std::size_t i = start; i < pos; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[i]));
        escaped += hex;
      }
      continue;
    }
    const std::string_view text(s.data() + start, pos - start);
    quoted += text == "'" ? std::string_view("'\\''") : text;
    escaped += text == "'" || text == "\\" ? "\\" + std::string(text) : std::string(text);
  }
  return raw_bytes ? "$'" + escaped + "'" : "'" + quoted + "'";
}

namespace {

std::string program_as_started(const char* argv0) {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string name = argv0 ? argv0 : "";
  // A path is taken by the shell as it was typed, relative to where the program was started.
  if (name.find('/') != std::string::npos) return name;
  if (!name.empty()) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (path) {
      auto colon = dirs.find(':');
      std::string dir(dirs.substr(0, colon));
      if (console::same_file(std::filesystem::path(dir.empty() ? "." : dir) / name, kSelf)) return name;
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  std::error_code ec;
  auto self = std::filesystem::read_symlink(kSelf, ec);
  if (!ec && !self.empty()) return self.string();
  return name.empty() ? "sumgrid" : name;
}

}  // namespace

std::string resume_command(const char* argv0, const std::optional<std::filesystem::path>& dir) {
  std::string command = shell_word(program_as_started(argv0));
  if (dir) command += " --dir " + shell_word(dir->string());
  return command + " --resume";
}

}  // namespace shell
