/*
 * Drives an App's steps and points pages for tests, taking a used-up key script as a normal end.
 */
#include "harness.h"

#include "run/driver.h"

namespace testing_support {

// The callback notes each step in `current`, because ScriptEnd unwinds past the driver's return
// value.
sumgrid::Step Harness::drive(sumgrid::Step from, const std::function<bool(sumgrid::Step)>& stop) {
  sumgrid::Step current = from;
  try {
    return run::drive(app, from, {}, [&](sumgrid::Step next) {
      current = next;
      return stop && stop(next);
    });
  } catch (const console::ScriptedKeys::ScriptEnd&) {
  }
  return current;
}

}  // namespace testing_support

namespace testing_support {

// `menu` only holds the place until show_points, which needs the written result, returns the real
// step.
PointsShown finish_game(sumgrid::App& app) {
  PointsShown out{pages::write_points(app), sumgrid::Step::menu};
  out.next = pages::show_points(app, out);
  return out;
}

}  // namespace testing_support
