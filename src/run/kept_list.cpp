/*
 * Runs a full-screen loop over the kept games: each pass lists the files afresh, draws them, puts
 * the focus in app.waiting and waits for a key. Enter and a confirmed D both take the file through
 * storage::take_kept_game first; Enter then goes through took_kept and go_on_with and leaves with
 * the game's step, while a drop goes round again. Esc or an empty list puts the copied screen back
 * and returns nothing. The one ListView serves the help and reading modes with the words of the
 * last draw.
 */
#include "kept_list.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "console/keys.h"
#include "console/codepage.h"
#include "driver.h"
#include "storage/save_file.h"

namespace run {

namespace {

namespace key = console::key;
using console::Byte;

constexpr int kTop = 4;
constexpr std::size_t kMost = 17;  // rows 4 to 20
constexpr int kNoteRow = 23;

struct Listed {
  std::filesystem::path path;
  std::string line;
};

// "2027-01-05 10:22:07" from resume-20270105T102207.123456Z-77.sav; the file of an earlier
// version has no moment in its name.
std::string moment(const std::string& name) {
  // The prefix takes 7 characters and the time 15, so a name under 22 is turned away before substr
  // could run short. In the example d is 20270105T102207, and the hour starts at 9 because
  // position 8 holds the T.
  if (name.size() < 22 || !name.starts_with("resume-")) return "(an earlier version)";
  const std::string d = name.substr(7, 15);  // YYYYMMDDTHHMMSS
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(9, 2) + ":" +
         d.substr(11, 2) + ":" + d.substr(13, 2);
}

std::vector<Listed> listed_games(const sumgrid::App& app) {
  std::vector<Listed> out;
  for (const auto& path : storage::kept_games(app.files.dir)) {
    const auto game = storage::look_at_kept(path);
    // A file that yields no game is skipped and uses up no row, so the 17 places count only what
    // can be shown.
    if (!game) continue;
    const auto& gs = game->record;
    std::string line = " " + moment(path.filename().string()) + "  LEVEL " + std::to_string(gs.level) + "  " +
                       std::to_string(gs.vertical) + " x " + std::to_string(gs.horizontal) + "  RESERV " +
                       std::to_string(gs.reserve);
    if (game->run && game->run->seeded_game)
      line += std::string("  ") + (game->run->daily ? "DAILY " : "SEED ") + console::ascii_tail(game->run->seed, 20);
    out.push_back({path, line + " "});
    if (out.size() == kMost) break;
  }
  return out;
}

void draw(sumgrid::App& app, const std::vector<Listed>& games, int choice, std::string_view note) {
  auto& con = app.con;
  con.clear_area(0, 0, 25, 80);
  con.set_cursor(0, 0);
  con.write_attr_text("KEPT GAMES (UTC, LATEST FIRST)", con.facts.bar());
  for (std::size_t i = 0; i < games.size(); ++i) {
    const auto& line = games[i].line;
    con.set_cursor(kTop + static_cast<int>(i), 0);
    con.fill_cells(' ', static_cast<int>(i) == choice ? con.facts.bar() : console::kPlainAttr,
                   static_cast<int>(std::min<std::size_t>(line.size(), console::kCols - 1)));
    con.write_glyphs(std::string_view(line).substr(0, console::kCols - 1));
  }
  con.text_at(22, 0, "UP, DOWN: CHOOSE   ENTER: PLAY IT ON HERE   D: DROP IT   ESC: BACK TO THE MENU");
  if (!note.empty()) con.text_at(kNoteRow, 0, note);
  con.set_cursor(kTop + choice, 1);
}

class ListView final : public sumgrid::TextView {
 public:
  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const sumgrid::App&) const override {
    if (!waits.arrived(now) && waits.before->at.line == now.at.line) return {};
    return "kept games: " + said + "; " + std::to_string(now.at.line + 1) + " of " + std::to_string(count);
  }
  sumgrid::HelpPage help_page(const sumgrid::App&, int) const override {
    return {"HELP: THE KEPT GAMES",
            {"Games kept when the program was ended during play (Ctrl-C, a closed window, a",
             "lost connection) or whose result could not be recorded, the latest first.", "",
             "UP, DOWN  choose one",
             "ENTER     play it on here, exactly where it was left (as sumgrid --resume)",
             "D         drop it: D again removes its file for good, any other key keeps it",
             "ESC       back to the main menu"}};
  }
  std::string said;  // the line under the bar, in words
  std::size_t count = 0;
};
// Lives as long as the program, because app.waiting and the help keys can hold its address after
// kept_list returns.
ListView view;

}  // namespace

bool kept_list_offered(const sumgrid::App& app) { return app.comfort && static_cast<bool>(app.files.took_kept); }

std::optional<sumgrid::Step> kept_list(sumgrid::App& app) {
  auto& con = app.con;
  const console::Screen before = con.screen;
  int choice = 0;
  std::string note;
  for (;;) {
    const auto games = listed_games(app);
    // Tested before the clamp, whose upper bound would be -1 for an empty list.
    if (games.empty()) break;
    // Up at the top gives -1 and comes back to 0; after the last of three games is dropped, choice
    // 2 becomes 1.
    choice = std::clamp(choice, 0, static_cast<int>(games.size()) - 1);
    draw(app, games, choice, note);
    note.clear();
    view.said = games[static_cast<std::size_t>(choice)].line;
    view.count = games.size();
    app.waiting = {&view, choice, kTop + choice, 1};
    const auto in = con.read_input();
    const auto* b = std::get_if<console::Byte>(&in);
    if (!b) continue;
    if (*b == key::esc) break;
    const auto& path = games[static_cast<std::size_t>(choice)].path;
    if (*b == key::extended) {
      // The second byte of an extended key has to be read here, or the next pass would take it for
      // a key of its own.
      const Byte scan = con.read_key();
      if (scan == key::up) --choice;
      if (scan == key::down) ++choice;
    } else if (*b == key::enter) {
      auto take = storage::take_kept_game(app.files.dir, path);
      if (take.taken) {
        // Relies on kept_list_offered having held: an empty took_kept would throw here, with the
        // file already taken.
        app.files.took_kept(take.taken->kept_as, take.taken->taken_as);
        return go_on_with(app, take.taken->game);
      }
      note = "IT CANNOT BE PLAYED ON (TAKEN BY ANOTHER RUN, OR DAMAGED); IT IS LEFT AS IT IS";
    } else if (*b == 'd' || *b == 'D') {
      con.text_at(kNoteRow, 0, "D AGAIN DROPS THIS GAME FOR GOOD, ANY OTHER KEY KEEPS IT");
      // The prompt is 56 characters long, so the focus rests just behind it.
      app.waiting = {&view, choice, kNoteRow, 56};
      const Byte again = con.read_key();
      // Takes the scan code too, so an arrow counts as one other key and keeps the game.
      if (again == key::extended) con.read_key();
      // Taken first, so that a game another run is playing on is never dropped under it.
      if (again == 'd' || again == 'D') {
        if (auto take = storage::take_kept_game(app.files.dir, path); take.taken) storage::let_go(*take.taken);
      }
    }
  }
  con.screen = before;
  return std::nullopt;
}

}  // namespace run
