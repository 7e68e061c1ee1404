/*
 * Checks where the game keeps its data and when that directory comes into being. default_data_dir
 * works from two values alone, resolve_data_dir puts a chosen directory ahead of them and looks at
 * what is on disk, and write_problem tells whether the place could be written. Resolving a missing
 * default creates nothing: the directory appears with the first save or result, which the later
 * tests drive through the game's own pages. The environment variables and the working directory
 * belong to the whole process, so tests that change them put them back.
 */
#include "storage/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/file_test_support.h"
#include "pages/pages.h"

namespace {

using storage::DataEnv;
namespace fs = std::filesystem;

TEST(DataDir, TheDefaultFollowsXdgThenHome) {
  struct Row {
    const char* home;
    const char* xdg;
    const char* dir;  // nullptr: no default at all
  };
  const Row rows[] = {
      {"/home/p", "/data", "/data/sumgrid"},
      {"/home/p", nullptr, "/home/p/.local/share/sumgrid"},
      {"/home/p", "", "/home/p/.local/share/sumgrid"},
      {"/home/p", "rel/data", "/home/p/.local/share/sumgrid"},  // a relative one is ignored
      {nullptr, "/data", "/data/sumgrid"},
      {nullptr, nullptr, nullptr},
      {"", "", nullptr},
      {"home/p", nullptr, nullptr},  // it would depend on where the game is started
      {"/home/p/", "/data//", "/data/sumgrid"},
      {"/home//p/./", nullptr, "/home/p/.local/share/sumgrid"},
      {nullptr, "/a/link/../b", "/a/link/../b/sumgrid"},  // ".." is the system's to follow
  };
  for (const auto& row : rows) {
    // A null pointer must not reach std::string, so an unset variable is spelled out; that also
    // tells it from an empty one in the trace.
    SCOPED_TRACE(std::string(row.home ? row.home : "(unset)") + " / " + (row.xdg ? row.xdg : "(unset)"));
    auto d = storage::default_data_dir(DataEnv{row.home, row.xdg});
    if (row.dir) {
      EXPECT_TRUE(d) << d.problem;
      // Compared as strings because fs::path equality ignores doubled slashes: "/data//sumgrid"
      // would pass for "/data/sumgrid".
      EXPECT_EQ(d.path.string(), row.dir);  // as shown by --help and the messages
    } else {
      EXPECT_FALSE(d);
      EXPECT_NE(d.problem.find("--dir"), std::string::npos) << d.problem;
    }
  }
}

struct ChosenDirTest : ::testing::Test {
  testing_support::TempDir tmp;
  // Both paths are built from tmp, which has to stay declared above them because members are
  // initialised in that order. Only file is created.
  fs::path missing = tmp.path() / "missing";
  fs::path file = tmp.path() / "file";
  void SetUp() override { std::ofstream(file) << "x"; }
};

TEST_F(ChosenDirTest, MustBeAnExistingDirectoryAndIsNamedWhenNot) {
  const DataEnv env{"/home/p", "/data"};
  auto ok = storage::resolve_data_dir(tmp.path().string(), env);
  EXPECT_TRUE(ok) << ok.problem;
  EXPECT_EQ(ok.path, tmp.path());  // --dir wins over the environment

  for (const fs::path& bad : {missing, file}) {
    auto d = storage::resolve_data_dir(bad.string(), env);
    EXPECT_FALSE(d) << bad;
    EXPECT_NE(d.problem.find(bad.string()), std::string::npos) << d.problem;
  }
  EXPECT_FALSE(fs::exists(missing));  // never created
  // An empty --dir is an error of its own and does not fall back to /data/sumgrid as an absent one
  // would.
  EXPECT_FALSE(storage::resolve_data_dir(std::string(), env));
}

TEST_F(ChosenDirTest, ARelativeDirectoryIsMadeAbsolute) {
  auto cwd = fs::current_path();
  fs::create_directory(tmp.path() / "games");
  fs::current_path(tmp.path());
  auto d = storage::resolve_data_dir(std::string("games"), DataEnv{});
  auto dot = storage::resolve_data_dir(std::string("./games/."), DataEnv{});
  // Restored before the checks, as the working directory is shared by the whole process and tmp
  // does not outlive the test.
  fs::current_path(cwd);
  EXPECT_TRUE(d) << d.problem;
  EXPECT_EQ(d.path, tmp.path() / "games");
  EXPECT_EQ(dot.path.string(), (tmp.path() / "games").string());
}

// The default place may be missing, but a file or a dangling link there is named at start.
TEST_F(ChosenDirTest, TheDefaultPlaceMayBeMissingButNotSomethingElse) {
  const std::string xdg = (tmp.path() / "xdg").string();
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool usable;
  };
  const Row rows[] = {
      {"missing", [](const fs::path&) {}, true},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, true},
      {"a link to a directory", [&](const fs::path& p) { fs::create_directory_symlink(tmp.path(), p); }, true},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
      {"a dangling link", [&](const fs::path& p) { fs::create_symlink(missing, p); }, false},
      {"under a file", [](const fs::path& p) { fs::remove(p.parent_path()); std::ofstream(p.parent_path()) << "x"; },
       false},
  };
  for (const auto& row : rows) {
    const fs::path place = fs::path(xdg) / "sumgrid";
    // remove_all deletes a link itself and does not follow it. That matters after the row that
    // links to tmp, since following the link would delete the whole test directory.
    fs::remove_all(xdg);
    fs::create_directory(xdg);
    row.make(place);
    auto d = storage::resolve_data_dir(std::nullopt, DataEnv{"/home/p", xdg.c_str()});
    EXPECT_EQ(bool(d), row.usable) << row.what << ": " << d.problem;
    EXPECT_EQ(d.path, place) << row.what;
    if (!row.usable) {
      EXPECT_NE(d.problem.find(place.string()), std::string::npos) << d.problem;
    }
  }
}

