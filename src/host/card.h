#pragma once
// The share card of a game: a few lines to paste into a chat that say how it went (its seed or
// day, level, found, time and purse) and how each cell of each board was found, without a
// number of the boards.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "run/seeding.h"

namespace host {

enum class CellFate : std::uint8_t { at_once, after_wrong, revealed, open };

struct BoardCard {
  int rows = 0, cols = 0;
  std::vector<CellFate> cells;  // row after row
};

struct GameCard {
  std::optional<run::RunSeed> seed;  // none: a game dealt from the clock
  int level = 0, found = 0, purse = 0, hours = 0, minutes = 0, seconds = 0;
  std::vector<BoardCard> boards;
};

// Follows a run step by step (the driver's hook before each step) and keeps the card of each
// game that ended with its name asked for.
class CardBuilder {
 public:
  void step(const sumgrid::App& app, sumgrid::Step s);
  const std::vector<GameCard>& games() const { return games_; }

 private:
  void open_board(const game::GameState& gs);
  void look(const game::GameState& gs);  // what the last command did to the board's cells
  void close_board();

  std::vector<GameCard> games_;
  GameCard game_;
  std::optional<BoardCard> board_;
  std::vector<std::uint8_t> entries_, wrong_;  // each cell's last guess, and the wrong ones
  bool board_coming_ = false;
};

// The card's text: a line of the game, then each board's rows, a blank line between boards.
// Unicode squares (green right at once, yellow right after a wrong guess, blue revealed, black
// not found), or "#", "+", "*" and "." with `ascii`.
std::string card_text(const GameCard& card, bool ascii);

// --card FILE: the cards of every game a recording holds, as its replay plays them; status 2
// with a line for a file that is no recording, 1 when its replay differs.
struct Cards {
  int status = 0;
  std::string text;
};
Cards cards_of_recording(const std::filesystem::path& file, bool ascii);

}  // namespace host
