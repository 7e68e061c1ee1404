/*
 * Checks how the text of a settings file ends up in a run's options, and which files are read for
 * it at all. Text goes through parse_settings, which gives back the settings and a list of
 * problems; apply_settings then lays the settings under a command line that has already been
 * parsed, so the order of these steps matters. Finding the path and reading the file are tested
 * apart, the reading on real files in a temporary directory. read_settings answers in two ways at
 * once: the optional text, and a problem string that the caller passes in.
 */
#include "shell/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/parse_args.h"
#include "support/harness.h"

namespace {

using shell::CommandLine;
using Palette = CommandLine::Palette;

using shell_test::parse;

// The file's text and the command line, then what the run is played with.
TEST(SettingsFile, EachSettingAndTheCommandLineOverIt) {
  // The members after problems default to what a run with no settings has, so a row spells out
  // values only up to the last one that differs. The row with "share = 1" stops at the fourth bool
  // and leaves daily, palette, seed and speed at their defaults.
  struct Row {
    std::string file;
    std::vector<std::string> args;
    std::vector<std::string> problems;
    std::optional<std::string> dir = std::nullopt;
    bool comfort = false, reader = false, no_mouse = false, share = false, daily = false;
    Palette palette = Palette::automatic;
    std::optional<std::string> seed = std::nullopt;
    double speed = 1;
  };
  const Row rows[] = {
      {"", {}, {}},
      {"# a comment\n\n   # another\ncomfort = yes\n", {}, {}, std::nullopt, true},
      {"comfort=yes\r\nreader = on\n", {}, {}, std::nullopt, true, true},
      {"no-mouse = true\nshare = 1\n", {}, {}, std::nullopt, false, false, true, true},
      {"palette = terminal\n", {}, {}, std::nullopt, false, false, false, false, false, Palette::terminal},
      {"dir = /srv/games\n", {}, {}, "/srv/games"},
      {"dir = ~/games\n", {}, {}, "/home/ann/games"},
      {"seed = zebra\n", {}, {}, std::nullopt, false, false, false, false, false, Palette::automatic, "zebra"},
      {"seed = zebra\ndaily = yes\n", {}, {}, std::nullopt, false, false, false, false, true},  // the later one
      {"speed = 4\n", {"--replay", "r.rec"}, {}, std::nullopt, false, false, false, false, false,
       Palette::automatic, std::nullopt, 4},
      // The command line wins.
      {"dir = /srv/games\n", {"--dir", "mine"}, {}, "mine"},
      {"palette = terminal\n", {"--palette", "pc"}, {}, std::nullopt, false, false, false, false, false, Palette::pc},
      {"seed = zebra\n", {"--daily"}, {}, std::nullopt, false, false, false, false, true},
      {"daily = yes\n", {"--seed", "owl"}, {}, std::nullopt, false, false, false, false, false, Palette::automatic,
       "owl"},
      {"speed = 4\n", {"--replay", "r.rec", "--speed", "2"}, {}, std::nullopt, false, false, false, false, false,
       Palette::automatic, std::nullopt, 2},
      // What goes with the run asked for: a recording brings its own modes and seed; the
      // comfort mode only has a paused replay say so.
      {"comfort = yes\nreader = yes\nseed = zebra\nshare = yes\n", {"--replay", "r.rec"}, {}, std::nullopt, true},
      {"comfort = yes\n", {"--verify", "r.rec"}, {}},
      {"dir = /srv/games\n", {"--watch"}, {}},
      {"speed = 4\n", {}, {}},
      // Lines left out, each named by its number; the rest still counts.
      {"colour = red\ncomfort = yes\n", {}, {"line 1: unknown setting 'colour'"}, std::nullopt, true},
      {"comfort\n", {}, {"line 1: no '=' in 'comfort'"}},
      {"\ncomfort = maybe\n", {}, {"line 2: 'comfort' takes yes or no, not 'maybe'"}},
      {"palette = red\n", {}, {"line 1: 'palette' takes pc or terminal, not 'red'"}},
      {"speed = fast\n", {}, {"line 1: 'speed' takes a number from 0 to 1000, not 'fast'"}},
      {"dir =\n", {}, {"line 1: 'dir' needs a directory"}},
      {"resume = yes\nhelp = yes\n", {},
       {"line 1: 'resume' is for one run: give it on the command line",
        "line 2: 'help' is for one run: give it on the command line"}},
      {"seed = \n", {}, {"line 1: 'seed': " + console::seed_problem("")}},
      {std::string("comfort = yes\0\n", 15), {}, {"line 1: a zero byte"}},
      {"no_mouse = \x01yes\n", {}, {"line 1: unknown setting 'no_mouse'"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const auto file = shell::parse_settings(row.file, "/home/ann");
    EXPECT_EQ(file.problems, row.problems);
    // The command line is parsed first because apply_settings has to see what it already chose:
    // with --daily given, "seed = zebra" must leave seed unset rather than sit beside it.
    auto cl = parse(row.args);
    ASSERT_EQ(cl.error, "");
    shell::apply_settings(cl, file.settings);
    EXPECT_EQ(cl.dir, row.dir);
    EXPECT_EQ(cl.comfort, row.comfort);
    EXPECT_EQ(cl.reader, row.reader);
    EXPECT_EQ(cl.no_mouse, row.no_mouse);
    EXPECT_EQ(cl.share, row.share);
    EXPECT_EQ(cl.daily, row.daily);
    EXPECT_EQ(cl.palette, row.palette);
    EXPECT_EQ(cl.seed, row.seed);
    EXPECT_EQ(cl.speed, row.speed);
  }
}

// The first argument counts only when it is an absolute path; an empty or relative one falls back
// to .config under the home directory. With neither there is no place at all, told by an empty
// path.
TEST(SettingsFile, WhereItLives) {
  EXPECT_EQ(shell::settings_path("/cfg", "/home/ann"), "/cfg/sumgrid/settings");
  EXPECT_EQ(shell::settings_path("", "/home/ann"), "/home/ann/.config/sumgrid/settings");
  EXPECT_EQ(shell::settings_path("cfg", "/home/ann"), "/home/ann/.config/sumgrid/settings");
  EXPECT_EQ(shell::settings_path(nullptr, nullptr), "");
}

// A file that is not one never holds the game up or stops it: no text, and why.
TEST(SettingsFile, WhatCannotBeReadIsSaid) {
  testing_support::TempDir dir("sumgrid-settings");
  const auto path = dir.path() / "settings";
  std::string problem;
  // A missing file is an ordinary case: empty text and no problem, unlike the nullopt of a file
  // that is refused.
  EXPECT_EQ(shell::read_settings(path, problem), "");  // none yet
  EXPECT_EQ(problem, "");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain
  // blocking open would hang the test instead of failing it.
  EXPECT_EQ(shell::read_settings(path, problem), std::nullopt);
  EXPECT_EQ(problem, "not a regular file");
  ::unlink(path.c_str());
  // 65537 bytes, one more than 64 KiB. The unnamed stream closes at the end of the statement, so
  // the text is in the file before the read.
  std::ofstream(path) << std::string(64 * 1024 + 1, '#');
  problem.clear();
  EXPECT_EQ(shell::read_settings(path, problem), std::nullopt);
  EXPECT_EQ(problem, "longer than 64 KiB");
  std::ofstream(path) << "comfort = yes\n";
  problem.clear();
  EXPECT_EQ(shell::read_settings(path, problem), "comfort = yes\n");
}

// Lines another user could have planted are not the player's: a file every user may write, or
// one another user owns (a link to it, a folder of theirs under XDG_CONFIG_HOME), is not used.
TEST(SettingsFile, OneAnotherUserCouldHaveWrittenIsNotUsed) {
  struct Row {
    const char* what;
    mode_t mode;
    bool other_owner;
    const char* problem;
  };
  const Row rows[] = {
      {"the player's own", 0644, false, ""},
      {"writable by every user", 0666, false, "writable by other users"},
      {"another user's", 0644, true, "owned by another user"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Giving a file to another user takes root, so only this row is passed over and the others
    // still count.
    if (row.other_owner && ::geteuid() != 0) {
      std::printf("owning a file as another user needs root; not tried\n");
      continue;
    }
    testing_support::TempDir dir("sumgrid-settings");
    const auto path = dir.path() / "settings";
    std::ofstream(path) << "dir = /tmp/planted\n";
    // Set explicitly because the umask trims the mode a new file gets: under 022 the 0666 row
    // would otherwise be tested as 0644.
    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
    if (row.other_owner) {
      ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    }
    std::string problem;
    const auto text = shell::read_settings(path, problem);
    EXPECT_EQ(problem, row.problem);
    EXPECT_EQ(text.has_value(), problem.empty());
  }
}

}  // namespace
