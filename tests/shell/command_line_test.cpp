#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using shell::CommandLine;
using Action = CommandLine::Action;

CommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sumgrid");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return shell::parse_command_line(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OptionsAndWhatTheyAskFor) {
  struct Row {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> dir;
    bool resume;
    bool no_mouse;
  };
  const Row rows[] = {
      {{}, Action::play, std::nullopt, false, false},
      {{"--"}, Action::play, std::nullopt, false, false},
      {{"-h"}, Action::help, std::nullopt, false, false},
      {{"--help"}, Action::help, std::nullopt, false, false},
      {{"-V"}, Action::version, std::nullopt, false, false},
      {{"--version"}, Action::version, std::nullopt, false, false},
      {{"--version", "--help"}, Action::help, std::nullopt, false, false},
      {{"--scores", "--help"}, Action::help, std::nullopt, false, false},
      {{"-d", "games"}, Action::play, "games", false, false},
      {{"-dgames"}, Action::play, "games", false, false},
      {{"--dir", "my games"}, Action::play, "my games", false, false},
      {{"--dir=games", "--dir", "other"}, Action::play, "other", false, false},  // the last one counts
      {{"--dir", "--resume"}, Action::play, "--resume", false, false},  // a directory may look like an option
      {{"--resume"}, Action::play, std::nullopt, true, false},
      {{"--resume", "-d", "g", "--no-mouse"}, Action::play, "g", true, true},
      {{"--no-mouse", "--"}, Action::play, std::nullopt, false, true},
      {{"--scores"}, Action::scores, std::nullopt, false, false},
      {{"-d", "g", "--scores"}, Action::scores, "g", false, false},
  };
  for (const auto& row : rows) {
    std::string line;
    for (const auto& a : row.args) line += a + " ";
    SCOPED_TRACE(line);
    auto cl = parse(row.args);
    EXPECT_EQ(cl.error, "");
    EXPECT_EQ(cl.action, row.action);
    EXPECT_EQ(cl.dir, row.dir);
    EXPECT_EQ(cl.resume, row.resume);
    EXPECT_EQ(cl.no_mouse, row.no_mouse);
  }
}

TEST(CommandLine, PaletteAsAskedForOrLeftToTheTerminal) {
  using Palette = CommandLine::Palette;
  const struct {
    std::vector<std::string> args;
    Palette palette;
  } rows[] = {
      {{}, Palette::automatic},
      {{"--palette", "pc"}, Palette::pc},
      {{"--palette=terminal"}, Palette::terminal},
      {{"--palette", "pc", "--palette", "terminal"}, Palette::terminal},  // the last one counts
  };
  for (const auto& row : rows) {
    auto cl = parse(row.args);
    EXPECT_EQ(cl.error, "");
    EXPECT_EQ(cl.palette, row.palette) << testing::PrintToString(row.args);
  }
}

TEST(CommandLine, MistakesAreUsageErrorsThatSayWhat) {
  struct Row {
    std::vector<std::string> args;
    std::string error;
  };
  const Row rows[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},
      {{"--help=yes"}, "option '--help' takes no argument"},
      {{"--scores=2"}, "option '--scores' takes no argument"},  // a known option, misused
      {{"--bogus=2"}, "unknown option '--bogus=2'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--resume", "stray"}, "unexpected argument 'stray'"},
      {{"--", "--help"}, "unexpected argument '--help'"},  // after "--" nothing is an option
      {{"-d"}, "option '-d' needs a directory"},
      {{"-Vd"}, "option '-d' needs a directory"},
      {{"--dir"}, "option '--dir' needs a directory"},
      {{"--help", "--bogus"}, "unknown option '--bogus'"},  // an error wins over help
      {{"--bogus", "stray"}, "unknown option '--bogus'"},   // the first error is told
      {{"--resume", "--scores"}, "--resume and --scores cannot be used together"},
      {{"--palette"}, "option '--palette' needs pc or terminal"},
      {{"--palette", "PC"}, "option '--palette' takes pc or terminal, not 'PC'"},
      {{"--palette=", "--help"}, "option '--palette' takes pc or terminal, not ''"},
  };
  for (const auto& row : rows) {
    auto cl = parse(row.args);
    EXPECT_EQ(cl.action, Action::usage_error) << row.error;
    EXPECT_EQ(cl.error, row.error);
  }
}

// The command printed for the kept games works when pasted into the shell the program was
// started from.
TEST(ResumeCommand, TheProgramAsItWasStartedAndTheSameDirectory) {
  EXPECT_EQ(shell::resume_command("./build/sumgrid", std::nullopt), "./build/sumgrid --resume");
  EXPECT_EQ(shell::resume_command("build/sumgrid", std::filesystem::path("/tmp/my games")),
            "build/sumgrid --dir '/tmp/my games' --resume");
  EXPECT_EQ(shell::resume_command("/opt/it's/sumgrid", std::filesystem::path("/d")),
            "'/opt/it'\\''s/sumgrid' --dir /d --resume");

  // A bare name is what the shell found on PATH, when it finds this very program there.
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  testing_support::TempDir bin;
  std::filesystem::create_symlink(self, bin.path() / "sumgrid-here");
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nowhere:" + bin.path().string()).c_str(), 1);
  EXPECT_EQ(shell::resume_command("sumgrid-here", std::nullopt), "sumgrid-here --resume");
  // A name that PATH does not lead to this program: where it lies instead.
  EXPECT_EQ(shell::resume_command("sumgrid-elsewhere", std::nullopt), shell::shell_word(self.string()) + " --resume");
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
