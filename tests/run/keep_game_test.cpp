// A game the program has to leave is handed over for keeping, and a kept game goes on exactly
// where it was left.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "storage/file_ops.h"
#include "storage/save_file.h"
#include "storage/score_table.h"
#include "storage/seed_tables.h"
#include "run/driver.h"
#include "run/seeding.h"
#include "support/file_test_support.h"
#include "support/harness.h"
#include "support/quit_later.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace {

using storage::KeptGame;
using game::GameState;
using sumgrid::Step;
using testing_support::read_bytes;
namespace key = console::key;

void quit_now() { throw console::QuitRequested(); }

// A whole program whose key script ends in a quit request.
struct Program {
  testing_support::Harness h;
  std::vector<KeptGame> kept;
  int overs = 0;

  run::Keeper keeper() {
    return {[this](const KeptGame& g) { kept.push_back(g); }, [this] { ++overs; }};
  }
  // `quit`: false when the script itself ends in the quit request.
  void drive(Step from = Step::start, bool quit = true) {
    if (quit) h.keys.then(quit_now);
    EXPECT_THROW(run::drive(h.app, from, keeper()), console::QuitRequested);
  }
  // Goes on with `g` in the same directory, as --resume does.
  void resume(const KeptGame& g, bool quit = true) { drive(run::start_resumed(h.app, g), quit); }
  std::filesystem::path table() const { return h.app.files.dir / "score0.dat"; }
};

TEST(KeepGame, AGameIsKeptFromItsFirstBoardUntilItsResultIsInATable) {
  struct Row {
    const char* where;
    std::function<void(console::ScriptedKeys&)> keys;  // up to the quit request
    bool kept;
    Step step;  // where the kept game goes on
    int overs;
  };
  const Row rows[] = {
      {"main menu", [](auto&) {}, false, {}, 0},
      {"options menu", [](auto& k) { k.ext(key::down).enter(); }, false, {}, 0},
      {"load prompt of the menu", [](auto& k) { k.ext(key::down).ext(key::down).enter().type("a"); }, false, {}, 0},
      {"play", [](auto& k) { k.enter().ext(key::right); }, true, Step::play, 0},
      {"typing a guess", [](auto& k) { k.enter().ext(key::right).enter().type("1"); }, true, Step::play, 0},
      {"save prompt", [](auto& k) { k.enter().ext(key::f2).type("ab"); }, true, Step::save_game, 0},
      {"load prompt in play", [](auto& k) { k.enter().ext(key::f3).type("zz").enter(); }, true, Step::load_from_play, 0},
      {"continue question", [](auto& k) { k.enter().esc(); }, true, Step::ask_continue, 0},
      {"name of the result", [](auto& k) { k.enter().esc().type("n").type("Ann"); }, true, Step::write_points, 0},
      {"table after the result", [](auto& k) { k.enter().esc().type("n").type("Ann").enter(); }, false, {}, 1},
      {"table after no name", [](auto& k) { k.enter().esc().type("n").esc(); }, false, {}, 1},
      {"menu after a game", [](auto& k) { k.enter().esc().type("n").enter().esc(); }, false, {}, 1},
      {"a second game", [](auto& k) { k.enter().esc().type("n").enter().esc().enter(); }, true, Step::play, 1},
  };
  for (const auto& row : rows) {
    Program run;
    row.keys(run.h.keys);
    run.drive();
    ASSERT_EQ(run.kept.size(), row.kept ? 1u : 0u) << row.where;
    if (row.kept) {
      EXPECT_EQ(run.kept[0].step, row.step) << row.where;
    }
    EXPECT_EQ(run.overs, row.overs) << row.where;
  }
}

TEST(KeepGame, TheRecordIsTheGameAsItStandsWithTheClockOfNow) {
  Program run;
  run.h.clock.set(10, 0, 0);
  run.h.keys.enter().ext(key::right).ext(key::right);
  run.h.keys.then([&] { run.h.clock.advance_seconds(75); }).idle();  // caught up while idle
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  EXPECT_EQ(std::memcmp(&run.kept[0].record, &run.h.app.game.gs, sizeof(GameState)), 0);
  EXPECT_EQ(run.kept[0].record.selected_cell, 1);
  EXPECT_EQ(run.kept[0].record.elapsed_minutes, 1);
  EXPECT_EQ(run.kept[0].record.elapsed_seconds, 15);
  ASSERT_TRUE(run.kept[0].screen);
  EXPECT_EQ(run.kept[0].screen->cells, run.h.screen.cells);
}

