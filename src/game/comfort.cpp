// The comfort mode's question before a key that would end the game.
#include <array>
#include <string>

#include "play.h"

namespace game {

namespace {

constexpr int kTop = 21;  // the two rows the question takes: free in play but for LIMIT and LEVEL

// The question says itself: to the reading mode, its two lines as words, and a help page.
class QuestionView final : public sumgrid::TextView {
 public:
  std::string reading_line(const sumgrid::Waits& waits, const sumgrid::Moment& now, const App&) const override {
    return waits.arrived(now) ? said : std::string();
  }
  sumgrid::HelpPage help_page(const App&, int) const override {
    return {"HELP: A KEY THAT ENDS THE GAME",
            {"The comfort mode asks before a payment the purse cannot make: the game would",
             "end at once, and its result go into the high-score table.", "",
             "The same key again  ends the game, as it would without the question",
             "Any other key       gives the rows back; nothing is paid and nothing changes"}};
  }
  std::string said;  // the question on screen, as words to be read
};
QuestionView question;

}  // namespace

bool end_confirmed(App& app, std::string_view what, int cost, std::string_view key_name, Byte first, Byte scan) {
  auto& con = app.con;
  auto& screen = con.screen;
  const std::array<decltype(screen.cells)::value_type, 2> rows = {screen.cells[kTop], screen.cells[kTop + 1]};
  const auto cursor = con.get_cursor();
  const std::string warning = std::string(what) + " COSTS " + std::to_string(cost) + ", YOU HAVE " +
                              std::to_string(app.game.gs.reserve) + ": THAT ENDS THE GAME.";
  const std::string choice = std::string(key_name) + " AGAIN TO END IT, ANY OTHER KEY TO GO ON";
  con.blank_at(kTop, 0, 2 * console::kCols);
  con.set_cursor(kTop, 0);
  con.write_attr_text(warning, kQuestionAttr);
  con.set_cursor(kTop + 1, 0);
  con.write_attr_text(choice, kQuestionAttr);
  question.said = warning + " " + std::string(key_name) + " again ends it.";
  for (char& c : question.said) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  app.waiting = {&question, 0, kTop + 1, static_cast<int>(choice.size())};
  const bool again = prompt(app, [&] {
    const Byte k = con.read_key();
    if (k != console::key::extended) return k == first && scan == 0;
    return first == console::key::extended && con.read_key() == scan;
  });
  screen.cells[kTop] = rows[0];
  screen.cells[kTop + 1] = rows[1];
  con.set_cursor(cursor.first, cursor.second);
  return again;
}

}  // namespace game
