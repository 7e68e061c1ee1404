#include "harness.h"

#include "shell/driver.h"

namespace testing_support {

game::Step Harness::drive(game::Step from) {
  game::Step s = from;
  try {
    while (s != game::Step::quit) s = shell::run(app, s);
  } catch (const console::ScriptedKeys::ScriptEnd&) {
  }
  return s;
}

}  // namespace testing_support
