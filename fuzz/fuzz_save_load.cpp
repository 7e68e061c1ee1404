// Arbitrary bytes as a saved game: the checks must refuse whatever could overrun an array,
// leave the screen or hang, and a game run from an image they accept must stay saveable.
// Input: the image (1281 bytes), then the keys to play it with.
#include <cstdio>
#include <cstdlib>

#include "console/numbers.h"
#include "pages/pages.h"
#include "storage/save_file.h"
#include "fuzz_app.h"
#include "run/driver.h"

namespace {

constexpr int kMaxSteps = 5000;

void require(bool ok, const char* what, storage::SaveFault f = storage::SaveFault::none) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s (%.*s)\n", what, static_cast<int>(storage::fault_name(f).size()),
               storage::fault_name(f).data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  // The whole input as a file, so that every length reaches the checks.
  storage::SaveFault fault{};
  auto whole = storage::parse_save_image(input, &fault);
  require(whole.has_value() == (fault == storage::SaveFault::none), "fault and result disagree");
  if (size != storage::kSaveSize) require(!whole, "an image of the wrong length was accepted");
  if (size < storage::kSaveSize) return 0;

  auto loaded = storage::parse_save_image(input.first(storage::kSaveSize), &fault);
  if (!loaded) return 0;

  fuzz::FuzzApp f;
  f.clock.set(12, 34, 56);
  f.script(input.subspan(storage::kSaveSize));
  pages::install_game(f.app, *loaded);
  f.con.clear_screen();

  // The board and its totals as the load draws them, on a blank screen: nothing may reach the
  // last column (from there output wraps, and on the last row the screen scrolls), and the
  // column totals stand where the layout puts them rather than clamped to another row.
  bool settled = false;
  sumgrid::Step s = run::run_step(f.app, run::run_step(f.app, sumgrid::Step::loaded, settled), settled);
  require(s == sumgrid::Step::play, "a load does not go on into play");
  for (int r = 0; r < console::kRows; ++r)
    require(f.screen.at(r, console::kCols - 1).ch == ' ', "the board reached the last column");
  const auto& gs = f.app.game.gs;
  int totals_row = gs.board_top + gs.vertical + 2;
  if (totals_row != 3) {  // row 3 holds the open totals, written after them
    for (int j = 0; j < gs.horizontal; ++j) {
      auto number = console::format_number(gs.col_total[static_cast<std::size_t>(j)]);
      require(f.screen.text(totals_row, gs.board_left + 4 * j, 3) == console::last_digits(number, 3),
              "column totals out of place");
    }
  }

  try {
    for (int i = 0; i < kMaxSteps && s != sumgrid::Step::quit; ++i) {
      // Whatever the game reaches at its loop head may be saved with F2: it must load again.
      if (s == sumgrid::Step::play) {
        auto again = storage::check_record(f.app.game.gs);
        require(again == storage::SaveFault::none, "a game state that could be saved would not load", again);
      }
      s = run::run_step(f.app, s, settled);
      f.clock.advance_seconds(7);
    }
  } catch (const console::ScriptedKeys::ScriptEnd&) {
  }
  fuzz::empty_work_dir();
  return 0;
}
