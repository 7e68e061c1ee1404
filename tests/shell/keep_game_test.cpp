// A game the program is made to leave is handed over for keeping; a kept game goes on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_test_support.h"
#include "files/save_file.h"
#include "shell/driver.h"
#include "support/harness.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace {

using game::GameState;
using sumgrid::Step;
using testing_support::read_bytes;
using testing_support::write_bytes;
namespace key = console::key;

void quit_now() { throw console::QuitRequested(); }

// A whole program whose key script ends in a quit request.
struct Program {
  testing_support::Harness h;
  std::vector<GameState> kept;

  // `quit`: false when the script itself ends in the quit request.
  void drive(Step from = Step::start, bool quit = true) {
    if (quit) h.keys.then(quit_now);
    EXPECT_THROW(shell::drive(h.app, from, [&](const GameState& gs) { kept.push_back(gs); }),
                 console::QuitRequested);
  }
};

TEST(KeepGame, OnlyAGameThatIsRunningIsKept) {
  struct Row {
    const char* where;
    std::function<void(console::ScriptedKeys&)> keys;  // up to the quit request
    bool kept;
  };
  const Row rows[] = {
      {"main menu", [](auto&) {}, false},
      {"options menu", [](auto& k) { k.ext(key::down).enter(); }, false},
      {"load prompt of the menu", [](auto& k) { k.ext(key::down).ext(key::down).enter().type("a"); }, false},
      {"play", [](auto& k) { k.enter().ext(key::right); }, true},
      {"typing a guess", [](auto& k) { k.enter().ext(key::right).enter().type("1"); }, true},
      {"save prompt", [](auto& k) { k.enter().ext(key::f2).type("ab"); }, true},
      {"load prompt in play", [](auto& k) { k.enter().ext(key::f3).type("zz").enter(); }, true},
      {"continue question", [](auto& k) { k.enter().esc(); }, true},
      {"name of the result", [](auto& k) { k.enter().esc().type("n").type("Ann"); }, false},
      {"table after the game", [](auto& k) { k.enter().esc().type("n").enter(); }, false},
      {"menu after a game", [](auto& k) { k.enter().esc().type("n").enter().esc(); }, false},
  };
  for (const auto& row : rows) {
    Program run;
    row.keys(run.h.keys);
    run.drive();
    EXPECT_EQ(run.kept.size(), row.kept ? 1u : 0u) << row.where;
  }
}

TEST(KeepGame, TheRecordIsTheGameAsItStandsWithTheClockOfNow) {
  Program run;
  run.h.clock.set(10, 0, 0);
  run.h.keys.enter().ext(key::right).ext(key::right);
  run.h.keys.then([&] { run.h.clock.advance_seconds(75); }).idle();  // caught up while idle
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  EXPECT_EQ(std::memcmp(&run.kept[0], &run.h.app.gs, sizeof(GameState)), 0);
  EXPECT_EQ(run.kept[0].selected_cell, 1);
  EXPECT_EQ(run.kept[0].elapsed_minutes, 1);
  EXPECT_EQ(run.kept[0].elapsed_seconds, 15);
}

// The third board of a level is finished and the growth question waits when the quit comes.
// The program has already counted the round there; the kept game must not count it twice.
TEST(KeepGame, AtTheGrowthQuestionTheRoundIsCountedOnceAfterTheResume) {
  Program run;
  auto& gs = run.h.app.gs;
  run.h.keys.enter().then([&] {
    gs.round = 2;
    for (std::size_t i = 0; i < 3; ++i) gs.cell_entry[i] = gs.cell_value[i];
    for (int i = 0; i < 4; ++i) run.h.keys.ext(key::right);
    run.h.keys.enter().type(std::to_string(gs.cell_value[3])).enter().then(quit_now);
  });
  run.drive(Step::start, false);
  ASSERT_EQ(run.kept.size(), 1u);
  ASSERT_EQ(run.h.text(22, 20, 21), "NEXT LEVEL (ves/ho) ?");
  EXPECT_EQ(run.kept[0].round, 2);

  Program later;
  later.h.keys.ext(key::left).type("v");  // any cursor key finds the finished board
  later.drive(shell::start_resumed(later.h.app, run.kept[0]));
  EXPECT_EQ(later.h.app.gs.round, 0);
  EXPECT_EQ(later.h.app.gs.vertical, run.kept[0].vertical + 1);
}

