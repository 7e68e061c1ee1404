#pragma once
// The fewest bytes that take a terminal from what it shows to a wanted screen: an exact search
// over the orders of drawing the changed runs of cells, with every cursor move the entry has
// (absolute, by a count, step by step, carriage return, writing cells again that already look
// right), erasing to the end of a row, and the pen changes the painter can send.
//
// The terminal is the game's own size (80 x 25, the screen at its top left).
#include <optional>
#include <string>
#include <vector>

#include "terminal/caps.h"
#include "terminal/painter.h"

namespace bench {

// The code page as a UTF-8 terminal draws it: what the painter is given there.
terminal::GlyphBytes utf8_glyphs();

class Floor {
 public:
  // Up to this many runs of changed cells are searched; more give no floor.
  static constexpr int kMaxRuns = 14;

  Floor(const terminal::Caps& caps, const terminal::Painter& painter, const terminal::GlyphBytes& glyphs);

  // The fewest bytes from `shown` (cursor and pen as it tells; unknown ones included) to
  // `want`, cursor included; nothing when the change has too many runs.
  std::optional<int> bytes(const terminal::Shown& shown, const console::Screen& want) const;

 private:
  struct Run {
    int row, from, to;  // cells [from, to) of the row
    int attr;           // the pen it is drawn in (-1: none needed, an erase)
    int glyph_bytes;    // what it writes (an erase: the erase itself)
    bool erase;
  };
  int sgr(int from, int to) const;
  int vertical(int from, int to) const;
  int horizontal(int from, int to) const;
  int absolute(int row, int col) const;
  bool same_look(const console::Cell& a, const console::Cell& b) const;
  bool plain_blank(const console::Cell& c) const;
  int search(const terminal::Shown& shown, const console::Screen& want, const std::vector<Run>& runs) const;

  terminal::Caps caps_;
  const terminal::Painter& painter_;
  terminal::GlyphBytes glyphs_;
  bool erase_plain_;
  // Move lengths by target (absolute) or by distance (relative); a large value where the
  // terminal has no such move.
  std::vector<int> cup_, vpa_, hpa_, up_, down_, left_, right_;
  mutable std::vector<int> sgr_cache_;  // by from + 1, to: the length of a pen change
};

}  // namespace bench
