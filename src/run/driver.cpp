#include "driver.h"

#include <algorithm>
#include <optional>
#include <span>

#include "console/field.h"
#include "game/game.h"
#include "pages/pages.h"
#include "storage/save_file.h"
#include "main_menu.h"
#include "settings/options.h"

namespace run {

using sumgrid::Step;

namespace {

// The seeded run of `app`, if it is one; and putting a kept one back (nothing changes without one).
std::optional<storage::KeptRun> run_of(const sumgrid::App& app) {
  if (!app.random.seed) return std::nullopt;
  return storage::KeptRun{app.random.seed->seed(), app.random.daily, app.game.seeded_game,
                          app.random.seed->position()};
}

void install_run(sumgrid::App& app, const std::optional<storage::KeptRun>& run) {
  if (!run) return;
  app.random.seed.emplace(run->seed);
  app.random.seed->go_to(run->dealt);
  app.random.daily = run->daily;
  app.game.seeded_game = run->seeded_game;
}

}  // namespace

Step run_step(sumgrid::App& app, Step step, bool& settled) {
  switch (step) {
    case Step::start: return startup(app);
    case Step::menu_start: return menu_start(app);
    case Step::menu: return main_menu(app);
    case Step::new_game: return game::new_game(app);
    case Step::setup_level: return game::setup_level(app);
    case Step::refresh_totals: return game::refresh_totals(app);
    case Step::play: return game::play_loop(app);
    case Step::end_round: return game::end_round(app);
    case Step::ask_continue: return game::ask_continue(app);
    case Step::game_over: return game::game_over(app);
    case Step::write_points: {
      // Settled once the result is in, before its table is shown.
      auto written = pages::write_points(app);
      settled = written.settled();
      return pages::show_points(app, written);
    }
    case Step::save_game: return pages::save_game(app);
    case Step::load_from_menu: return pages::load_game(app, Step::menu);
    case Step::load_from_play: return pages::load_game(app, Step::play);
    case Step::loaded:
      game::draw_board(app);
      return Step::refresh_totals;
    case Step::options: return settings::options_menu(app);
    case Step::best_results:
      pages::show_scores(app);
      return Step::menu;
    case Step::quit: return Step::quit;
  }
  return Step::quit;
}

bool game_running_at(Step step) {
  switch (step) {
    case Step::new_game:
    case Step::setup_level:
    case Step::refresh_totals:
    case Step::play:
    case Step::end_round:
    case Step::ask_continue:
    case Step::game_over:
    case Step::write_points:
    case Step::save_game:
    case Step::load_from_play:
    case Step::loaded:
      return true;
    case Step::start:
    case Step::menu_start:
    case Step::menu:
    case Step::load_from_menu:
    case Step::options:
    case Step::best_results:
    case Step::quit:
      return false;
  }
  return false;
}

namespace {

// A name half typed into a field of the record goes into the kept record, ended as an accepted
// one would be, so that the entry goes on from it.
void keep_typing(const sumgrid::App& app, storage::KeptGame& kept) {
  const auto& typing = app.con.typing;
  const auto* live = reinterpret_cast<const game::Byte*>(&app.game.gs);
  if (!typing || typing->field < live || typing->field + typing->size > live + sizeof(game::GameState)) return;
  std::span<game::Byte> field(reinterpret_cast<game::Byte*>(&kept.record) + (typing->field - live), typing->size);
  std::copy(typing->field, typing->field + typing->size, field.begin());
  console::end_field(field, typing->end, typing->terminator);
  kept.half_typed = true;
}

// Out of line: its copy of the game is on the stack only while it keeps, not for the whole of
// every game, whose stack pages would stay resident.
[[gnu::noinline]] void keep_game(const sumgrid::App& app, const storage::KeptGame& at_step, const Keeper& keeper) {
  storage::KeptGame kept = at_step;
  kept.record.elapsed_minutes = app.game.gs.elapsed_minutes;
  kept.record.elapsed_seconds = app.game.gs.elapsed_seconds;
  kept.record.last_minutes = app.game.gs.last_minutes;
  kept.clock_hours = app.game.clock_hours;
  keep_typing(app, kept);
  try {
    keeper.keep(kept);
  } catch (...) {  // the reason the game is left matters more than the keeping
  }
}

}  // namespace

Step drive(sumgrid::App& app, Step from, const Keeper& keeper, const StopAt& stop) {
  bool running = false;
  bool settled = false;  // the result of the game that ran is in its table, or none was wanted
  storage::KeptGame at_step;
  auto keep = [&] {
    if (keeper.keep) keep_game(app, at_step, keeper);
  };
  // The game is left: over when write_points settled its result, otherwise kept.
  auto leave = [&] {
    if (settled) {
      if (keeper.over) keeper.over();
    } else {
      keep();
    }
  };
  Step s = from;
  for (;;) {
    const bool in_game = game_running_at(s);
    // write_points has ended the game: with its result settled, or not recorded after all.
    if (running && !in_game) leave();
    if (!running && in_game) settled = false;
    running = in_game;
    if (s == Step::quit || (stop && stop(s))) break;
    // A step may be left half done (a round counted before its growth question, a guess half
    // typed); the record and the screen from before it are what the game can go on from.
    if (running) {
      at_step.record = app.game.gs;
      at_step.step = s;
      at_step.screen = app.con.screen;
      at_step.run = run_of(app);
    }
    app.con.typing.reset();  // what a step left that ended by an exception it caught
    try {
      s = run_step(app, s, settled);
    } catch (...) {
      if (running) leave();
      throw;
    }
  }
  return s;
}

Step start_resumed(sumgrid::App& app, const storage::KeptGame& kept) {
  startup(app);
  menu_start(app);
  return go_on_with(app, kept);
}

Step go_on_with(sumgrid::App& app, const storage::KeptGame& kept) {
  pages::install_game(app, kept.record);
  install_run(app, kept.run);  // its seed's boards, tables and label, even of a day gone by
  app.game.clock_hours = kept.clock_hours;
  app.con.typed_before = kept.half_typed;
  if (!kept.screen) return Step::loaded;  // a game of the first form: drawn as a load draws it
  auto& screen = app.con.screen;
  screen.cells = kept.screen->cells;
  screen.row = kept.screen->row;
  screen.col = kept.screen->col;
  return kept.step;
}

}  // namespace run
