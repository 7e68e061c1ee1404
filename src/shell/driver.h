#pragma once
#include <functional>

#include "app/app.h"

namespace shell {

// Runs one step and returns the next.
sumgrid::Step run(sumgrid::App& app, sumgrid::Step step);

// Whether a game is running once `step` begins, given whether one was running before: from
// the first board of a new game or a load until its result is being recorded.
bool game_running_at(sumgrid::Step step, bool was_running);

// Takes the record of a game that was running when the program was asked to end.
using KeepGame = std::function<void(const game::GameState&)>;

// Asked before every step; true ends the loop there, before the step runs.
using StopAt = std::function<bool(sumgrid::Step)>;

// The driver loop: from `from` until Step::quit, or until `stop` holds for the next step.
// Returns the step it ended at. When a quit request ends it while a game runs, `keep` gets that
// game before the request goes on: the record as it stood when the step in progress began,
// which every step can start from again, with the clock as it is now.
sumgrid::Step drive(sumgrid::App& app, sumgrid::Step from = sumgrid::Step::start,
                    const KeepGame& keep = {}, const StopAt& stop = {});

// Start-up for a game kept from an earlier run: the screen facts and the main menu's state as
// a normal start leaves them, then `loaded` in place of the record. Returns the step to drive from.
sumgrid::Step start_resumed(sumgrid::App& app, const game::GameState& loaded);

}  // namespace shell
