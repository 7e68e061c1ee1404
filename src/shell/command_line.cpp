#include "command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <utility>

#include "console/seed.h"

namespace shell {

namespace {

enum LongOnly { kResume = 256, kScores, kNoMouse, kSeed, kDaily, kRecord, kVerify, kReplay, kSpeed, kCast };

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
    {"dir", required_argument, nullptr, 'd'}, {"resume", no_argument, nullptr, kResume},
    {"scores", no_argument, nullptr, kScores}, {"no-mouse", no_argument, nullptr, kNoMouse},
    {"seed", required_argument, nullptr, kSeed}, {"daily", no_argument, nullptr, kDaily},
    {"record", required_argument, nullptr, kRecord}, {"verify", required_argument, nullptr, kVerify},
    {"replay", required_argument, nullptr, kReplay}, {"speed", required_argument, nullptr, kSpeed},
    {"cast", required_argument, nullptr, kCast},
    {nullptr, 0, nullptr, 0},
};

// A speed as typed: digits with an optional point, whatever the locale says of decimals.
bool parse_speed(const char* text, double& speed) {
  const char* end = text + std::strlen(text);
  double v = 0;
  auto [stop, ec] = std::from_chars(text, end, v, std::chars_format::fixed);
  if (ec != std::errc() || stop != end || !(v >= 0 && v <= 1000)) return false;
  speed = v;
  return true;
}

// What the option that lacks its argument wanted.
const char* wanted(int opt) {
  switch (opt) {
    case kSeed: return "a seed";
    case kRecord:
    case kVerify:
    case kReplay:
    case kCast: return "a file";
    case kSpeed: return "a number";
    default: return "a directory";
  }
}

}  // namespace

CommandLine parse_command_line(int argc, char* const argv[]) {
  CommandLine cl;
  bool help = false, version = false, scores = false, speed = false;
  auto fail = [&](std::string why) {
    if (cl.error.empty()) cl.error = std::move(why);
  };
  // getopt keeps its place in globals: start afresh on every call, and say nothing ourselves.
  optind = 0;
  opterr = 0;
  // "+": stop at the first argument that is not an option, so it is reported as stray.
  for (;;) {
    int previous = optind == 0 ? 1 : optind;
    int c = getopt_long(argc, argv, "+:hVd:", kOptions, nullptr);
    if (c == -1) break;
    const char* arg = previous < argc ? argv[previous] : "";
    switch (c) {
      case 'h': help = true; break;
      case 'V': version = true; break;
      case 'd': cl.dir = optarg; break;
      case kResume: cl.resume = true; break;
      case kScores: scores = true; break;
      case kNoMouse: cl.no_mouse = true; break;
      case kSeed:
        if (auto problem = console::seed_problem(optarg); !problem.empty()) fail("--seed: " + problem);
        cl.seed = optarg;
        break;
      case kDaily: cl.daily = true; break;
      case kRecord: cl.record = optarg; break;
      case kVerify: cl.verify = optarg; break;
      case kReplay: cl.replay = optarg; break;
      case kCast: cl.cast = optarg; break;
      case kSpeed:
        speed = true;
        if (!parse_speed(optarg, cl.speed)) fail(std::string("--speed: '") + optarg + "' is not a number from 0 to 1000");
        break;
      case ':':
        // "-Vd" names -d, "--dir" itself.
        if (std::strncmp(arg, "--", 2) != 0)
          fail(std::string("option '-") + static_cast<char>(optopt) + "' needs " + wanted(optopt));
        else
          fail(std::string("option '") + arg + "' needs " + wanted(optopt));
        break;
      default:
        if (optopt != 0 && std::strncmp(arg, "--", 2) != 0) {
          fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        } else if (optopt != 0) {
          // A known long option given "=VALUE" that it does not take.
          std::string name(arg, std::strcspn(arg, "="));
          fail("option '" + name + "' takes no argument");
        } else {
          fail(std::string("unknown option '") + arg + "'");
        }
        break;
    }
  }
  if (optind < argc) fail(std::string("unexpected argument '") + argv[optind] + "'");
  if (cl.resume && scores) fail("--resume and --scores cannot be used together");
  if (cl.seed && cl.daily) fail("--seed and --daily cannot be used together");
  // A recording holds its own seed and files, and a run that records starts from the menu.
  const std::pair<bool, const char*> beside_recordings[] = {
      {cl.resume, "--resume"}, {scores, "--scores"}, {cl.seed.has_value(), "--seed"}, {cl.daily, "--daily"},
      {cl.record.has_value(), "--record"}};
  for (auto [given, name] : beside_recordings) {
    if (cl.verify && given) fail(std::string("--verify and ") + name + " cannot be used together");
    if (cl.replay && given) fail(std::string("--replay and ") + name + " cannot be used together");
  }
  if (cl.replay && cl.verify) fail("--replay and --verify cannot be used together");
  if (speed && !cl.replay) fail("--speed goes with --replay");
  if (cl.cast && !cl.record && !cl.replay) fail("--cast goes with --record or --replay");
  if (cl.record && cl.resume) fail("--record and --resume cannot be used together");
  if (cl.record && scores) fail("--record and --scores cannot be used together");

  if (!cl.error.empty()) cl.action = CommandLine::Action::usage_error;
  else if (help) cl.action = CommandLine::Action::help;
  else if (version) cl.action = CommandLine::Action::version;
  else if (scores) cl.action = CommandLine::Action::scores;
  else if (cl.verify) cl.action = CommandLine::Action::verify;
  else if (cl.replay) cl.action = CommandLine::Action::replay;
  return cl;
}

}  // namespace shell