TEST(KeepGame, KeptInResumeSavAndTakenUpOnce) {
  Program run;
  run.h.clock.set(10, 0, 0);
  run.h.keys.enter().ext(key::right).then([&] { run.h.clock.advance_seconds(12 * 60 + 34); }).idle();
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  ASSERT_TRUE(files::keep_for_resume(run.h.app, run.kept[0]));
  auto bytes = read_bytes(run.h.app.dir / "resume.sav");
  ASSERT_EQ(bytes.size(), sizeof(GameState));
  EXPECT_EQ(std::memcmp(bytes.data(), &run.kept[0], sizeof(GameState)), 0);

  // Another run, at another time of day, goes on with it.
  Program later;
  later.h.app.dir = run.h.app.dir;
  later.h.clock.set(17, 50, 5);
  auto r = files::read_resume(later.h.app.dir);
  ASSERT_TRUE(r.game) << r.problem;
  ASSERT_TRUE(files::claim_resume(later.h.app.dir, r));
  later.h.keys.idle();
  later.drive(shell::start_resumed(later.h.app, *r.game));
  for (int row = 6; row < 8; ++row) EXPECT_EQ(later.h.text(row, 0, 20), run.h.text(row, 0, 20)) << row;
  EXPECT_EQ(later.h.text(0, 72, 3), run.h.text(0, 72, 3));
  EXPECT_EQ(later.h.app.gs.selected_cell, 0);
  EXPECT_EQ(later.h.text(23, 64, 5), "12:34");
  for (int r2 = 0; r2 < 4; ++r2) EXPECT_EQ(later.h.text(r2, 0, 6), run.h.text(r2, 0, 6)) << "menu rows";

  EXPECT_EQ(files_test::names_in(later.h.app.dir), std::set<std::string>{});
  EXPECT_FALSE(files::claim_resume(later.h.app.dir, r));  // a second taker is refused
  EXPECT_TRUE(files::read_resume(later.h.app.dir).missing);
}

// Runs started together with --resume have all read the same file; one of them gets the game.
TEST(TakeResume, OfRunsStartedTogetherOnlyOneGetsTheGame) {
  testing_support::Harness h;
  h.app.gs.last_cell = 3;  // the 2 x 2 board of the first level
  ASSERT_TRUE(files::keep_for_resume(h.app, h.app.gs));
  auto r = files::read_resume(h.app.dir);
  ASSERT_TRUE(r.game) << r.problem;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> runs;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      char b;
      ::close(go[1]);
      bool got = ::read(go[0], &b, 1) == 0 && files::claim_resume(h.app.dir, r);  // all at once
      ::_exit(got ? 0 : 1);
    }
    runs.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  int winners = 0;
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    winners += WEXITSTATUS(status) == 0;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(files_test::names_in(h.app.dir), std::set<std::string>{});
}

// A game kept by another run after this one read the file is not the game it read: it stays.
TEST(TakeResume, AGameKeptSinceTheReadStays) {
  testing_support::Harness h;
  h.app.gs.last_cell = 3;
  ASSERT_TRUE(files::keep_for_resume(h.app, h.app.gs));
  auto r = files::read_resume(h.app.dir);
  ASSERT_TRUE(r.game) << r.problem;
  GameState newer = h.app.gs;
  newer.found_count = 7;
  ASSERT_TRUE(files::keep_for_resume(h.app, newer));
  EXPECT_FALSE(files::claim_resume(h.app.dir, r));
  EXPECT_EQ(files_test::names_in(h.app.dir), std::set<std::string>{"resume.sav"});
  auto again = files::read_resume(h.app.dir);
  ASSERT_TRUE(again.game) << again.problem;
  EXPECT_EQ(again.game->found_count, 7);
  EXPECT_TRUE(files::claim_resume(h.app.dir, again));
}

TEST(KeepGame, AKeepThatCannotBeWrittenLeavesNothingAndSaysSo) {
  Program run;
  write_bytes(run.h.app.dir / "resume.sav", std::vector<unsigned char>(sizeof(GameState), 0xAB));
  {
    files_test::FileSizeLimit limit(100);
    EXPECT_FALSE(files::keep_for_resume(run.h.app, run.h.app.gs));
  }
  EXPECT_EQ(files_test::names_in(run.h.app.dir), std::set<std::string>{"resume.sav"});
  EXPECT_EQ(read_bytes(run.h.app.dir / "resume.sav"), std::vector<unsigned char>(sizeof(GameState), 0xAB));
}

TEST(KeepGame, AfterTheResumedGameTheMenuIsAsAfterAStart) {
  Program run;
  run.h.keys.enter().ext(key::right);
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  Program later;
  later.h.keys.esc().type("n").enter().enter();  // ends the game, the table is left
  later.drive(shell::start_resumed(later.h.app, run.kept[0]));
  EXPECT_EQ(later.h.text(0, 0, 6), "BEGIN ");
  EXPECT_EQ(later.h.attr(0, 0), later.h.con.facts.bar());
  EXPECT_EQ(later.h.attr(1, 0), 0x07);
}

