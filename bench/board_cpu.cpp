// CPU time and clock reads from "BEGIN " to a finished 8 x 8 board of the numbers 1 to 65,
// dealt from the system clock, over a number of boards.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSUMGRID_TESTS=OFF -DSUMGRID_BENCH=ON
//   cmake --build build-bench --target board_cpu
//   build-bench/bench/board_cpu [boards] [--spin]
//
// --spin reads the clock again instead of waiting when a standing hundredth has nothing left
// to give, which is how a random pick that spins behaves.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "console/console.h"
#include "game/game.h"

namespace {

class CountingClock : public console::Clock {
 public:
  explicit CountingClock(bool spin) : spin_(spin) {}
  console::TimeOfDay now() override {
    ++reads;
    return system_.now();
  }
  void wait_next_hundredth() override {
    ++waits;
    if (!spin_) system_.wait_next_hundredth();
  }
  unsigned long reads = 0;
  unsigned long waits = 0;

 private:
  bool spin_;
  console::SystemClock system_;
};

class NoKeys : public console::KeySource {
 public:
  std::optional<console::Input> poll_input(int) override { return std::nullopt; }
  console::Input read_input() override { std::abort(); }
};

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class T>
void report(const char* what, std::vector<T> v, const char* format) {
  std::sort(v.begin(), v.end());
  std::printf("%-12s min ", what);
  std::printf(format, v.front());
  std::printf("  median ");
  std::printf(format, v[v.size() / 2]);
  std::printf("  max ");
  std::printf(format, v.back());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int boards = 20;
  bool spin = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--spin") == 0)
      spin = true;
    else
      boards = std::max(1, std::atoi(argv[i]));
  }

  console::Screen screen;
  NoKeys keys;
  CountingClock clock(spin);
  console::Console con(screen, keys, clock);
  sumgrid::App app(con, ".");
  con.record_startup_facts();

  // Boards start at scattered moments, as a player's do, so they meet all kinds of hundredths.
  std::minstd_rand pause(7);
  std::vector<double> cpu, wall;
  std::vector<unsigned long> reads, waits;
  for (int b = 0; b < boards; ++b) {
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + pause() % 100000));
    app.game.gs.vertical = 8;
    app.game.gs.horizontal = 8;
    app.game.gs.low_border = 1;
    app.game.gs.limit = 65;
    clock.reads = clock.waits = 0;
    double c0 = cpu_ms(), w0 = wall_ms();
    game::new_game(app);
    game::setup_level(app);
    cpu.push_back(cpu_ms() - c0);
    wall.push_back(wall_ms() - w0);
    reads.push_back(clock.reads);
    waits.push_back(clock.waits);
    if (app.game.gs.limit != 65 || app.game.gs.low_border != 1) return 1;
  }
  std::printf("%d boards of 8 x 8 from 1..65%s\n", boards, spin ? ", spinning" : "");
  report("cpu ms", cpu, "%7.3f");
  report("wall ms", wall, "%7.1f");
  report("clock reads", reads, "%7lu");
  report("waits", waits, "%7lu");
  return 0;
}
