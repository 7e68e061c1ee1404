// F5 on every screen: its help page, then the screen back cell for cell and the game going on
// as after any key the screen has no use for.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "game/game.h"
#include "pages/pages.h"
#include "run/main_menu.h"
#include "settings/options.h"
#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"
#include "run/driver.h"
#include "run/help.h"
#include "support/harness.h"
#include "support/wrapped_run.h"

namespace {

using console::Byte;
using sumgrid::Step;
namespace key = console::key;

// Records, at every read of the keys below the help, the whole screen and the cursor.
class Spy : public console::KeySource {
 public:
  struct Seen {
    console::Screen screen;
    bool operator==(const Seen& o) const {
      return screen.cells == o.screen.cells && screen.row == o.screen.row && screen.col == o.screen.col;
    }
  };
  Spy(console::KeySource& inner, const console::Screen& screen) : inner_(inner), screen_(screen) {}
  std::optional<console::Input> poll_input(int wait_ms) override {
    seen.push_back({screen_});
    return inner_.poll_input(wait_ms);
  }
  console::Input read_input() override {
    seen.push_back({screen_});
    return inner_.read_input();
  }
  std::vector<Seen> seen;

 private:
  console::KeySource& inner_;
  const console::Screen& screen_;
};

// The keys up to a screen, `at` where the key under test goes, then the keys after it.
using Script = std::function<void(console::ScriptedKeys&, const std::function<void()>& at)>;

using GameRun = testing_support::WrappedRun<Spy, run::HelpKeys>;

// The run of `script` with F5 and the Esc that closes its page at the place, or with F10, a key
// no screen of the game uses.
GameRun run_with(const Script& script, bool help, bool comfort) {
  return GameRun(
      true,
      [&](console::ScriptedKeys& keys) {
        script(keys, [&] {
          if (help)
            keys.ext(key::f5).esc();
          else
            keys.ext(key::f10);
        });
      },
      [&](GameRun& r) { r.app.comfort = comfort; });
}

TEST(Help, EachScreensPageAndTheScreenBackAsItWas) {
  const auto right = [](console::ScriptedKeys& k) -> console::ScriptedKeys& { return k.ext(key::right); };
  const struct {
    const char* title;
    Script script;
    bool comfort = false;
  } rows[] = {
      {"HELP: THE MAIN MENU", [](auto& k, auto at) { at(); k.ext(key::down).esc(); }},
      {"HELP: OPTIN, THE OPTIONS", [](auto& k, auto at) { k.ext(key::down).enter(); at(); k.ext(key::down).esc().esc(); }},
      {"HELP: LOW BORDER",
       [](auto& k, auto at) { k.ext(key::down).enter().ext(key::down).enter(); at(); k.type("+").esc().esc().esc(); }},
      {"HELP: PLAYING A BOARD", [&](auto& k, auto at) { right(k.enter()); at(); right(k).esc().type("n").esc().esc(); }},
      {"HELP: PLAYING A BOARD",  // in the number field
       [&](auto& k, auto at) { right(k.enter()).enter(); at(); k.type("3").enter().esc().type("n").esc(); }},
      {"HELP: CONTINIUE (y/n) ?", [&](auto& k, auto at) { right(k.enter()).esc(); at(); k.type("n").esc().esc(); }},
      {"HELP: WRITE POINTS", [&](auto& k, auto at) { right(k.enter()).esc().type("n"); at(); k.type("ab").enter(); }},
      {"HELP: WRITE GAME", [&](auto& k, auto at) { right(k.enter()).ext(key::f2); at(); k.esc().esc(); }},
      {"HELP: LOAD A GAME", [](auto& k, auto at) { k.ext(key::down).ext(key::down).enter(); at(); k.esc().esc(); }},
      // The comfort mode's question before F1 the purse cannot pay (22, less 20 for the first).
      {"HELP: A KEY THAT ENDS THE GAME",
       [&](auto& k, auto at) { right(k.enter()).ext(key::f1).ext(key::f1); at(); k.type("x").esc().type("n").esc(); },
       true},
      // After F5 the tables wait for Left or Right, as after any other function key.
      {"HELP: THE HIGH-SCORE TABLES",
       [](auto& k, auto at) { k.ext(key::up).ext(key::down).ext(key::down).ext(key::down).enter(); at(); k.esc().ext(key::right).esc(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    GameRun other = run_with(row.script, false, row.comfort), help = run_with(row.script, true, row.comfort);
    // The help run reads one key more, the one that closes the page: its screen is the page.
    auto page = std::find_if(help.spy.seen.begin(), help.spy.seen.end(),
                             [](const Spy::Seen& s) { return s.screen.text(24, 0, 17) == "ANY KEY GOES BACK"; });
    ASSERT_NE(page, help.spy.seen.end());
    EXPECT_EQ(page->screen.text(0, 0, static_cast<int>(std::string(row.title).size())), row.title);
    help.spy.seen.erase(page);
    ASSERT_EQ(help.spy.seen.size(), other.spy.seen.size());
    for (std::size_t i = 0; i < other.spy.seen.size(); ++i) EXPECT_TRUE(help.spy.seen[i] == other.spy.seen[i]) << "wait " << i;
    EXPECT_TRUE(help.screen.cells == other.screen.cells);
  }
}

// Every line of every page fits the screen.
TEST(Help, PagesFitTheScreen) {
  testing_support::Harness h;
  for (bool comfort : {false, true}) {
    h.app.comfort = comfort;
    h.app.game.gs.reserve = 3;  // the longest price lines
    for (const sumgrid::TextView* view : {&run::main_menu_view(), &settings::options_menu_view(),
                                          &settings::option_editor_view(), &game::play_view(), &game::question_view(),
                                          &pages::table_page_view(), &pages::score_name_view()}) {
      for (int line = 0; line < 4; ++line) {
        const auto page = view->help_page(h.app, line);
        EXPECT_LE(page.title.size(), 79u);
        EXPECT_LE(page.lines.size(), 21u) << page.title;
        for (const auto& l : page.lines) EXPECT_LE(l.size(), 79u) << page.title << ": " << l;
      }
    }
  }
}

}  // namespace
