/*
 * Pins down how command line words become a CommandLine and how words are printed for pasting back
 * into a shell. The CommandLine tests run arguments through parse() and compare the action, the
 * options and the exact error text, so a changed wording or precedence shows here. The
 * ResumeCommand tests cover shell_word and resume_command, whose output a shell has to read back
 * as the same bytes; through_bash checks that with a real bash. One of them changes PATH for the
 * whole process and has to put it back for whatever runs later.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/utf8.h"
#include "shell/parse_args.h"
#include "support/harness.h"

namespace {

using shell::CommandLine;
using Action = CommandLine::Action;

using shell_test::parse;

TEST(CommandLine, OptionsAndWhatTheyAskFor) {
  struct Row {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> dir;
    bool resume;
    bool no_mouse;
    std::optional<std::string> seed = std::nullopt;
    bool daily = false;
  };
  // --help takes the action even when --version or --scores came first. A required value is taken
  // from the next word whatever it looks like, which is why --dir --resume names a directory and
  // leaves resume false.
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
      {{"--seed", "zebra"}, Action::play, std::nullopt, false, false, "zebra"},
      {{"--seed=a b", "--scores"}, Action::scores, std::nullopt, false, false, "a b"},
      {{"--seed", "--daily"}, Action::play, std::nullopt, false, false, "--daily"},  // any text
      {{"--daily", "--resume"}, Action::play, std::nullopt, true, false, std::nullopt, true},
      {{"--scores", "--daily"}, Action::scores, std::nullopt, false, false, std::nullopt, true},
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
    EXPECT_EQ(cl.seed, row.seed);
    EXPECT_EQ(cl.daily, row.daily);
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
  // Short options can be bundled: in -hx the h is accepted and x is reported, and in -Vd the d
  // finds no word left for its directory. A shortened long name that fits several options is
  // refused with their list, as --d is for --dir and --daily. Where two options clash, the message
  // has its own order, not that of the command line: --scores --record r still reads "--record and
  // --scores".
  const Row rows[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},
      {{"--help=yes"}, "option '--help' takes no argument"},
      {{"--scores=2"}, "option '--scores' takes no argument"},  // a known option, misused
      {{"--bogus=2"}, "unknown option '--bogus=2'"},
      {{"--d"}, "option '--d' is ambiguous: --dir, --daily"},  // a shortening two options share
      {{"--re=x"}, "option '--re' is ambiguous: --resume, --record, --replay, --reader, --receive"},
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
      {{"--seed"}, "option '--seed' needs a seed"},
      {{"--seed", ""}, "--seed: the seed is empty"},
      {{"--seed", std::string(65, 's')}, "--seed: the seed is longer than 64 bytes"},
      {{"--seed", "\xFF"}, "--seed: the seed is not UTF-8 text"},
      {{"--help", "--seed", "a\nb"}, "--seed: the seed holds a control character"},
      {{"--seed", "a", "--daily"}, "--seed and --daily cannot be used together"},
      {{"--record"}, "option '--record' needs a file"},
      {{"--verify"}, "option '--verify' needs a file"},
      {{"--scores", "--record", "r"}, "--record and --scores cannot be used together"},
      {{"--verify", "r", "--seed", "s"}, "--verify and --seed cannot be used together"},
      {{"--verify", "r", "--daily"}, "--verify and --daily cannot be used together"},
      {{"--verify", "r", "--record", "s"}, "--verify and --record cannot be used together"},
      {{"--verify", "r", "--scores"}, "--verify and --scores cannot be used together"},
      {{"--replay"}, "option '--replay' needs a file"},
      {{"--replay", "r", "--speed"}, "option '--speed' needs a number"},
      {{"--speed", "2"}, "--speed goes with --replay"},
      {{"--replay", "r", "--seed", "s"}, "--replay and --seed cannot be used together"},
      {{"--replay", "r", "--record", "s"}, "--replay and --record cannot be used together"},
      {{"--replay", "r", "--verify", "s"}, "--replay and --verify cannot be used together"},
      {{"--replay", "r", "--resume"}, "--replay and --resume cannot be used together"},
      {{"--cast", "c"}, "--cast goes with --record or --replay"},
      {{"--verify", "v", "--cast", "c"}, "--cast goes with --record or --replay"},
      {{"--record", "r", "--cast"}, "option '--cast' needs a file"},
      {{"--watch", "ann", "--seed", "s"}, "--watch and --seed cannot be used together"},
      {{"--watch", "--record", "r"}, "--watch and --record cannot be used together"},
      {{"--share", "--watch"}, "--watch and --share cannot be used together"},
      {{"--watch", "-d", "x"}, "--watch and --dir cannot be used together"},
      {{"--watch=", "--help"}, "option '--watch' takes a player's name, not ''"},
      {{"--watch", "ann", "bob"}, "unexpected argument 'bob'"},
      {{"--share", "--replay", "r"}, "--share and --replay cannot be used together"},
      {{"--share", "--scores"}, "--share and --scores cannot be used together"},
      {{"--receive", "--daily"}, "--receive and --daily cannot be used together"},
      {{"--receive", "--submit", "h"}, "--receive and --submit cannot be used together"},
      {{"--submit", "-oProxyCommand=x", "--daily"}, "--submit: '-oProxyCommand=x' is not a [user@]host"},
      {{"--submit", "a b", "--daily"}, "--submit: 'a b' is not a [user@]host"},
      {{"--submit", "h", "--verify", "r"}, "--submit goes with --daily, --seed or nothing"},
      {{"--card"}, "option '--card' needs a file"},
      {{"--card", "g.rec", "--daily"}, "--card goes with --ascii alone"},
      {{"--card", "g.rec", "--verify", "g.rec"}, "--card goes with --ascii alone"},
      {{"--ascii"}, "--ascii goes with --card, --seed, --daily or --resume"},
      {{"--live", "--daily"}, "--live goes with --submit and --daily or --seed"},
      {{"--html"}, "option '--html' needs a directory"},
      {{"--html", "www", "--daily"}, "--html goes with --dir alone"},
      {{"--html", "www", "--receive"}, "--html goes with --dir alone"},
      {{"--live", "--submit", "h"}, "--live goes with --submit and --daily or --seed"},
      {{"--submit", "h", "--resume"}, "--submit and --resume cannot be used together"},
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
  // Single quotes cannot hold a single quote, so the word closes them, adds an escaped quote and
  // opens them again. /d has nothing to quote and stays bare.
  EXPECT_EQ(shell::resume_command("/opt/it's/sumgrid", std::filesystem::path("/d")),
            "'/opt/it'\\''s/sumgrid' --dir /d --resume");

  // A bare name is what the shell found on PATH, when it finds this very program there.
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  testing_support::TempDir bin;
  // The link leads to this test binary itself, so the search of PATH can find a name that resolves
  // to the running program, which is the condition for printing the bare name.
  std::filesystem::create_symlink(self, bin.path() / "sumgrid-here");
  // Copied into a string because setenv may invalidate what getenv returned. The checks before the
  // restore are EXPECT, not ASSERT, so a mismatch does not return early with PATH still changed.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nowhere:" + bin.path().string()).c_str(), 1);
  // /nowhere comes first in PATH, so the search has to go on past a directory without the name
  // before it finds the link.
  EXPECT_EQ(shell::resume_command("sumgrid-here", std::nullopt), "sumgrid-here --resume");
  // A name that PATH does not lead to this program: where it lies instead.
  EXPECT_EQ(shell::resume_command("sumgrid-elsewhere", std::nullopt), shell::shell_word(self.string()) + " --resume");
  ::setenv("PATH", path.c_str(), 1);
}

// What bash makes of a word: its bytes, as it would hand them to a program.
std::string through_bash(const std::string& word) {
  // The lone - becomes $0 and the word becomes $1; printf %s then writes it with no newline and no
  // escape handling, so the output is the argument's bytes.
  const std::string command = "bash -c 'printf %s \"$1\"' - " + word;
  // popen hands its text to sh, which need not know the $'...' form, so sh merely starts bash and
  // the word under test is parsed there. The whole command goes through shell_word as well, to
  // reach bash as one argument; with the control characters in word already spelled out, that
  // outer quoting keeps the plain form sh can read.
  std::FILE* out = ::popen(("bash -c " + shell::shell_word(command) + " 2>/dev/null").c_str(), "r");
  std::string got;
  char buf[256];
  // When popen fails, out is null: the reading and pclose are skipped, and the empty result
  // matches none of the folder names compared with it.
  for (std::size_t n; out && (n = std::fread(buf, 1, sizeof buf, out)) > 0;) got.append(buf, n);
  if (out) ::pclose(out);
  return got;
}

// A folder's name can hold anything: printed, its word neither sets the window's title nor
// clears the screen, and pasted, it is the same folder.
TEST(ResumeCommand, AnyFolderNameComesBackWholeAndPrintsNothingATerminalActsOn) {
  // Some literals are split because a hex escape takes in as many hex digits as follow: \x9B2
  // would be read as one escape, while the closing quote ends \x9B. In the row that is not UTF-8,
  // the last two bytes begin a three-byte character that is never finished.
  const std::string rows[] = {
      "/tmp/x/a\x1B]0;PWNED\x07\x1B[2Jb",  // a title, a cleared screen
      "/tmp/\x9B" "2J",                  // the C1 control sequence introducer as one byte
      "/tmp/\xC2\x9B" "2J",              // ... and as a character
      "/tmp/\xC3(\xFF\xE2\x82",          // not UTF-8, cut off at the end too
      "/tmp/it's a\\b\nc",
      "/tmp/\xD0\x98\xD0\x9C\xD0\x95 \xE2\x96\x88",  // letters and a block: shown as they are
      "/tmp/my games",
  };
  for (const auto& dir : rows) {
    const std::string word = shell::shell_word(dir);
    // This check alone is not enough: plain quotes around a raw escape byte would also come back
    // whole, so the loop below looks at the printed form by itself.
    EXPECT_EQ(through_bash(word), dir) << word;
    std::size_t pos = 0;
    while (pos < word.size()) {
      const auto c = console::next_utf8(word, pos);
      // ASSERT, since the next line dereferences c; a byte that does not decode ends the test
      // here.
      ASSERT_TRUE(c) << word;
      // Rules out the C0 controls, DEL and the C1 range 0x80 to 0x9F by code point, not by byte:
      // the letter \xD0\x98 contains the byte 0x98 but decodes to 0x418 and passes.
      EXPECT_FALSE(*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0)) << word;
    }
  }
  EXPECT_EQ(shell::shell_word("/tmp/\xD0\x98 x"), "'/tmp/\xD0\x98 x'");  // nothing to escape: quoted as before
  // One control character moves the entire word into the $'...' form, where it is spelled out as
  // \x1B; the path above has none and keeps plain quotes.
  EXPECT_EQ(shell::resume_command("./sg", std::filesystem::path("/t/a\x1B")), "./sg --dir $'/t/a\\x1B' --resume");
}

TEST(CommandLine, SharingAndWatching) {
  // The value of --watch is optional: the next word is taken as the player unless it starts like
  // an option. --dir differs, as its value is required and may be --resume.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> player;
  } rows[] = {
      {{"--watch"}, std::nullopt},
      {{"--watch", "ann"}, "ann"},
      {{"--watch=ann"}, "ann"},
      {{"--watch", "--no-mouse"}, std::nullopt},  // an option is no name
      {{"--palette", "pc", "--watch", "ann", "--no-mouse"}, "ann"},
  };
  for (const auto& row : rows) {
    auto cl = parse(row.args);
    EXPECT_EQ(cl.action, Action::watch) << row.args.size();
    EXPECT_EQ(cl.watch_player, row.player);
  }
  auto share = parse({"--share", "--record", "g.rec", "--daily"});
  EXPECT_EQ(share.action, Action::play);
  EXPECT_TRUE(share.share);
  EXPECT_FALSE(parse({}).share);
}

// A game sent to a host plays as any other; --submit alone sends what waits.
TEST(CommandLine, SubmittingAndReceiving) {
  // --submit gives play when --seed or --daily asks for a game, and send when it stands alone.
  // --ascii likewise goes with a card as well as with a played game.
  const struct {
    std::vector<std::string> args;
    Action action;
  } rows[] = {
      {{"--submit", "ann@host", "--daily"}, Action::play},
      {{"--seed", "z", "--submit=host"}, Action::play},
      {{"--submit", "host"}, Action::send},
      {{"--receive"}, Action::receive},
      {{"--receive", "--dir", "/srv/t"}, Action::receive},
      {{"--card", "g.rec", "--ascii"}, Action::card},
      {{"--daily", "--ascii"}, Action::play},
      {{"--daily", "--submit", "h", "--live"}, Action::play},
      {{"--html", "/var/www/t", "--dir", "/srv/t"}, Action::html},
  };
  for (const auto& row : rows) EXPECT_EQ(parse(row.args).action, row.action) << row.args.size();
  EXPECT_EQ(parse({"--submit", "ann@host", "--daily"}).submit, "ann@host");
}

TEST(CommandLine, RecordingsAndTheirFiles) {
  // --record accompanies a game and leaves the action at play, with or without --resume, while
  // --verify and --replay below select actions of their own.
  auto rec = parse({"--record", "my game.rec", "--seed", "z"});
  EXPECT_EQ(rec.action, Action::play);
  EXPECT_EQ(rec.record, "my game.rec");
  auto resumed = parse({"--record", "r", "--resume"});
  EXPECT_EQ(resumed.action, Action::play);
  EXPECT_TRUE(resumed.resume);
  EXPECT_EQ(resumed.record, "r");
  auto verify = parse({"--verify=g.rec", "--no-mouse"});
  EXPECT_EQ(verify.action, Action::verify);
  EXPECT_EQ(verify.verify, "g.rec");
  EXPECT_EQ(parse({"--verify", "g.rec", "--help"}).action, Action::help);

  auto replay = parse({"--replay", "g.rec", "--speed", "2.5"});
  EXPECT_EQ(replay.action, Action::replay);
  EXPECT_EQ(replay.replay, "g.rec");
  // 2.5 is exact in binary, as are the accepted values in the table below, so plain equality
  // holds.
  EXPECT_EQ(replay.speed, 2.5);
  EXPECT_EQ(parse({"--replay", "g.rec"}).speed, 1.0);
  EXPECT_EQ(parse({"--replay", "g.rec", "--cast", "g.cast"}).cast, "g.cast");
  EXPECT_EQ(parse({"--cast", "g.cast", "--record", "g.rec"}).cast, "g.cast");
  struct Speed {
    const char* text;
    std::optional<double> speed;  // nothing: refused
  };
  // Accepted is a plain decimal from 0 to 1000, both ends included, with the leading digit
  // optional as in .5. The form counts as well as the value: 1e2 is refused although 100 is in
  // range, and so are nan and inf, which strtod would read.
  const Speed speeds[] = {{"0", 0.0}, {"1", 1.0}, {"0.25", 0.25}, {".5", 0.5}, {"1000", 1000.0},
                          {"1000.5", std::nullopt}, {"-1", std::nullopt}, {"1e2", std::nullopt},
                          {"2x", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
                          {"", std::nullopt}, {"1,5", std::nullopt}};
  for (const auto& s : speeds) {
    auto cl = parse({"--replay", "g.rec", "--speed", s.text});
    // One check covers both directions: an accepted text must not be a usage error, and a refused
    // one must be.
    EXPECT_EQ(cl.action == Action::usage_error, !s.speed) << s.text;
    if (s.speed) {
      EXPECT_EQ(cl.speed, *s.speed) << s.text;
    } else {
      EXPECT_EQ(cl.error, std::string("--speed: '") + s.text + "' is not a number from 0 to 1000");
    }
  }
}

}  // namespace
