#pragma once
// The screen as bytes for one terminal: what it shows against what the game wants, in the
// sequences of its terminfo entry. A pure function of (shown, wanted, capabilities): no I/O.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "caps.h"
#include "console/screen.h"
#include "layout.h"
#include "palette.h"

namespace terminal {

// The bytes that put each screen byte's glyph on the terminal, in the locale's encoding.
using GlyphBytes = std::array<std::string, 256>;

// What the terminal shows, as far as the bytes sent so far tell.
struct Shown {
  int lines = 0;  // the size it was drawn for
  int cols = 0;
  bool valid = false;   // false: nothing on it is known, so it is painted afresh
  bool notice = false;  // the too-small notice is up
  // The game's screen as it shows; the rest of the terminal is blank in the plain attribute.
  std::array<std::array<console::Cell, console::kCols>, console::kRows> cells{};
  int row = -1;  // where its cursor is; -1: not known
  int col = -1;
  int pen = -1;  // the attribute whose pen it holds; -1: not known (the first pen says all)
};

// Short byte strings by a small index, all in one buffer: most are a few bytes, and a table of
// std::string would take 32 bytes for each, in every game.
class PackedStrings {
 public:
  explicit PackedStrings(std::size_t count = 0) : at_(count, 0) {}
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_).substr(at_[i] >> 8, at_[i] & 0xFF);
  }
  // False (and nothing kept) for a string of 256 bytes or more.
  bool set(std::size_t i, std::string_view s);
  bool known(std::size_t i) const { return i < at_.size() && at_[i] != 0; }
  void grow_to(std::size_t count) {
    if (count > at_.size()) at_.resize(count, 0);
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> at_;  // offset << 8 | length; 0: none (or empty)
};

class Painter {
 public:
  Painter(const Caps& caps, ColourDepth depth, const GlyphBytes& glyphs);

  // The bytes that take a terminal of `lines` x `cols` from `shown` to `wanted`, cursor
  // included; `shown` then tells what it shows. Empty when nothing changed.
  std::string paint(Shown& shown, const console::Screen& wanted, int lines, int cols) const;

  // The one sequence that changes the terminal's pen from that of attribute `from` (-1: not
  // known) to that of `to`; empty when both look the same.
  std::string pen_change(int from, int to) const;

  // The pen attribute `a` is drawn with, as far as the terminal can show it.
  const Pen& pen(console::Attr a) const { return pens_[a]; }

  // A parameterised move: to (a, b) for cup, to a or by a for the others; empty when the
  // terminal has no such capability.
  enum class Move { cup, hpa, vpa, cuf, cub, cuu, cud };
  std::string move_seq(Move m, int a, int b = 0) const;

 private:
  struct Pass;
  friend struct Pass;

  // The constructor's tables, in this order: each uses those before it.
  void make_pens();
  void make_ids();
  void make_attribute_seqs();
  void make_addable();
  void make_colour_seqs();
  std::string colour_seq(const Colour& c, bool foreground) const;

  Caps caps_;
  ColourDepth depth_;
  PackedStrings glyphs_{256};
  std::array<Pen, 256> pens_{};
  // The smallest attribute of the same pen, and the smallest byte of the same glyph: two cells
  // look the same when both agree.
  std::array<console::Attr, 256> pen_id_{};
  std::array<console::Byte, 256> glyph_id_{};

  // With SGR parameters taken together, each pen is one "ESC [ ... m"; the sgr capability's
  // bytes around its own sequence (a character set choice) go out with the first pen only.
  bool combined_ = false;
  std::string sgr_before_, sgr_after_;
  std::array<std::string, 16> attr_params_{};  // by bold | blink << 1 | reverse << 2 | underline << 3
  std::array<std::string, 16> attr_seq_{};     // the same as whole sequences, when not combined
  PackedStrings fg_{256}, bg_{256};  // by attribute: parameters, or whole sequences
  // The attributes the terminal turns on alone (bold, blink, reverse, underline bits), each as
  // parameters and as its own sequence, by bit.
  int addable_ = 0;
  std::array<std::string, 16> on_params_{}, on_seq_{};
  bool erase_plain_ = false;  // an erase leaves blanks of the plain attribute's look
  // move_seq's results by a (cup: by a, then b); a painter paints for one terminal at a time.
  mutable std::array<PackedStrings, 7> move_cache_;
  mutable std::vector<PackedStrings> cup_cache_;
};

}  // namespace terminal
