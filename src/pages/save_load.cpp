// F2, F3 and "LOAD  GAME ": the name of a saved game typed on rows 21 and 22, and the file;
// and a game kept as the run leaves it.
#include <algorithm>
#include <array>
#include <ctime>
#include <variant>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/field.h"
#include "fault_message.h"
#include "pages.h"
#include "storage/save_file.h"
#include "storage/saved_list.h"

namespace pages {

using game::Byte;
using storage::Fault;
using storage::NameRule;

namespace {

constexpr std::string_view kSaveTitle = "WRITE GAME ";
constexpr std::string_view kLoadTitle = "\x87\x80\x90\x85\x84\x88 \x88\x83\x90\x80";  // "ЗАРЕДИ ИГРА"

std::string save_name(const game::GameState& gs) { return sumgrid::said::typed(gs.bytes().subspan(2, 3), '.'); }

// The name prompt of a save (`line` 0) or a load (1): what it wants as it opens, then each
// change of the name; and a help page of its own.
class NamePromptView final : public sumgrid::TextView {
 public:
  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App&) const override {
    if (waits.arrived(now))
      return now.at.line == 0 ? "save the game: a name of up to 3 letters, Enter; Esc: no save"
                              : "load a game: its name, up to 3 letters, Enter; Esc: back";
    return waits.before ? sumgrid::said::field_echo("name", save_name(waits.before->gs), save_name(now.gs)) : "";
  }
  sumgrid::HelpPage help_page(const App& app, int line) const override {
    std::vector<std::string> lines = {
        line == 0 ? "WRITE GAME: the game in play goes into a file of the data folder, NAME.sav."
                  : "\x87\x80\x90\x85\x84\x88 \x88\x83\x90\x80 (load game): a saved game, NAME.sav, replaces the game in play.",
        "",
        "Type the name after \x88\x8C\x85= (up to 3 characters: more overwrite the last one)",
        "and press Enter; Esc gives up.",
        app.comfort ? "Backspace erases the character before the cursor."
                    : "Backspace and Left step back without erasing; what you type replaces it.",
        "",
        "A saved game brings its own board, purse, clock and settings."};
    return {line == 0 ? "HELP: WRITE GAME" : "HELP: LOAD A GAME", std::move(lines)};
  }
};
constexpr NamePromptView kNamePromptView;

// Title on row 21, prompt on row 22, the name typed into save_name from column 5.
bool enter_name(App& app, std::string_view title) {
  app.con.set_cursor(21, 0);
  app.con.write_text(title);
  app.con.new_line();
  app.con.set_cursor(22, 0);
  app.con.write_text(storage::kNamePrompt);
  const sumgrid::FieldWait field(app, kNamePromptView, title == kSaveTitle ? 0 : 1);
  return console::edit_field(app.con, app.game.gs.save_name_field(), 3, ".sav", console::FieldKind::name,
                             app.field_style()) ==
         console::FieldResult::accepted;
}

// What the reading mode says first at the next wait; `with_board`: with the board, in place
// of its line.
void note(App& app, const std::string& what, bool with_board = false) {
  if (app.reading) app.reading_note = {what, with_board};
}

// The comfort mode's list of the saved games, a page over the whole screen.
constexpr int kListTop = 4;
constexpr std::size_t kMostListed = 17;  // rows 4 to 20

std::string when(std::time_t t) {
  std::tm tm{};
  if (!::gmtime_r(&t, &tm)) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

std::string list_line(const storage::SavedGame& g) {
  std::string name = g.name;
  name.resize(6, ' ');
  std::string level = std::to_string(g.level);
  level.resize(7, ' ');
  std::string board = std::to_string(g.rows) + " x " + std::to_string(g.cols);
  board.resize(8, ' ');
  return " " + name + level + board + when(g.saved) + " ";
}

class SavedListView final : public sumgrid::TextView {
 public:
  explicit constexpr SavedListView(const std::vector<storage::SavedGame>* const* games) : games_(games) {}
  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App&) const override {
    const auto& games = **games_;
    if (games.empty() || (!waits.arrived(now) && waits.before->at.line == now.at.line)) return {};
    const auto& g = games[static_cast<std::size_t>(std::clamp(now.at.line, 0, static_cast<int>(games.size()) - 1))];
    return "saved games: " + g.name + ", level " + std::to_string(g.level) + ", " + std::to_string(g.rows) + " by " +
           std::to_string(g.cols) + ", " + when(g.saved) + "; " + std::to_string(now.at.line + 1) + " of " +
           std::to_string(games.size());
  }
  sumgrid::HelpPage help_page(const App&, int) const override {
    return {"HELP: THE SAVED GAMES",
            {"The saved games of the data folder, by name: the level, the board's rows x",
             "columns and when the game was saved (UTC).", "",
             "UP, DOWN, HOME, END  move the bar; a click puts it on a line",
             "ENTER                load the game under the bar; it replaces the game in play",
             "ESC                  type a name at the prompt instead, or give up there"}};
  }

 private:
  const std::vector<storage::SavedGame>* const* games_;
};
const std::vector<storage::SavedGame>* listed = nullptr;  // the list on screen, for its view
constexpr SavedListView kSavedListView(&listed);

void draw_list(App& app, const std::vector<storage::SavedGame>& games, int choice) {
  auto& con = app.con;
  con.clear_area(0, 0, 25, 80);
  con.set_cursor(0, 0);
  con.write_attr_text("SAVED GAMES", con.facts.bar());
  con.text_at(2, 0, " NAME  LEVEL  BOARD   SAVED (UTC)");
  for (std::size_t i = 0; i < games.size(); ++i) {
    con.set_cursor(kListTop + static_cast<int>(i), 0);
    const std::string line = list_line(games[i]);
    const auto attr = static_cast<int>(i) == choice ? con.facts.bar() : console::kPlainAttr;
    con.fill_cells(' ', attr, static_cast<int>(line.size()));
    con.write_glyphs(line);
  }
  con.text_at(22, 0, "UP, DOWN, ENTER: LOAD THE GAME UNDER THE BAR        ESC: TYPE A NAME INSTEAD");
  con.set_cursor(kListTop + choice, 1);
}

// Comfort mode: the saved games of the data folder to choose from, before the prompt. The
// name chosen, or nothing for the prompt as without the mode (Esc, or no saved game). The
// screen is given back either way.
std::optional<std::string> choose_saved(App& app) {
  auto found = storage::saved_games(app.files, kMostListed);
  std::string text = storage::listing_text(found);
  if (app.files.file_tap) text = app.files.file_tap->saved_listing(std::move(text));
  const auto games = storage::parse_listing(text);
  if (games.empty()) return std::nullopt;
  auto& con = app.con;
  const console::Screen before = con.screen;
  listed = &games;
  const int last = static_cast<int>(games.size()) - 1;
  int choice = 0;
  std::optional<std::string> chosen;
  for (bool done = false; !done;) {
    draw_list(app, games, choice);
    app.waiting = {&kSavedListView, choice, kListTop + choice, 1};
    const console::Input in = con.read_input();
    if (const auto* m = std::get_if<console::Mouse>(&in)) {
      const int line = m->row - kListTop;
      if (m->kind != console::Mouse::Kind::click || line < 0 || line > last) continue;
      if (line == choice) {
        chosen = games[static_cast<std::size_t>(choice)].name;
        done = true;
      }
      choice = line;
      continue;
    }
    switch (std::get<Byte>(in)) {
      case console::key::enter:
        chosen = games[static_cast<std::size_t>(choice)].name;
        done = true;
        break;
      case console::key::esc: done = true; break;
      case console::key::extended: {
        const Byte scan = con.read_key();
        if (scan == console::key::up) choice = std::max(choice - 1, 0);
        if (scan == console::key::down) choice = std::min(choice + 1, last);
        if (scan == console::key::home) choice = 0;
        if (scan == console::key::end) choice = last;
        break;
      }
      default: break;
    }
  }
  listed = nullptr;
  con.screen = before;
  return chosen;
}

// The chosen name as if it had been typed at the prompt, and into the record's save name.
void take_name(App& app, std::string_view title, const std::string& name) {
  auto& con = app.con;
  con.set_cursor(21, 0);
  con.write_text(title);
  con.new_line();
  con.set_cursor(22, 0);
  con.write_text(storage::kNamePrompt);
  con.write_glyphs(name);
  auto field = app.game.gs.save_name_field();
  std::fill(field.begin(), field.end(), Byte{0});
  std::string full = name + ".sav";
  std::copy(full.begin(), full.end(), field.begin());
}

// The record into the file its save name names; the new file's handle is in the record it writes.
storage::Status write_save(App& app) {
  auto& gs = app.game.gs;
  auto f = storage::file_create(app.files, gs.save_name_field(), NameRule::saved_game);
  if (!f) return *f.fault();
  gs.file_handle = f->handle();
  if (auto written = storage::file_write(*f, gs.bytes()); !written) return written;
  return storage::file_close(app.files, *f);
}

// The checked record of the saved game the save name names, or nothing.
std::optional<game::GameState> read_save(App& app) {
  auto& gs = app.game.gs;
  auto f = storage::file_open(app.files, gs.save_name_field(), NameRule::saved_game);
  if (!f) {
    show_fault(app, *f.fault());
    return std::nullopt;
  }
  // Read beside the running game; it is replaced only by an image that passes every check.
  std::array<Byte, storage::kSaveSize> image{};
  bool right_length = storage::file_length(*f) == storage::kSaveSize;
  storage::file_rewind(*f);
  auto got = right_length ? storage::file_read(*f, image) : storage::Outcome<std::size_t>(0);
  storage::file_close(app.files, *f);
  std::optional<game::GameState> loaded;
  if (got && right_length && *got == storage::kSaveSize) loaded = storage::parse_save_image(image);
  // A read that failed and a file that is no saved game say the same.
  if (!loaded) show_fault(app, storage::fault_on(Fault::Kind::read, gs.save_name_field()));
  return loaded;
}

}  // namespace