// Ctrl-C after a hit must not be a free F4: the open totals on screen are the ones of before.
TEST(ResumedGame, AfterAHitShowsTheSameOpenTotals) {
  Program run;
  // Cell 0's number is known once the board is drawn: then it is typed, a hit.
  run.h.keys.enter().ext(key::right).enter().then([&] {
    run.h.keys.type(std::to_string(run.h.app.game.gs.cell_value[0])).enter().idle().then(quit_now);
  });
  run.drive(Step::start, false);
  ASSERT_EQ(run.h.app.game.gs.found_count, 1);
  ASSERT_EQ(run.kept.size(), 1u);
  const auto& gs = run.h.app.game.gs;
  // The first row's open total on screen still counts cell 0, as the game shows it.
  int open = 0;
  for (int i = 0; i < 2; ++i)
    if (gs.open(i)) open += gs.cell_value[static_cast<std::size_t>(i)];
  ASSERT_NE(run.h.text(6, 0, 3), (open < 10 ? "00" : "0") + std::to_string(open));

  Program later;
  later.h.keys.idle();
  later.resume(run.kept[0]);
  for (int r = 1; r < 22; ++r) {
    EXPECT_EQ(later.h.text(r, 0, 80), run.h.text(r, 0, 80)) << "row " << r;
    for (int c = 0; c < 80; ++c) ASSERT_EQ(later.h.attr(r, c), run.h.attr(r, c)) << r << ", " << c;
  }
  EXPECT_EQ(later.h.text(0, 0, 80), run.h.text(0, 0, 80));
  EXPECT_EQ(later.h.app.game.gs.selected_cell, 0);
  EXPECT_EQ(later.h.app.game.gs.row_open[0], gs.row_open[0]);
}

TEST(ResumedGame, KeepsTheHoursOfItsClock) {
  Program run;
  run.h.clock.set(10, 0, 0);
  run.h.keys.enter();
  run.h.keys.then([&] { run.h.clock.advance_seconds(59 * 60); });
  run.h.keys.then([&] { run.h.clock.advance_seconds(11 * 60 + 21); });  // past the hour
  run.drive();
  ASSERT_EQ(run.h.app.game.clock_hours, 1);
  ASSERT_EQ(run.kept.size(), 1u);
  EXPECT_EQ(run.kept[0].clock_hours, 1);

  Program later;
  later.h.clock.set(17, 42, 7);
  later.h.keys.idle().then([&] { EXPECT_EQ(later.h.text(23, 62, 7), "1:10:21"); });
  later.h.keys.esc().type("n").type("Cy").enter().esc();
  later.drive(run::start_resumed(later.h.app, run.kept[0]), true);
  auto table = storage::parse_table(read_bytes(later.table()));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].hours, 1);
  EXPECT_EQ(table[0].minutes, 10);
  EXPECT_EQ(table[0].seconds, 21);
}

// The numbers of the board in play, cell by cell.
std::vector<int> board_values(const sumgrid::App& app) {
  return {app.game.gs.cell_value.begin(), app.game.gs.cell_value.begin() + app.game.gs.last_cell + 1};
}

// Right onto each of the cells from `first` on and its number: a hit each.
void type_board(console::ScriptedKeys& keys, const sumgrid::App& app, int first) {
  for (int i = first; i <= app.game.gs.last_cell; ++i)
    keys.ext(key::right).enter().type(std::to_string(app.game.gs.cell_value[static_cast<std::size_t>(i)])).enter();
}

