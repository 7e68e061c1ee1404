#pragma once
#include "game/app.h"

namespace shell {

// Runs one step and returns the next.
game::Step run(game::App& app, game::Step step);
// The driver loop: from `from` until Step::quit.
void drive(game::App& app, game::Step from = game::Step::start);

}  // namespace shell