const sumgrid::TextView& save_name_view() { return kNamePromptView; }

void install_game(App& app, const game::GameState& loaded) {
  app.game.gs = loaded;
  app.game.seeded_game = false;  // a saved game carries no seed: it plays on from the clock
  // Numbers remembered from a smaller board could keep F1 from ever finding its cell.
  app.random.state.recent_numbers.fill(0);
  app.random.state.recent_pos = 0;
  app.con.keys.consume_time_stopped();  // the loaded game's clock runs on from its saved time
  storage::move_clock_start(app.game.gs, app.con.read_clock());
}

std::optional<std::filesystem::path> keep_game(App& app, const storage::KeptGame& game,
                                               storage::TakenGame* replaces) {
  auto kept = storage::keep_game(app.files, game, replaces);
  if (kept.handle) app.game.gs.file_handle = *kept.handle;
  if (kept.path) return *kept.path;
  show_fault(app, *kept.path.fault());
  return std::nullopt;
}

Step save_game(App& app) {
  if (enter_name(app, kSaveTitle)) {
    if (auto done = write_save(app); !done) {
      show_fault(app, *done.fault());
      note(app, "not saved");
    } else {
      note(app, "saved as " + save_name(app.game.gs));
    }
  }
  app.con.blank_at(21, 0, 15);
  return Step::play;
}

Step load_game(App& app, Step on_cancel) {
  for (bool first = true;; first = false) {
    const auto chosen = first && app.comfort ? choose_saved(app) : std::nullopt;
    if (chosen) {
      take_name(app, kLoadTitle, *chosen);
    } else if (!enter_name(app, kLoadTitle)) {
      app.con.clear_area(21, 0, 22, 80);
      return on_cancel;
    }
    app.con.set_cursor(22, 5);
    auto loaded = read_save(app);
    if (!loaded) {
      note(app, "not loaded");
      continue;
    }
    app.con.blank_at(22, 12, 25);
    app.con.blank_at(21, 0, 25);
    install_game(app, *loaded);
    note(app, "loaded " + save_name(app.game.gs), true);
    app.con.clear_area(0, 0, 24, 80);  // in the attribute just blanked at row 21, column 0
    return Step::loaded;
  }
}

}  // namespace pages
