#pragma once
// The program's front end without a terminal: a text screen, scripted keys and a scripted
// clock behind one console, as a test or a fuzz target drives the game.
#include "console/console.h"
#include "scripted_clock.h"
#include "scripted_keys.h"

namespace console {

struct NullFrontEnd {
  // As after start-up: a fresh text-mode screen and the facts recorded from it.
  NullFrontEnd() { con.record_startup_facts(); }
  NullFrontEnd(const NullFrontEnd&) = delete;
  NullFrontEnd& operator=(const NullFrontEnd&) = delete;

  Screen screen;
  ScriptedKeys keys;
  ScriptedClock clock;
  Console con{screen, keys, clock};
};

}  // namespace console
