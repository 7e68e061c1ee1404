#pragma once
// The last row of the screen names a seeded run's seed, on the play screen and on the table
// pages alike.
#include <string>

#include "app/app.h"
#include "console/seed.h"

namespace sumgrid {

inline constexpr int kSeedRow = 24;

// Blanks the row, then, when `shown`, writes "SEED zebra" or "DAILY 2027-01-01" there. The
// cursor stays where it was. Nothing at all outside a seeded run.
inline void draw_seed_line(App& app, bool shown) {
  if (!app.random.seed) return;
  auto& con = app.con;
  const auto [row, col] = con.get_cursor();
  con.blank_at(kSeedRow, 0, console::kCols);
  if (shown) {
    // Every byte as it is: a "$" in a seed is no end of text here.
    con.set_cursor(kSeedRow, 0);
    con.write_glyphs(std::string(app.random.daily ? "DAILY " : "SEED ") + console::seed_as_mik(app.random.seed->seed()));
  }
  con.set_cursor(row, col);
}

}  // namespace sumgrid
