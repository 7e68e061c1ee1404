/*
 * Follows a replayed run step by step, turns what happens to a board's cells into a grid of fates,
 * and prints the finished games as text. The builder takes a snapshot when a board opens, compares
 * the game with it before later steps, and moves the board into the current game when it closes. A
 * game joins the finished list at the step that writes its points; one dropped earlier leaves no
 * card. The recording path feeds the builder through the replay's hook and prints nothing of a
 * replay that differed.
 */
#include "card.h"

#include <unistd.h>

#include <cstdio>

#include "replay/replayer.h"

namespace host {

using sumgrid::Step;

void CardBuilder::open_board(const game::GameState& gs) {
  BoardCard b;
  b.rows = gs.vertical;
  b.cols = gs.horizontal;
  const int cells = gs.last_cell + 1;
  b.cells.assign(static_cast<std::size_t>(cells), CellFate::open);
  // The snapshot starts from the guesses already on the board, so that the look below does not
  // count a loaded game's entries as wrong ones.
  entries_.assign(gs.cell_entry.begin(), gs.cell_entry.begin() + cells);
  wrong_.assign(static_cast<std::size_t>(cells), 0);
  board_ = std::move(b);
  look(gs);  // a loaded game comes with cells found already
}

void CardBuilder::look(const game::GameState& gs) {
  if (!board_) return;
  for (std::size_t k = 0; k < board_->cells.size(); ++k) {
    const int i = static_cast<int>(k);
    if (board_->cells[k] != CellFate::open) continue;
    // Revealed is tested before matched, so a cell that is both counts as revealed. A changed
    // entry that is neither is one wrong guess: 12, then a matching 15 at the next look, ends as
    // after_wrong. The count stops at 255, since wrapping to 0 would make the fate at_once.
    if (gs.revealed(i))
      board_->cells[k] = CellFate::revealed;
    else if (gs.matched(i))
      board_->cells[k] = wrong_[k] ? CellFate::after_wrong : CellFate::at_once;
    else if (gs.cell_entry[k] != entries_[k] && wrong_[k] < 255)
      ++wrong_[k];
    entries_[k] = gs.cell_entry[k];
  }
}

void CardBuilder::close_board() {
  if (board_) game_.boards.push_back(std::move(*board_));
  // A moved-from optional still holds a value, so without the reset the emptied board would pass
  // for an open one.
  board_.reset();
}

void CardBuilder::step(const sumgrid::App& app, Step s) {
  const auto& gs = app.game.gs;
  switch (s) {
    case Step::new_game:
      close_board();
      game_ = GameCard{};
      break;
    case Step::setup_level:
    case Step::loaded:
      // The board of the step before is over; the new one stands once the step has run.
      look(gs);
      close_board();
      board_coming_ = true;
      break;
    case Step::refresh_totals:
    case Step::play:
      // A kept game goes on at its play loop: its board opens there.
      if (board_coming_ || !board_) {
        board_coming_ = false;
        open_board(gs);
      } else {
        look(gs);
      }
      break;
    case Step::end_round:
    case Step::game_over:
    case Step::ask_continue:
      // Before the solution is shown, which changes no cell but ends the board's play.
      look(gs);
      close_board();
      break;
    case Step::write_points:
      close_board();
      game_.seed = app.game.seeded_game && app.random.seed
                       ? std::optional(run::RunSeed{app.random.seed->seed(), app.random.daily})
                       : std::nullopt;
      game_.level = gs.level;
      game_.found = gs.found_count;
      game_.purse = gs.reserve;
      game_.hours = app.game.clock_hours;
      game_.minutes = gs.elapsed_minutes;
      game_.seconds = gs.elapsed_seconds;
      // The numbers above are read now because the hook runs before the step.
      games_.push_back(std::move(game_));
      game_ = GameCard{};
      break;
    default:
      break;
  }
}

std::string card_text(const GameCard& card, bool ascii) {
  char head[160];
  std::snprintf(head, sizeof head, "%s: level %d, found %d, %d:%02d:%02d, purse %d\n",
                card.seed ? ("sumgrid " + run::seed_label(*card.seed)).c_str() : "sumgrid", card.level, card.found,
                card.hours, card.minutes, card.seconds, card.purse);
  std::string out = head;
  // Both arrays are indexed by the value of CellFate, so their order has to follow the enum's.
  static const char* const kSquares[] = {"\U0001F7E9", "\U0001F7E8", "\U0001F7E6", "\u2B1B"};
  static const char* const kAscii[] = {"#", "+", "*", "."};
  for (std::size_t b = 0; b < card.boards.size(); ++b) {
    const BoardCard& board = card.boards[b];
    if (b) out += "\n";
    for (int r = 0; r < board.rows; ++r) {
      for (int c = 0; c < board.cols; ++c) {
        // Row 2, column 3 of a board 5 wide is cell 13; a place past the stored cells prints as
        // open.
        const auto k = static_cast<std::size_t>(r * board.cols + c);
        const auto fate = static_cast<std::size_t>(k < board.cells.size() ? board.cells[k] : CellFate::open);
        out += ascii ? kAscii[fate] : kSquares[fate];
      }
      out += "\n";
    }
  }
  return out;
}

Cards cards_of_recording(const std::filesystem::path& file, bool ascii) {
  const std::string name = "sumgrid: " + file.string() + ": ";
  const replay::RecordingFile rec(file);
  if (!rec.problem().empty()) return {2, name + rec.problem() + "\n"};
  CardBuilder cards;
  replay::Watch watch;
  watch.step = [&](const sumgrid::App& app, Step s) { cards.step(app, s); };
  console::Screen screen;
  replay::ReplayEnd out;
  try {
    if (::lseek(rec.fd(), 0, SEEK_SET) != 0) return {2, name + "cannot read it again\n"};
    replay::RecordingReader reader(rec.fd());
    const replay::Header header = reader.read_header();
    out = replay::run_replay(header, reader, screen, {}, watch);
  } catch (const replay::Refused& e) {
    return {2, name + e.what() + "\n"};
  } catch (const std::exception& e) {
    return {1, name + "the replay stopped: " + e.what() + "\n"};
  }
  if (!out.same) return {1, name + out.difference + "\n"};
  if (cards.games().empty()) return {1, name + "no game in it came to its end\n"};
  Cards got;
  for (std::size_t i = 0; i < cards.games().size(); ++i) got.text += (i ? "\n" : "") + card_text(cards.games()[i], ascii);
  return got;
}

}  // namespace host
