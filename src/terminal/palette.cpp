#include "palette.h"

#include <cstdlib>

namespace terminal {

namespace {

constexpr std::uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr int kPcLightGrey = 7;
constexpr int kPcBlack = 0;

int channel(std::uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }

long distance(std::uint32_t a, std::uint32_t b) {
  long d = 0;
  for (int shift : {16, 8, 0}) {
    long c = channel(a, shift) - channel(b, shift);
    d += c * c;
  }
  return d;
}

Colour colour_of(int pc, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::none:
      return {};
    case ColourDepth::eight:
      return {Colour::Kind::index, static_cast<std::uint32_t>(ansi_colour(pc) & 7)};
    case ColourDepth::sixteen:
      return {Colour::Kind::index, static_cast<std::uint32_t>(ansi_colour(pc))};
    case ColourDepth::fixed: {
      static const std::array<std::uint32_t, 16> entries = [] {
        std::array<std::uint32_t, 16> e{};
        for (int c = 0; c < 16; ++c) e[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(nearest_fixed_entry(pc_rgb(c)));
        return e;
      }();
      return {Colour::Kind::index, entries[static_cast<std::size_t>(pc)]};
    }
    case ColourDepth::direct:
      return {Colour::Kind::rgb, pc_rgb(pc)};
  }
  return {};
}

}  // namespace

ColourDepth depth_for(int colours, bool direct, Palette palette) {
  if (colours < 8) return ColourDepth::none;
  // A direct-colour entry names only its first 8 colours by number; the rest are values.
  if (direct) return palette == Palette::pc ? ColourDepth::direct : ColourDepth::eight;
  if (colours >= 256 && palette == Palette::pc) return ColourDepth::fixed;
  return colours >= 16 ? ColourDepth::sixteen : ColourDepth::eight;
}

Palette default_palette(int colours, bool direct) {
  // The PC's colours wherever the terminal has a fixed table (or direct values) to hold them:
  // a theme recolours only the first 16. Below 256 the terminal's own 16 are all there is.
  return colours >= 256 || direct ? Palette::pc : Palette::terminal;
}

int ansi_colour(int pc) {
  // PC order has blue in bit 0 and red in bit 2; ANSI the other way round.
  return (pc & 0x0A) | (pc & 1) << 2 | (pc & 4) >> 2;
}

std::uint32_t pc_rgb(int pc) { return kPcRgb[pc & 15]; }

std::uint32_t fixed_entry_rgb(int index) {
  if (index >= 232) {
    auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  int i = index - 16;
  auto level = [](int n) { return static_cast<std::uint32_t>(kCubeLevels[n]); };
  return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

int nearest_fixed_entry(std::uint32_t rgb) {
  int best = 16;
  for (int i = 17; i < 256; ++i)
    if (distance(fixed_entry_rgb(i), rgb) < distance(fixed_entry_rgb(best), rgb)) best = i;
  return best;
}

Pen pen_for(console::Attr a, ColourDepth depth) {
  int fg = a & 0x0F;
  int bg = a >> 4 & 0x07;
  bool bright = fg >= 8;
  Pen pen;
  pen.blink = (a & 0x80) != 0;
  if (depth == ColourDepth::none) {
    pen.bold = bright;
    pen.reverse = bg != kPcBlack;
    // Many terminals draw no blink, and blink is all that tells the cell cursor (0x99)
    // from a found cell (0x4F) once the colours are gone.
    pen.underline = pen.blink;
    return pen;
  }
  if (depth == ColourDepth::eight) {
    pen.bold = bright;
    // A bright colour on its own dark one (0x99, light blue on blue) would be text in its
    // background's colour wherever bold does not brighten: it takes another base colour.
    if (bright && (fg & 7) == bg) fg = bg == kPcLightGrey ? kPcBlack : kPcLightGrey;
  }
  pen.fg = colour_of(fg, depth);
  pen.bg = colour_of(bg, depth);
  return pen;
}

}  // namespace terminal
