#include "command_line.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace shell {

namespace {

enum LongOnly { kResume = 256, kScores, kNoMouse, kPalette };

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
    {"dir", required_argument, nullptr, 'd'}, {"resume", no_argument, nullptr, kResume},
    {"scores", no_argument, nullptr, kScores}, {"no-mouse", no_argument, nullptr, kNoMouse},
    {"palette", required_argument, nullptr, kPalette}, {nullptr, 0, nullptr, 0},
};

}  // namespace

CommandLine parse_command_line(int argc, char* const argv[]) {
  CommandLine cl;
  bool help = false, version = false, scores = false;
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
      case kPalette:
        if (std::strcmp(optarg, "pc") == 0) cl.palette = CommandLine::Palette::pc;
        else if (std::strcmp(optarg, "terminal") == 0) cl.palette = CommandLine::Palette::terminal;
        else fail(std::string("option '--palette' takes pc or terminal, not '") + optarg + "'");
        break;
      case ':':
        // "-Vd" names -d, "--dir" itself.
        if (optopt == kPalette)
          fail("option '--palette' needs pc or terminal");
        else if (std::strncmp(arg, "--", 2) != 0)
          fail(std::string("option '-") + static_cast<char>(optopt) + "' needs a directory");
        else
          fail(std::string("option '") + arg + "' needs a directory");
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

  if (!cl.error.empty()) cl.action = CommandLine::Action::usage_error;
  else if (help) cl.action = CommandLine::Action::help;
  else if (version) cl.action = CommandLine::Action::version;
  else if (scores) cl.action = CommandLine::Action::scores;
  return cl;
}

std::string shell_word(const std::string& s) {
  bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+:,@%") == std::string::npos;
  if (plain) return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

namespace {

bool same_file(const std::string& a, const char* b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
      if (same_file((dir.empty() ? std::string(".") : dir) + "/" + name, kSelf)) return name;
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
