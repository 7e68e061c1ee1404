#pragma once
// The fewest bytes that take a terminal from what it shows to a wanted screen, or, where an
// exact search is out of reach, a count that is certainly no more than that. A painting may:
//   - write a cell's glyph in the pen it holds (every changed cell is written or erased);
//   - change the pen with one SGR, weighed by the shortest parameters that give the look;
//   - move the cursor by any move the terminal takes: those of its entry, and on a terminal
//     of ECMA-48 moves (its cup is "ESC [ row ; col H") every form of them as well: CUP with
//     parameters left out (ESC [ 5 H), CHA, HPA, VPA, CUU, CUD, CUF, CUB, CNL, CPL, HPR,
//     VPR, CR, BS, LF, IND, RI, NEL, HT, CHT and CBT (tab stops every 8 columns);
//   - get across cells by writing again what they show, in the pen it holds, the next one or
//     (counted as two bytes more, at least what a pen in between costs) any other, along a
//     row and over its end onto the next;
//   - erase to the end of a row (EL) or of the screen (ED), and clear the screen.
// Left out: repeating a character (REP), erasing characters (ECH), inserting, deleting and
// scrolling, and resets. A first screen is counted from a terminal showing none of its cells.
//
// The terminal is the game's own size (80 x 25, the screen at its top left).
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal/caps.h"
#include "terminal/painter.h"

namespace bench {

// The code page as a UTF-8 terminal draws it: what the painter is given there.
terminal::GlyphBytes utf8_glyphs();

class Floor {
 public:
  // Up to this many runs of changed cells (erases included) are searched exactly.
  static constexpr int kMaxRuns = 12;

  // `entry_only`: the moves of the terminfo entry and the painter's own pen changes alone, no
  // pen in between, no erase of the screen: the painter's own means, to hold it to them.
  Floor(const terminal::Caps& caps, const terminal::Painter& painter, const terminal::GlyphBytes& glyphs,
        bool entry_only = false);

  struct Least {
    int bytes;
    bool exact;  // false: a bound below the fewest, from what every painting must send
  };
  // From `shown` (cursor and pen as it tells, unknown ones included; not valid: a first
  // screen) to `want`, cursor included.
  Least least(const terminal::Shown& shown, const console::Screen& want) const;
  // The exact figure alone; nothing where only a bound can be given.
  std::optional<int> bytes(const terminal::Shown& shown, const console::Screen& want) const {
    Least l = least(shown, want);
    return l.exact ? std::optional<int>(l.bytes) : std::nullopt;
  }

  // The shortest pen change from attribute `from` (-1: not known) to `to`.
  int sgr(int from, int to) const;

 private:
  struct Run {
    int row, from, to;  // cells [from, to) of the row
    int attr;           // the pen it is drawn in
    int glyph_bytes;    // what it writes (an erase: the erase itself)
    bool erase;
  };
  struct Search;

  bool same_look(const console::Cell& a, const console::Cell& b) const;
  bool plain_blank(const console::Cell& c) const;
  int bound(const terminal::Shown& shown, const console::Screen& want, bool all_changed) const;
  // Without erasing to the end of the screen: the exact search, or the bound past its reach.
  Least searched(const terminal::Shown& shown, const console::Screen& want) const;
  // The shortest pure move; from a row or column of -1 (not known), by absolute moves only.
  int move(int row, int col, int to_row, int to_col) const;

  terminal::Caps caps_;
  const terminal::Painter& painter_;
  terminal::GlyphBytes glyphs_;
  bool erase_plain_;
  bool entry_only_;
  bool ecma_;        // the terminal takes ECMA-48's moves, ED and SGR
  int third_pen_;    // what writing again in a pen in between costs at least
  int el_, ed_;      // erase to the end of the row, of the screen; a large value: none
  int clear_;        // the whole screen
  // Pure moves, all pairs: along a row (the column), along a column (the row), onto column 0
  // of a row from anywhere on another, and to a cell from anywhere.
  std::array<std::array<int, console::kCols>, console::kCols> across_{};
  std::array<std::array<int, console::kRows>, console::kRows> down_{};
  std::array<std::array<int, console::kRows>, console::kRows> to_start_{};
  std::array<std::array<int, console::kCols>, console::kRows> anywhere_{};
  mutable std::vector<int> sgr_cache_;  // by from + 1, to
  // The first attribute of the same pen, the first byte of the same glyph, its length.
  std::array<int, 256> pen_id_{}, glyph_id_{}, glyph_len_{};
};

}  // namespace bench
