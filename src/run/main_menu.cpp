#include "main_menu.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "console/codepage.h"
#include "console/menu.h"
#include "storage/save_file.h"

namespace run {

using sumgrid::App;
using sumgrid::Step;

namespace {

constexpr const auto& kLines = kMainMenuLines;
constexpr std::array<Step, 4> kStarts = {Step::new_game, Step::options, Step::load_from_menu,
                                         Step::best_results};

constexpr int kNoticeRow = 24;  // the row the menu leaves empty

// "1 KEPT GAME WAITS: sumgrid --resume": how many kept games wait for this player and the
// command that goes on with them; empty when none does. In printable ASCII, short of the last
// column, where writing would scroll the screen.
std::string kept_notice(const sumgrid::FilePlace& files) {
  const std::size_t n = storage::playable_kept_games(files.dir);
  if (n == 0) return {};
  std::string text = n == 1 ? "1 KEPT GAME WAITS: " : std::to_string(n) + " KEPT GAMES WAIT: ";
  return text + console::ascii_tail(files.resume_command, console::kCols - 1 - text.size());
}

// The notice on row 24 while kept games wait; the row is left as it is when none ever did.
void draw_kept_notice(App& app) {
  std::string notice = kept_notice(app.files);
  if (app.files.file_tap) notice = app.files.file_tap->waiting_notice(std::move(notice));
  // In the reading mode the row is its line, which says this as the menu opens.
  if (!app.reading && !(notice.empty() && app.menu_notice.empty())) {
    app.con.blank_at(kNoticeRow, 0, console::kCols);
    app.con.write_glyphs(notice);
  }
  app.menu_notice = std::move(notice);
}

// "1 KEPT GAME WAITS: sumgrid --resume" as words to be read: the count and the verb in lower
// case, the command as it is typed.
std::string kept_words(const std::string& notice) {
  const auto colon = notice.find(':');
  std::string words = notice.substr(0, colon);
  for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return words + (colon == std::string::npos ? "" : notice.substr(colon));
}

class MenuView final : public sumgrid::TextView {
 public:
  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App& app) const override {
    const bool arrived = waits.arrived(now);
    if (!arrived && waits.before->menu_choice == now.menu_choice) return {};
    std::string line = sumgrid::said::menu_line("main menu", kLines, now.menu_choice);
    // The line on kept games that row 24 holds without the reading mode, said as the menu opens.
    if (arrived && !app.menu_notice.empty()) line += "; " + kept_words(app.menu_notice);
    return line;
  }
};
constexpr MenuView kView;

}  // namespace

const sumgrid::TextView& main_menu_view() { return kView; }

Step startup(App& app) {
  app.con.record_startup_facts();
  return Step::menu_start;
}

Step menu_start(App& app) {
  app.con.clear_area(0, 0, 25, 80);
  app.menu_notice.clear();
  console::select_menu_line(app.con, app.menu, kLines, 0);
  return Step::menu;
}

Step main_menu(App& app) {
  auto& con = app.con;
  // Kept games are looked for as the menu is come back to, not again for every key in it.
  bool notice_drawn = false;
  for (;;) {
    console::draw_menu(con, app.menu, kLines, 0, 0);
    if (!std::exchange(notice_drawn, true)) draw_kept_notice(app);
    con.set_cursor(4, 0);
    app.waiting = {&kView, app.menu.choice, app.menu.choice, 0};
    switch (console::read_menu_input(con, app.menu, kLines, 0, 0)) {
      case console::MenuInput::choose:
        // Whatever starts here comes back to Step::menu, which draws the lines again as they are.
        return kStarts[static_cast<std::size_t>(app.menu.choice)];
      case console::MenuInput::leave:
        return exit_program(app);
      case console::MenuInput::redraw:
        break;
    }
  }
}

Step exit_program(App& app) {
  auto& con = app.con;
  for (int row = 0; row < 4; ++row) con.blank_at(row, 0, 15);
  con.set_video_mode(con.facts.saved_video_mode);
  return Step::quit;
}

}  // namespace run