TEST(ReadResume, RefusesWhatALoadRefusesAndLeavesTheFile) {
  testing_support::TempDir dir;
  auto path = dir.path() / "resume.sav";
  GameState good;
  good.last_cell = 3;
  std::vector<unsigned char> image(sizeof(GameState));
  std::memcpy(image.data(), &good, image.size());
  auto bad_rows = image;
  bad_rows[60] = 9;  // vertical

  struct Row {
    const char* what;
    std::function<void()> make;
    const char* problem;  // nullptr: accepted
  };
  const Row rows[] = {
      {"a good record", [&] { write_bytes(path, image); }, nullptr},
      {"short", [&] { write_bytes(path, std::vector<unsigned char>(image.begin(), image.end() - 1)); }, "(size)"},
      {"long", [&] { auto b = image; b.push_back(0); write_bytes(path, b); }, "(size)"},
      {"empty", [&] { write_bytes(path, {}); }, "(size)"},
      {"too many rows", [&] { write_bytes(path, bad_rows); }, "(rows)"},
      {"a directory", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
      {"a pipe", [&] { ::mkfifo(path.c_str(), 0600); }, "not a regular file"},  // must not hang
  };
  for (const auto& row : rows) {
    std::filesystem::remove_all(path);
    row.make();
    auto before = std::filesystem::status(path).type();
    auto r = files::read_resume(dir.path());
    EXPECT_FALSE(r.missing) << row.what;
    if (row.problem) {
      EXPECT_FALSE(r.game) << row.what;
      EXPECT_NE(r.problem.find(row.problem), std::string::npos) << row.what << ": " << r.problem;
    } else {
      EXPECT_TRUE(r.game) << r.problem;
    }
    EXPECT_EQ(std::filesystem::status(path).type(), before) << row.what;
  }
  std::filesystem::remove_all(path);
  EXPECT_TRUE(files::read_resume(dir.path()).missing);
}

// Nobody reads the terminal any more (an emulator hung, a pipe stalled): the game is stuck in
// a write when SIGTERM comes. The signal must end that write, and the game must be kept.
TEST(KeepGameDeathTest, AQuitSignalEndsAWriteTheTerminalDoesNotTake) {
  using Clock = std::chrono::steady_clock;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        terminal::install_quit_handlers();
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(10);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &ws);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        console::Screen screen;
        terminal::Terminal term(screen, fdopen(slave, "r"), fdopen(dup(slave), "w"), "xterm-256color");
        console::SystemClock clock;
        console::Console con(screen, term, clock);
        testing_support::TempDir dir;
        sumgrid::App app(con, dir.path());

        // BEGIN, then the cell cursor to and fro for as long as the game takes keys; the
        // screen changes with each one, and nothing reads it.
        std::thread([master] {
          std::string keys = "\r";
          for (int i = 0; i < 100; ++i) keys += i % 10 < 5 ? "\x1b[C" : "\x1b[D";
          while (::write(master, keys.data(), keys.size()) > 0) keys.erase(0, keys[0] == '\r');
        }).detach();

        // Once the game has sat in write() for a while, SIGTERM to it.
        pthread_t game = pthread_self();
        std::string syscall_file = "/proc/self/task/" + std::to_string(::gettid()) + "/syscall";
        std::atomic<Clock::rep> signalled{0};
        std::atomic<bool> stuck{false};
        std::atomic<bool> done{false};
        std::thread watcher([&] {
          int seen = 0;
          for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end && seen < 4;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            long number = -1;
            std::ifstream(syscall_file) >> number;
            seen = number == SYS_write ? seen + 1 : 0;
          }
          stuck = seen >= 4;
          signalled = Clock::now().time_since_epoch().count();
          pthread_kill(game, SIGTERM);
          for (auto end = Clock::now() + std::chrono::seconds(5); !done; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            if (Clock::now() > end) _exit(8);  // still stuck: the signal did nothing
        });

        std::vector<GameState> kept;
        bool quit = false;
        try {
          shell::drive(app, Step::start, [&](const GameState& gs) { kept.push_back(gs); });
        } catch (const console::QuitRequested&) {
          quit = true;
        }
        auto ended = Clock::now();
        term.restore();  // the way out must not wait on the terminal either
        auto restored = Clock::now();
        done = true;
        watcher.join();
        auto since = [&](Clock::time_point t) {
          return t - Clock::time_point(Clock::duration(signalled.load()));
        };
        if (!stuck) _exit(7);  // never blocked: the test proves nothing
        if (!quit || terminal::quit_signal() != SIGTERM) _exit(3);
        if (kept.size() != 1 || kept[0].last_cell == 0) _exit(4);
        if (since(ended) > std::chrono::seconds(1)) _exit(5);
        if (since(restored) > std::chrono::seconds(1)) _exit(6);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
