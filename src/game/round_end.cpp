// The three ways a board ends: finished, given up after Esc, or paid for with an empty purse.
#include <string>
#include <string_view>

#include "game.h"
#include "play.h"

namespace game {

namespace {

// Shows a question on row 22 and waits for one of two lower-case answers; `allowed` says
// which of them count, so an answer that cannot be taken is ignored like any other key.
// `kind` tells the reading mode which question it is (0 continue, 1 growth).
Byte ask(App& app, int kind, std::string_view question, Byte first, bool first_allowed, Byte second,
         bool second_allowed, std::string_view note = {}) {
  auto& con = app.con;
  con.set_cursor(22, 20);
  con.write_attr_text(question, kQuestionAttr);
  if (!note.empty()) con.write_text(" " + std::string(note));
  con.new_line();
  return prompt(app, [&] {
    for (;;) {
      app.waiting = {&question_view(), kind, 22, 20 + static_cast<int>(question.size())};
      Byte k = con.read_key();
      if ((k == first && first_allowed) || (k == second && second_allowed)) return k;
    }
  });
}

}  // namespace

Step end_round(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  draw_board(app);
  draw_status_panel(app);
  con.set_cursor(0, 5);
  con.write_text("GONGRATULATIONS YOU FINISH LEVEL!!!");
  con.new_line();

  ++gs.round;
  if (gs.round == kRoundsPerLevel) {
    gs.round = 0;
    // The total arrays hold 8 rows and 8 columns; a full dimension cannot grow, and when
    // neither can the question is not asked.
    const bool rows_can_grow = gs.vertical < kMaxLines;
    const bool cols_can_grow = gs.horizontal < kMaxLines;
    if (rows_can_grow || cols_can_grow) {
      Byte answer = ask(app, 1, "NEXT LEVEL (ves/ho) ?", 'v', rows_can_grow, 'h', cols_can_grow);
      if (answer == 'v')
        ++gs.vertical;
      else
        ++gs.horizontal;
    }
  }
  con.clear_screen();
  return Step::setup_level;
}

Step ask_continue(App& app) {
  auto& con = app.con;
  auto& gs = app.game.gs;
  draw_solution(app);
  // The comfort mode says what y costs, and asks again when it would end the game.
  const std::string note = app.comfort ? "y: A NEW BOARD FOR " + std::to_string(kFreshBoardCost) + ", YOU HAVE " + std::to_string(gs.reserve)
                                       : std::string();
  for (;;) {
    const Byte answer = ask(app, 0, "CONTINIUE    (y/n) ?", 'y', true, 'n', true, note);
    if (answer == 'n') return Step::write_points;
    if (!app.comfort || gs.reserve >= kFreshBoardCost ||
        end_confirmed(app, "A NEW BOARD", kFreshBoardCost, "y", 'y'))
      break;
  }
  if (gs.reserve < kFreshBoardCost) return Step::game_over;
  gs.reserve = static_cast<Byte>(gs.reserve - kFreshBoardCost);
  con.clear_screen();
  return Step::setup_level;
}

Step game_over(App& app) {
  auto& con = app.con;
  draw_solution(app);
  con.set_cursor(0, 0);
  con.write_text("!!!YOUFINISHED THE GAME    !!!");
  con.new_line();
  app.game.gs.reserve = kStartReserve;
  draw_clock(app);
  return Step::write_points;
}

}  // namespace game
