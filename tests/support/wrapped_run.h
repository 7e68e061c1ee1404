#pragma once
// One run of the whole game on a script, from the start, with the key source wrapped as the
// program wraps it (`Keys`: the reading mode's keys, the help's) around `Spy`, which watches
// every wait below it, around the scripted keys; in a folder played in before, so that the
// first start's note on row 24 is not part of what is compared.
#include <fstream>
#include <functional>

#include "app/app.h"
#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"
#include "run/driver.h"
#include "storage/temp_dir.h"

namespace testing_support {

template <class Spy, class Keys>
struct WrappedRun {
  // `attach`: `Keys` take part (else they pass the keys through); `setup` runs before the
  // first step, on the run as it is set up.
  WrappedRun(bool attach, const std::function<void(console::ScriptedKeys&)>& script,
             const std::function<void(WrappedRun&)>& setup = {}) {
    script(keys);
    std::ofstream(dir.path() / "abc.sav") << "x";
    if (setup) setup(*this);
    con.record_startup_facts();
    if (attach) wrapped.attach(app);
    try {
      run::drive(app, sumgrid::Step::start);
    } catch (const console::ScriptedKeys::ScriptEnd&) {
    }
  }
  console::Screen screen;
  console::ScriptedKeys keys;
  console::ScriptedClock clock;
  Spy spy{keys, screen};
  Keys wrapped{spy};
  console::Console con{screen, wrapped, clock};
  storage::TempDir dir;
  sumgrid::App app{con, dir.path()};
};

}  // namespace testing_support
