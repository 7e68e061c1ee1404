#include "main_menu.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>
#include <utility>
#include <variant>

#include "app/bottom_row.h"
#include "console/codepage.h"
#include "console/menu.h"
#include "kept_list.h"
#include "storage/save_file.h"

namespace run {

using sumgrid::App;
using sumgrid::Step;

namespace {

constexpr const auto& kLines = kMainMenuLines;
// Where each line of the menu leads.
constexpr auto kStarts = std::to_array({Step::new_game, Step::options, Step::load_from_menu, Step::best_results});
static_assert(kStarts.size() == kLines.size(), "every line of the main menu leads somewhere");

// What row 24 says in a data folder that holds nothing yet: the first start of a newcomer.
constexpr std::string_view kFirstStart = "NEW HERE? F5 ON ANY SCREEN SHOWS ITS KEYS AND WORDS (ALSO ALT-5, CTRL-F 5)";

bool holds_nothing(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_empty(dir, ec) || ec == std::errc::no_such_file_or_directory;
}

// "1 KEPT GAME WAITS: sumgrid --resume": how many kept games wait for this player and the
// command that goes on with them; at the run's first menu in a folder that holds nothing yet,
// the first start's note; else empty. In printable ASCII, short of the last column, where
// writing would scroll the screen.
std::string kept_notice(App& app) {
  const auto& files = app.files;
  const std::size_t n = storage::waiting_kept_games(files.dir);
  const bool first = !std::exchange(app.first_start_told, true);
  if (n == 0) return first && holds_nothing(files.dir) ? std::string(kFirstStart) : std::string();
  std::string text = n == 1 ? "1 KEPT GAME WAITS: " : std::to_string(n) + " KEPT GAMES WAIT: ";
  // The comfort mode's list opens from this line.
  if (kept_list_offered(app)) text.insert(text.size() - 2, n == 1 ? " (K LISTS IT)" : " (K LISTS THEM)");
  return text + console::ascii_tail(files.resume_command, console::kCols - 1 - text.size());
}

// Comfort mode: K, or a click on the line on kept games, opens their list.
bool opens_kept_list(const App& app, const console::Input& in) {
  if (!kept_list_offered(app) || app.menu_notice.empty() || app.menu_notice == kFirstStart) return false;
  if (const auto* m = std::get_if<console::Mouse>(&in))
    return m->kind == console::Mouse::Kind::click && m->row == console::kBottomRow;
  const auto* b = std::get_if<console::Byte>(&in);
  return b && (*b == 'k' || *b == 'K');
}

// The notice on row 24 while kept games wait; the row is left as it is when none ever did.
void draw_kept_notice(App& app) {
  std::string notice = kept_notice(app);
  if (app.files.file_tap) notice = app.files.file_tap->waiting_notice(std::move(notice));
  sumgrid::show_kept_games(app, notice, app.menu_notice);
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
  sumgrid::HelpPage help_page(const App& app, int) const override {
    std::vector<std::string> lines = {
        "BEGIN       a new game              OPTIN       the options: board and borders",
        "LOAD  GAME  a saved game            BEST RESUL  the high-score tables",
        "",
        "UP, DOWN  move the bar     ENTER  start the line under the bar     ESC  the end",
        "A click on a line puts the bar there; a click on the line under the bar",
        "starts it.",
        "",
        "The game: a board of hidden numbers with the sums of its rows and columns.",
        "Each guess costs 4 from the purse (RESERV, 22 at the start); a right one",
        "first adds 9.",
        "F1 shows a cell and F4 fresh sums, for a price; when the purse cannot pay, the",
        "game ends and its result goes into a high-score table.",
        "",
        "F5 (or Alt-5, or Ctrl-F then 5) shows the help of every screen.",
        "Ctrl-C ends the program at once; a game in play is kept for sumgrid --resume."};
    if (!app.menu_notice.empty() && app.menu_notice != kFirstStart) {
      lines.push_back("The bottom row: kept games wait; sumgrid --resume goes on with the latest.");
      if (kept_list_offered(app)) lines.push_back("K (or a click on that row) lists them: play one on here, or drop it.");
    }
    if (!app.comfort) lines.push_back("sumgrid --comfort: a key that would end the game asks first, and more.");
    return {"HELP: THE MAIN MENU", std::move(lines)};
  }

  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App& app) const override {
    const bool arrived = waits.arrived(now);
    if (!arrived && waits.before->menu_choice == now.menu_choice)
      return sumgrid::said::menu_stopped("main menu", kLines, now.menu_choice);
    std::string line = sumgrid::said::menu_line("main menu", kLines, now.menu_choice);
    // The line on kept games that row 24 holds without the reading mode, said as the menu opens.
    const bool opened = !waits.before || waits.before->at.view != this;
    if (app.menu_notice == kFirstStart) {
      if (opened) line += "; f5: help on every screen";
    } else if (arrived && !app.menu_notice.empty()) {
      line += "; " + kept_words(app.menu_notice);
    }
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
    console::Input in;
    const auto got = console::read_menu_input(con, app.menu, kLines, 0, 0, &in);
    if (opens_kept_list(app, in)) {
      if (auto resumed = kept_list(app)) return *resumed;
      notice_drawn = false;  // some may have gone
      continue;
    }
    switch (got) {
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
