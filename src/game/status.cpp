// The status panel around the board, and the game clock.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "console/numbers.h"
#include "play.h"
#include "record/difficulty.h"

namespace game {

void draw_status_panel(App& app) {
  auto& con = app.con;
  const auto& gs = app.game.gs;
  con.text_at(0, 11, "RUND");
  console::number_at(con, 0, 17, gs.round, 2);
  console::number_at(con, 0, 50, gs.found_count, 3);
  con.text_at(0, 54, "FINDED: ");
  con.text_at(0, 65, "RESERV=");
  // Blanked first, so a shorter purse leaves nothing of a longer one behind.
  con.blank_at(0, 72, 7);
  console::print_number(con, gs.reserve, 3);

  con.text_at(22, 0, "LIMIT        ");
  con.text_at(22, 46, "LEVEL");
  console::number_at(con, 22, 52, gs.level, 2);
  console::number_at(con, 23, 0, gs.low_border, 2);
  console::number_at(con, 23, 4, gs.limit, 2);
  if (gs.difficulty < kClassCount) con.text_at(23, 22, class_of(gs.difficulty).panel);
}

void update_clock(App& app, std::optional<std::chrono::seconds> stopped) {
  auto& gs = app.game.gs;
  console::TimeOfDay now = app.con.read_clock();
  // Only minutes and seconds are compared, so midnight passes unnoticed.
  int seconds = now.seconds - gs.start_time[GameState::kStartSeconds];
  int borrow = 0;
  if (seconds < 0) {
    seconds += 60;
    borrow = 1;
  }
  int minutes = now.minutes - gs.start_time[GameState::kStartMinutes] - borrow;
  if (minutes < 0) minutes += 60;
  const bool last_known = gs.last_minutes < 60 && gs.elapsed_seconds < 60;
  if (stopped && last_known) {
    // Since the last update the clock moved on by `gap` within the hour, and by at least the
    // time stopped in all (a second less, for readings in whole seconds): the whole hours
    // are those of the shortest such span.
    const long before = gs.last_minutes * 60L + gs.elapsed_seconds;
    long gap = ((minutes * 60L + seconds - before) % 3600 + 3600) % 3600;
    const long at_least = static_cast<long>(std::min<std::chrono::seconds::rep>(stopped->count(), 400L * 3600)) - 1;
    if (gap < at_least) gap += (at_least - gap + 3599) / 3600 * 3600;
    app.game.clock_hours = static_cast<std::uint8_t>(app.game.clock_hours + (before + gap) / 3600);
  } else if (minutes < gs.last_minutes) {
    // The minutes ran past 59 since the last look: another hour is complete.
    ++app.game.clock_hours;
  }
  gs.elapsed_minutes = static_cast<Byte>(minutes);
  gs.last_minutes = static_cast<Byte>(minutes);
  gs.elapsed_seconds = static_cast<Byte>(seconds);
  app.con.set_cursor(23, 69);
}

void draw_clock(App& app) {
  auto& con = app.con;
  const auto& gs = app.game.gs;
  const Byte normal = con.facts.normal_attr;
  if (app.game.clock_hours != 0) {
    console::number_at(con, 23, 62, app.game.clock_hours, 1);
    con.fill_cells(':', normal, 1);
  }
  console::number_at(con, 23, 64, gs.elapsed_minutes, 2);
  con.fill_cells(':', normal, 1);
  console::number_at(con, 23, 67, gs.elapsed_seconds, 2);
}

}  // namespace game