// A seeded or daily game cut off on its first board goes on with the seed's second board and
// records into the seed's table, under its label, whatever run resumes it and whenever.
TEST(ResumedGame, OfASeededRunGoesOnWithTheSeedsBoardsTableAndLabel) {
  struct Row {
    run::RunSeed seed;
    std::optional<run::RunSeed> resumed_in;  // what the command line of --resume asks for
    const char* label;
  };
  const Row rows[] = {
      {{"zebra", false}, std::nullopt, "SEED zebra"},
      {{"zebra", false}, run::RunSeed{"other", false}, "SEED zebra"},
      // Kept on the last day of the year, resumed on the next: it is still that day's game.
      {{"2026-12-31", true}, run::RunSeed{"2027-01-01", true}, "DAILY 2026-12-31"},
  };
  for (const auto& row : rows) {
    // Played through without a break: the boards the seed deals.
    Program whole;
    run::use_seed(whole.h.app.random, row.seed);
    std::vector<int> second;
    whole.h.keys.enter().then([&] {
      type_board(whole.h.keys, whole.h.app, 0);
      whole.h.keys.idle().then([&] { second = board_values(whole.h.app); }).then(quit_now);
    });
    whole.drive(Step::start, false);
    ASSERT_EQ(second.size(), 4u) << row.label;

    Program cut;
    run::use_seed(cut.h.app.random, row.seed);
    cut.h.keys.enter().then([&] {
      cut.h.keys.ext(key::right).enter().type(std::to_string(cut.h.app.game.gs.cell_value[0])).enter();
      cut.h.keys.idle().then(quit_now);
    });
    cut.drive(Step::start, false);
    ASSERT_EQ(cut.kept.size(), 1u) << row.label;
    ASSERT_EQ(cut.kept[0].record.found_count, 1) << row.label;

    // Through its file, as --resume takes it.
    auto kept = storage::parse_kept_image(storage::kept_image(cut.kept[0]));
    ASSERT_TRUE(kept) << row.label;
    Program later;
    later.h.app.files.dir = cut.h.app.files.dir;
    if (row.resumed_in) run::use_seed(later.h.app.random, *row.resumed_in);
    std::vector<int> resumed_second;
    std::string label;
    later.h.keys.idle().then([&] {
      type_board(later.h.keys, later.h.app, 1);
      later.h.keys.idle().then([&] {
        resumed_second = board_values(later.h.app);
        label = later.h.text(24, 0, 20);
        later.h.keys.esc().type("n").type("Sd").enter().esc().then(quit_now);
      });
    });
    later.resume(*kept, false);
    EXPECT_EQ(resumed_second, second) << row.label << ": not the seed's second board";
    EXPECT_EQ(label.substr(0, std::string(row.label).size()), row.label);
    const auto tables = storage::seed_tables_dir(cut.h.app.files.dir, row.seed.text, row.seed.daily);
    EXPECT_EQ(storage::parse_table(read_bytes(tables / "score0.dat")).size(), 1u) << row.label;
    EXPECT_FALSE(std::filesystem::exists(cut.h.app.files.dir / "score0.dat")) << row.label;
    EXPECT_TRUE(later.kept.empty()) << row.label;
    EXPECT_EQ(later.overs, 1) << row.label;
  }
}

// The third board of a level is finished and the growth question waits when the quit comes.
// The program has already counted the round there; the kept game must not count it twice.
TEST(ResumedGame, AtTheGrowthQuestionAsksItAgainAndCountsTheRoundOnce) {
  Program run;
  auto& gs = run.h.app.game.gs;
  run.h.keys.enter().then([&] {
    gs.round = 2;
    for (std::size_t i = 0; i < 3; ++i) gs.cell_entry[i] = gs.cell_value[i];
    for (int i = 0; i < 4; ++i) run.h.keys.ext(key::right);
    run.h.keys.enter().type(std::to_string(gs.cell_value[3])).enter().then(quit_now);
  });
  run.drive(Step::start, false);
  ASSERT_EQ(run.kept.size(), 1u);
  ASSERT_EQ(run.h.text(22, 20, 21), "NEXT LEVEL (ves/ho) ?");
  EXPECT_EQ(run.kept[0].step, Step::end_round);
  EXPECT_EQ(run.kept[0].record.round, 2);

  Program later;
  later.h.keys.then([&] { EXPECT_EQ(later.h.text(22, 20, 21), "NEXT LEVEL (ves/ho) ?"); }).type("v");
  later.resume(run.kept[0]);
  EXPECT_EQ(later.h.app.game.gs.round, 0);
  EXPECT_EQ(later.h.app.game.gs.vertical, run.kept[0].record.vertical + 1);
}

