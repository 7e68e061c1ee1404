#pragma once
// PC text attributes as curses colour pairs and video attributes. No curses here, so the mapping
// can be checked on its own.
#include <vector>

#include "console/screen.h"

namespace terminal {

enum class ColourDepth {
  none,     // monochrome: reverse video for coloured backgrounds, bold for bright text,
            // underline beside blink
  eight,    // 8 colours, 64 pairs: bright foregrounds through bold
  sixteen,  // 16 colours, at least 128 pairs: bright foregrounds as colours 8-15
};

// What the terminal offers (COLORS, COLOR_PAIRS) decides the depth we draw in.
ColourDepth depth_for(bool has_colours, int colours, int pairs);

// A curses colour (0-7 in curses order, 8-15 the bright ones) from a PC colour (0-15 in PC order).
int curses_colour(int pc_colour);

struct Look {
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const Look&) const = default;
};

// How a cell of attribute `a` is drawn. Pair 0 is light grey on black (set with
// assume_default_colors), the most common attribute.
Look look_for(console::Attr a, ColourDepth depth);

struct PairColours {
  int pair;
  int fg;  // curses colours
  int bg;
};
// The pairs look_for uses, pair 0 excluded, for init_pair.
std::vector<PairColours> pairs_for(ColourDepth depth);

}  // namespace terminal
