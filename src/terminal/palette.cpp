#include "palette.h"

namespace terminal {

namespace {
// Pairs are numbered so that light grey on black falls on pair 0, the one init_pair cannot set.
int pair_number(int fg, int bg, int fg_count) { return bg * fg_count + (fg ^ 7); }
}  // namespace

ColourDepth depth_for(bool has_colours, int colours, int pairs) {
  if (!has_colours) return ColourDepth::none;
  if (colours >= 16 && pairs >= 128) return ColourDepth::sixteen;
  if (colours >= 8 && pairs >= 64) return ColourDepth::eight;
  return ColourDepth::none;
}

int curses_colour(int pc) {
  // PC order has blue in bit 0 and red in bit 2; curses the other way round.
  return (pc & 0x0A) | (pc & 1) << 2 | (pc & 4) >> 2;
}

Look look_for(console::Attr a, ColourDepth depth) {
  int fg = curses_colour(a & 0x0F);
  int bg = curses_colour(a >> 4 & 0x07);
  bool bright = fg >= 8;
  Look look;
  look.blink = (a & 0x80) != 0;
  switch (depth) {
    case ColourDepth::sixteen:
      look.pair = pair_number(fg, bg, 16);
      break;
    case ColourDepth::eight:
      look.pair = pair_number(fg & 7, bg, 8);
      look.bold = bright;
      break;
    case ColourDepth::none:
      look.bold = bright;
      look.reverse = bg != 0;
      // Many terminals draw no blink, and blink is all that tells the cell cursor (0x99)
      // from a found cell (0x4F) once the colours are gone.
      look.underline = look.blink;
      break;
  }
  return look;
}

std::vector<PairColours> pairs_for(ColourDepth depth) {
  std::vector<PairColours> out;
  int fg_count = depth == ColourDepth::sixteen ? 16 : depth == ColourDepth::eight ? 8 : 0;
  for (int bg = 0; bg < 8 && fg_count; ++bg)
    for (int fg = 0; fg < fg_count; ++fg) {
      int pair = pair_number(fg, bg, fg_count);
      if (pair != 0) out.push_back({pair, fg, bg});
    }
  return out;
}

}  // namespace terminal
