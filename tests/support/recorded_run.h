#pragma once
// A whole program in-process and recorded, for the tests of recordings and of what takes them in.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"
#include "replay/recorder.h"
#include "replay/replayer.h"
#include "run/driver.h"
#include "run/seeding.h"
#include "pages/pages.h"
#include "storage/save_file.h"
#include "support/harness.h"

namespace testing_support {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A whole program in-process, recorded: scripted keys and clock behind the recording seams.
struct RecordedRun {
  testing_support::TempDir dir;
  std::filesystem::path file = dir.path() / "run.rec";
  std::filesystem::path data = dir.path() / "data";
  console::Screen screen;
  console::ScriptedKeys keys;
  console::ScriptedClock clock;
  int signal = 0;
  std::unique_ptr<replay::Recorder> recorder = replay::Recorder::create(file);
  replay::RunSeams seams{std::move(recorder), keys, clock, screen, data, [this] { return signal; }};
  console::Console con{screen, seams.keys(), seams.clock()};
  sumgrid::App app{con, data};

  RecordedRun() { std::filesystem::create_directories(data); }

  // Plays the script from the start, or from a kept game, until the program ends or the script
  // is used up.
  sumgrid::Step play(std::optional<run::RunSeed> seed = std::nullopt, const storage::TakenGame* resumed = nullptr) {
    if (seed) run::use_seed(app.random, *seed);
    replay::Header header{replay::kFormatVersion, "test", seed, 80, 25};
    if (resumed) header.resumed = replay::Resumed{resumed->kept_as.filename().string(), resumed->image};
    seams.start(header);
    auto attached = seams.attach(app);
    try {
      return run::drive(app, resumed ? run::start_resumed(app, resumed->game) : sumgrid::Step::start,
                        run::Keeper{[&](const storage::KeptGame& g) {
        if (signal != SIGQUIT) pages::keep_game(app, g);
      }, {}});
    } catch (const console::QuitRequested&) {
      return sumgrid::Step::quit;
    }
  }
  replay::Recording recording() {
    auto parsed = replay::parse_recording(slurp(file));
    EXPECT_EQ(parsed.problem, "");
    return parsed.recording.value_or(replay::Recording{});
  }
};

}  // namespace testing_support
