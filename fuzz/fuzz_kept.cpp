// Arbitrary bytes as a kept game: whatever the checks accept must play on from its step
// without overrunning anything, and every game left on the way must be kept in a file that
// comes back as the same game.
// Input: the kept file (kKeptSize bytes), then the keys to play it with.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "storage/save_file.h"
#include "fuzz_app.h"
#include "run/driver.h"

namespace {

constexpr int kMaxSteps = 5000;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

bool same_screen(const console::Screen& a, const console::Screen& b) {
  return a.row == b.row && a.col == b.col && a.cells == b.cells;
}

// A kept file must give back what was kept: the record byte for byte, its step, hours, screen, run.
void require_comes_back(const storage::KeptGame& kept) {
  const auto image = storage::kept_image(kept);
  std::string why;
  const auto back = storage::parse_kept_image(image, &why);
  if (!back) std::fprintf(stderr, "refused: %s\n", why.c_str());
  require(back.has_value(), "a kept game does not come back");
  require(storage::kept_image(*back) == image, "a kept game comes back changed");
  require(back->step == kept.step && back->clock_hours == kept.clock_hours, "a kept game's step or hours changed");
  require(back->run == kept.run, "a kept game's run changed");
  require(back->screen && kept.screen && same_screen(*back->screen, *kept.screen), "a kept game's screen changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  const auto whole = storage::parse_kept_image(input);
  if (size != storage::kSaveSize && size != storage::kOldKeptSize && size != storage::kKeptSize)
    require(!whole, "a file of the wrong length was accepted");
  if (size < storage::kKeptSize) return 0;

  const auto kept = storage::parse_kept_image(input.first(storage::kKeptSize));
  if (!kept) return 0;
  require(kept->screen.has_value(), "a kept file of the second form came back without its screen");
  // An accepted file is read as it stands: written again, it is the same bytes.
  require(std::ranges::equal(storage::kept_image(*kept), input.first(storage::kKeptSize)),
          "an accepted kept file is not written back as it was");

  fuzz::FuzzApp f;
  f.clock.set(12, 34, 56);
  f.script(input.subspan(storage::kKeptSize));
  int steps = 0;
  run::Keeper keeper;
  keeper.keep = require_comes_back;
  try {
    run::drive(f.app, run::start_resumed(f.app, *kept), keeper, [&](sumgrid::Step s) {
      require(console::Screen::inside(f.screen.row, f.screen.col), "the cursor left the screen");
      // Whatever the game reaches at its loop head may be saved with F2: it must load again.
      if (s == sumgrid::Step::play)
        require(storage::check_record(f.app.game.gs) == storage::SaveFault::none, "a game state that could be saved would not load");
      f.clock.advance_seconds(7);
      return ++steps > kMaxSteps;
    });
  } catch (const console::ScriptedKeys::ScriptEnd&) {
  }
  fuzz::empty_work_dir();
  return 0;
}
