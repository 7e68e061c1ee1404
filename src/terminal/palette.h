#pragma once
// PC text attributes as the pens a terminal draws them with: colours from the terminal's own
// table or the PC's own values, and the video attributes. No terminfo here.
#include <array>
#include <cstdint>

#include "console/screen.h"

namespace terminal {

enum class ColourDepth {
  none,     // monochrome: reverse video for coloured backgrounds, bold for bright text,
            // underline beside blink
  eight,    // the terminal's 8 colours, bright foregrounds through bold
  sixteen,  // the terminal's 16 colours
  fixed,    // the PC's colours from the fixed part of a 256-colour table, which themes leave
  direct,   // the PC's colours as exact values
};

// Whose colours the PC's 16 are drawn in: the PC's own, or the terminal's (its theme's).
enum class Palette {
  automatic,  // the default for the terminal, default_palette()
  pc,         // from the fixed colours of a 256-colour table, or exact; else as `terminal`
  terminal,
};

// The depth for a terminal of `colours` colours that may take direct colour values.
ColourDepth depth_for(int colours, bool direct, Palette palette);
// The palette a terminal gets when the player names none.
Palette default_palette(int colours, bool direct);

// The ANSI colour number (0-7, 8-15 the bright ones) of a PC colour (0-15 in PC order).
int ansi_colour(int pc_colour);
// The PC's own colour, 0xRRGGBB.
std::uint32_t pc_rgb(int pc_colour);
// The value of an entry of the fixed part of the 256-colour table (16-255), 0xRRGGBB.
std::uint32_t fixed_entry_rgb(int index);
// The entry of the fixed part nearest to `rgb`.
int nearest_fixed_entry(std::uint32_t rgb);

struct Colour {
  enum class Kind : std::uint8_t { none, index, rgb };
  Kind kind = Kind::none;
  std::uint32_t value = 0;
  bool operator==(const Colour&) const = default;
};

struct Pen {
  Colour fg, bg;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const Pen&) const = default;
};

// How a cell of attribute `a` is drawn at `depth`.
Pen pen_for(console::Attr a, ColourDepth depth);

}  // namespace terminal
