#pragma once
// The comfort mode's list of the kept games, opened from the main menu's line on them: each
// one to play on here, or to drop.
#include <optional>

#include "app/app.h"

namespace run {

// Whether the main menu offers the list: the comfort mode, in a run that can hand a kept game
// over to its end (`FilePlace::took_kept`).
bool kept_list_offered(const sumgrid::App& app);

// Shows the list until Esc, or until a game is taken: then that game is in place and its
// step is returned. Nothing when it goes back to the menu, whose screen is then given back.
std::optional<sumgrid::Step> kept_list(sumgrid::App& app);

}  // namespace run