// "link/.." is the directory above the link's target, not the one that holds the link.
TEST_F(ChosenDirTest, DotDotAfterASymbolicLinkIsTheTargetsParent) {
  fs::create_directories(tmp.path() / "real" / "sub");
  // The target is relative to the link's own directory, so link leads to tmp/real/sub and
  // "link/.." to tmp/real. Dropping "link/.." as mere text would give tmp instead.
  fs::create_directory_symlink("real/sub", tmp.path() / "link");
  auto d = storage::resolve_data_dir((tmp.path() / "link" / "..").string(), DataEnv{});
  ASSERT_TRUE(d) << d.problem;
  EXPECT_TRUE(fs::equivalent(d.path, tmp.path() / "real")) << d.path;
}

// The variables as the program reads them, set for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change below, since setenv may invalidate the pointer getenv returned.
    // old_ stays empty only if the variable was unset, and the destructor then unsets it again.
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using files_test::mode_of;

TEST(DataDir, MadeWithItsParentsWhenAGameIsFirstSaved) {
  testing_support::Harness h;
  ScopedEnv home("HOME", h.dir.path().c_str());
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  auto d = storage::resolve_data_dir(std::nullopt, storage::data_env_from_process());
  ASSERT_TRUE(d) << d.problem;
  ASSERT_EQ(d.path, h.dir.path() / ".local/share/sumgrid");
  h.app.files.dir = d.path;

  // Reading needs no directory: a load that finds nothing leaves none behind.
  h.keys.type("abc").enter().esc();
  pages::load_game(h.app, sumgrid::Step::menu);
  EXPECT_FALSE(fs::exists(h.dir.path() / ".local"));

  h.keys.type("abc").enter();
  pages::save_game(h.app);
  EXPECT_EQ(fs::file_size(d.path / "abc.sav"), sizeof(game::GameState));
  // The parents are checked too: each level made on the way is private to the player, not just the
  // last.
  for (const fs::path& p : {h.dir.path() / ".local", h.dir.path() / ".local/share", d.path})
    EXPECT_EQ(mode_of(p), 0700u) << p;
}

TEST(DataDir, MadeForAResultToo) {
  testing_support::Harness h;
  ScopedEnv xdg("XDG_DATA_HOME", (h.dir.path() / "xdg").c_str());
  auto d = storage::resolve_data_dir(std::nullopt, storage::data_env_from_process());
  ASSERT_EQ(d.path, h.dir.path() / "xdg/sumgrid");
  h.app.files.dir = d.path;
  h.app.game.gs.level = 1;
  h.keys.type("ann").enter().esc();
  testing_support::finish_game(h.app);
  EXPECT_EQ(fs::file_size(d.path / "score0.dat"), 16u);
  EXPECT_EQ(mode_of(d.path), 0700u);
}

// A directory left by a run as root, or one the player was given no right to: named at the
// start, before a game is played whose result could not be kept.
TEST(DataDir, OneThatCannotBeWrittenIsNamed) {
  testing_support::TempDir tmp;
  const fs::path closed = tmp.path() / "closed";
  // User 4242 has to pass through tmp to reach the cases, hence 0755 there; 0555 on closed lets it
  // enter and list but not create.
  fs::create_directory(closed);
  ::chmod(tmp.path().c_str(), 0755);
  ::chmod(closed.c_str(), 0555);
  struct Row {
    fs::path dir;
    bool chosen;
    const char* problem;  // nullptr: none
  };
  const Row rows[] = {
      {closed, true, "directory '"},
      {closed, false, "' cannot be written: Permission denied; use --dir DIR"},
      {closed / "sumgrid", false, "' cannot be made in '"},  // the default, not there yet
      {closed / "a/b", false, "' cannot be made in '"},
      {tmp.path() / "open", true, nullptr},
  };
  fs::create_directory(tmp.path() / "open");
  ::chmod((tmp.path() / "open").c_str(), 0777);
  for (const auto& row : rows) {
    // Root may write whatever the mode bits say, so the question is asked as another user. Only a
    // number comes back: 1 for a problem where none was expected, 2 for a message that lacks the
    // expected text or the directory.
    int status = files_test::as_user(4242, [&] {
      auto problem = storage::write_problem(row.dir, row.chosen);
      if (!row.problem) return problem.empty() ? 0 : 1;
      return problem.find(row.problem) != std::string::npos && problem.find(row.dir.string()) != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << row.dir;
  }
  // Asked as the test's own user: nothing below tmp on this path exists yet, but tmp does and can
  // be written.
  EXPECT_EQ(storage::write_problem(tmp.path() / "missing/too", false), "");  // made when needed
}

}  // namespace
