#pragma once
// Row 24, the one row the original game leaves empty, and all that is ever shown there.
//
// Without the reading mode, each screen that uses the row writes one thing on it:
// - the play screen, a seeded game's label ("SEED zebra", "DAILY 2027-01-01"), blank for a
//   game not dealt from the seed; a seed's table pages, the same label;
// - the main menu, the line on kept games while any wait (left as it is when none ever did),
//   and at the run's first menu in a data folder that holds nothing yet, how to open the help;
// - the options menu of a daily run, the note that daily games keep the first settings;
// - a paused --replay in the comfort mode, that it is paused, over the game's row while the
//   pause lasts (src/replay/replayer.cpp).
// With the reading mode the row is the mode's line, written before each wait that has a new
// one. The views of the screens (text_view.h) fold each of the texts above into their line
// where it applies, so the kept-games line is not drawn at all, and what the others draw
// stands only until the next line replaces it.
#include <string>
#include <string_view>

#include "app/app.h"
#include "console/seed.h"

namespace sumgrid {

using console::kBottomRow;

// The label of the run's seed, in the code page; empty outside a seeded run.
inline std::string seed_label(const RandomSide& random) {
  if (!random.seed) return {};
  return console::seed_label(console::seed_as_mik(random.seed->seed()), random.daily);
}

// Blanks the row, then, when `shown`, writes the seed's label there. The cursor stays where it
// was. Nothing at all outside a seeded run.
inline void show_seed_label(App& app, bool shown) {
  if (!app.random.seed) return;
  auto& con = app.con;
  const auto [row, col] = con.get_cursor();
  con.blank_at(kBottomRow, 0, console::kCols);
  if (shown) {
    // Every byte as it is: a "$" in a seed is no end of text here.
    con.set_cursor(kBottomRow, 0);
    con.write_glyphs(seed_label(app.random));
  }
  con.set_cursor(row, col);
}

// The main menu's line on kept games, `notice` ("" when none waits); `before` is the one the
// row showed until now. Not in the reading mode, whose line says it as the menu opens.
inline void show_kept_games(App& app, std::string_view notice, std::string_view before) {
  if (app.reading || (notice.empty() && before.empty())) return;
  app.con.blank_at(kBottomRow, 0, console::kCols);
  app.con.write_glyphs(notice);
}

// The options menu's note in a daily run. The main menu's fresh start wipes it again.
inline void show_daily_note(App& app) {
  if (app.random.daily)
    app.con.text_at(kBottomRow, 0, "DAILY GAMES KEEP THE FIRST SETTINGS: CHANGES HERE DO NOT APPLY TO THEM");
}

// A paused replay's note, in the bar's colours so that it stands apart from the game's row.
inline void show_pause_note(console::Screen& screen) {
  constexpr std::string_view kPaused = "REPLAY PAUSED: SPACE GOES ON, ESC ENDS IT";
  for (int c = 0; c < console::kCols; ++c) {
    const auto k = static_cast<std::size_t>(c);
    screen.at(kBottomRow, c) = {k < kPaused.size() ? static_cast<console::Byte>(kPaused[k]) : console::Byte{' '}, 0x70};
  }
}

// The reading mode's line, in the plain attribute, the rest of the row blank.
inline void show_reading_line(console::Screen& screen, std::string_view line) {
  for (int c = 0; c < console::kCols; ++c) {
    const auto k = static_cast<std::size_t>(c);
    screen.at(kBottomRow, c) = {k < line.size() ? static_cast<console::Byte>(line[k]) : console::Byte{' '},
                                console::kPlainAttr};
  }
}

}  // namespace sumgrid
