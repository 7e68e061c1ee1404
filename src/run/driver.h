#pragma once
#include <functional>

#include "app/app.h"
#include "storage/save_file.h"

namespace run {

// Runs one step and returns the next. A step that ends a game sets `settled`: its result is in
// a table, or the player chose to record none.
sumgrid::Step run_step(sumgrid::App& app, sumgrid::Step step, bool& settled);

// Whether `step` belongs to a game: from its first board or a load until its result is in a
// table (or the player chose to record none).
bool game_running_at(sumgrid::Step step);

// What the driver loop tells the program about the game that runs.
struct Keeper {
  // The game has to be left: a quit request or any other exception while it runs, or a result
  // that could not go into its table. Gets what it takes to go on there.
  std::function<void(const storage::KeptGame&)> keep;
  // The game is over: its result is in a table, or the player chose to record none.
  std::function<void()> over;
};

// Asked before every step; true ends the loop there, before the step runs.
using StopAt = std::function<bool(sumgrid::Step)>;

// The driver loop: from `from` until Step::quit, or until `stop` holds for the next step.
// Returns the step it ended at. A game left while it runs goes to `keeper.keep` as it stood
// when the step in progress began, which every step can start from again, with the clock as
// it is now; an exception then goes on.
sumgrid::Step drive(sumgrid::App& app, sumgrid::Step from = sumgrid::Step::start, const Keeper& keeper = {},
                    const StopAt& stop = {});

// Start-up for a game kept by an earlier run: the screen facts and the main menu's state as a
// normal start leaves them, then the kept game, its screen, its clock's hours and its run in place.
// Returns the step to drive from.
sumgrid::Step start_resumed(sumgrid::App& app, const storage::KeptGame& kept);
// The kept game, its screen, its clock's hours and its run in place of whatever was there.
// Returns the step it goes on at.
sumgrid::Step go_on_with(sumgrid::App& app, const storage::KeptGame& kept);

}  // namespace run