TEST(ResumedGame, AtTheContinueQuestionAsksItAgain) {
  Program run;
  run.h.keys.enter().esc();
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  Program later;
  later.h.keys.then([&] { EXPECT_EQ(later.h.text(22, 20, 20), "CONTINIUE    (y/n) ?"); }).type("y").idle();
  later.resume(run.kept[0]);
  EXPECT_EQ(later.h.text(0, 72, 3), "002");  // a fresh board for 20
}

TEST(ResumedGame, AtTheNameOfTheResultAsksItAgainAndRecordsItOnce) {
  Program run;
  run.h.keys.enter().esc().type("n").type("An");
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(run.table()));

  // The name comes back as far as it was typed, and the entry goes on after it.
  Program later;
  later.h.keys.then([&] {
    EXPECT_EQ(later.h.text(21, 0, 12), "WRITE POINTS");
    EXPECT_EQ(later.h.text(22, 5, 3), "An ");
  }).type("n").enter().esc();
  later.resume(run.kept[0]);
  auto table = storage::parse_table(read_bytes(later.table()));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table[0].player_name.data()), 4), "Ann$");
  EXPECT_TRUE(later.kept.empty());
  EXPECT_EQ(later.overs, 1);
}

// A name half typed at the save prompt, through a kept file and back: what was typed is there
// again, the cursor after it, and the save takes the whole name.
TEST(ResumedGame, AtTheSavePromptGoesOnWithTheNameAsTyped) {
  struct Row {
    const char* typed;
    std::function<void(console::ScriptedKeys&)> keys;  // before the kill
    const char* shown;                                   // at the prompt after the resume
    const char* then;                                    // typed after the resume
    const char* file;
  } rows[] = {
      {"two letters", [](auto& k) { k.type("ab"); }, "ab ", "c", "abc.sav"},
      {"nothing", [](auto&) {}, "   ", "xy", "xy.sav"},
      {"all three", [](auto& k) { k.type("abc"); }, "abc", "", "abc.sav"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    Program run;
    run.h.keys.enter().ext(key::f2);
    row.keys(run.h.keys);
    run.drive();
    ASSERT_EQ(run.kept.size(), 1u);
    EXPECT_TRUE(run.kept[0].half_typed);
    auto back = storage::parse_kept_image(storage::kept_image(run.kept[0]));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->half_typed);

    Program later;
    std::string shown;
    later.h.keys.then([&] { shown = later.h.text(22, 5, 3); }).type(row.then).enter();
    later.resume(*back);
    EXPECT_EQ(shown, row.shown);
    EXPECT_TRUE(std::filesystem::exists(later.h.app.files.dir / row.file));
  }
}

TEST(ResumedGame, AfterItTheMenuIsAsAfterAStart) {
  Program run;
  run.h.keys.enter().ext(key::right);
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  Program later;
  later.h.keys.esc().type("n").enter().esc();  // ends the game, the table is left
  later.resume(run.kept[0]);
  EXPECT_EQ(later.h.text(0, 0, 6), "BEGIN ");
  EXPECT_EQ(later.h.attr(0, 0), later.h.con.facts.bar());
  EXPECT_EQ(later.h.attr(1, 0), 0x07);
}

// A game of the first form, a record alone: it goes on as a load of it would.
TEST(ResumedGame, OfTheFirstFormGoesOnAsALoad) {
  Program run;
  run.h.keys.enter().ext(key::right);
  run.drive();
  ASSERT_EQ(run.kept.size(), 1u);
  KeptGame first{run.kept[0].record, Step::play, 0, std::nullopt, std::nullopt};
  Program later;
  later.h.keys.idle();
  later.resume(first);
  for (int r = 6; r < 8; ++r) EXPECT_EQ(later.h.text(r, 0, 20), run.h.text(r, 0, 20)) << r;
  EXPECT_EQ(later.h.text(0, 72, 3), run.h.text(0, 72, 3));
}

// Here the lock of the table is a directory, so the result cannot be written.
TEST(KeepGame, AResultThatCannotBeRecordedStaysOnScreenAndIsKeptForLater) {
  Program run;
  std::filesystem::create_directory(run.h.app.files.dir / ".score0.dat.lock");
  std::string seen;
  run.h.keys.enter().esc().type("n").type("Di").enter();
  run.h.keys.then([&] { seen = run.h.text(22, 0, 80) + run.h.text(23, 0, 80); });
  run.h.keys.type("x");  // the key that lets the message go
  run.h.keys.then([&] { EXPECT_EQ(run.h.text(22, 11, 13), "PRESS A KEY <") << "the table is not shown"; });
  run.h.keys.esc();  // leaves the table
  run.h.keys.then([&] {
    ASSERT_EQ(run.kept.size(), 1u) << "kept once the table is left";
    EXPECT_EQ(run.kept[0].step, Step::write_points);
  });
  run.drive();
  EXPECT_NE(seen.find("CAN'T CRATE FILE"), std::string::npos) << seen;
  EXPECT_EQ(run.kept.size(), 1u);
  EXPECT_EQ(run.overs, 0);

  std::filesystem::remove(run.h.app.files.dir / ".score0.dat.lock");
  Program later;
  later.h.app.files.dir = run.h.app.files.dir;
  later.h.keys.type("Di").enter().esc();
  later.resume(run.kept[0]);
  EXPECT_EQ(storage::parse_table(read_bytes(later.table())).size(), 1u);
  EXPECT_TRUE(later.kept.empty());
}

TEST(KeepGame, AnyFailureWhileAGameRunsKeepsItAndGoesOn) {
  Program run;
  run.h.keys.enter().ext(key::right).then([] { throw std::runtime_error("disk on fire"); });
  EXPECT_THROW(run::drive(run.h.app, Step::start, run.keeper()), std::runtime_error);
  ASSERT_EQ(run.kept.size(), 1u);
  EXPECT_EQ(run.kept[0].step, Step::play);
  EXPECT_EQ(run.kept[0].record.selected_cell, 0);
}

// Another game holds the table's lock when the quit comes: the wait ends, the result is kept.
TEST(KeepGame, AQuitEndsTheWaitForTheTableAndKeepsTheResult) {
  testing_support::QuitLater quit;
  Program run;
  auto held = storage::FileLock::acquire(run.h.app.files.dir, "score0.dat", std::chrono::seconds(1));
  ASSERT_TRUE(held);
  run.h.keys.enter().esc().type("n").type("Lo").enter();
  auto started = std::chrono::steady_clock::now();
  quit.start(std::chrono::milliseconds(300));
  EXPECT_THROW(run::drive(run.h.app, Step::start, run.keeper()), console::QuitRequested);
  auto took = std::chrono::steady_clock::now() - started;
  quit.stop();
  EXPECT_LT(took, std::chrono::seconds(5)) << "the wait ran its whole patience";
  ASSERT_EQ(run.kept.size(), 1u);
  EXPECT_EQ(run.kept[0].step, Step::write_points);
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
          run::drive(app, Step::start, run::Keeper{[&](const storage::KeptGame& g) { kept.push_back(g.record); }, {}});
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

namespace {

// A game can be left at any step of it, so a kept file names each one; a step without its code
// would come back as a load, drawn afresh, not where it was left.
TEST(KeptSteps, EveryStepOfAGameComesBackAsItself) {
  for (int i = 0; i <= static_cast<int>(Step::quit); ++i) {
    const auto step = static_cast<Step>(i);
    if (!run::game_running_at(step)) continue;
    KeptGame game = files_test::loadable_kept_game();
    game.step = step;
    const auto back = storage::parse_kept_image(storage::kept_image(game));
    ASSERT_TRUE(back) << i;
    EXPECT_EQ(back->step, step) << i;
  }
}

}  // namespace
