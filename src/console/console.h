#pragma once
// Screen and keyboard services: the operations every drawing part of the game goes through.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "clock.h"
#include "keys.h"
#include "screen.h"

namespace console {

inline constexpr Byte kTextMode = 2;  // 80 x 25 colour text

// Facts recorded once at start-up and kept for the whole run.
struct ScreenFacts {
  Byte saved_video_mode = 0;
  Byte video_page = 0;
  Attr normal_attr = kPlainAttr;
  Attr menu_bar_attr = 0x79;
  // The attribute the menu bar is drawn in: only the high nibble of menu_bar_attr counts.
  Attr bar() const { return static_cast<Attr>(menu_bar_attr & 0xF0); }
};

// Texts are byte strings; a "$" ends them (it is never printed).
class Console {
 public:
  Console(Screen& text_screen, KeySource& key_source, Clock& time_source)
      : screen(text_screen), keys(key_source), clock(time_source) {}

  Screen& screen;
  KeySource& keys;
  Clock& clock;
  ScreenFacts facts;

  void record_startup_facts();

  void set_video_mode(Byte mode);
  std::pair<Byte, Byte> get_video_mode() const { return {screen.mode, 0}; }  // mode, page
  Cell read_cell() const;
  void set_cursor(int row, int col);
  std::pair<int, int> get_cursor() const { return {screen.row, screen.col}; }
  void write_attr_text(std::string_view text, Attr attr);
  void write_text(std::string_view text);
  void put_char(Byte ch);
  // Every byte as a glyph (control bytes and "$" too), keeping the attributes on screen, the
  // cursor advancing as in write_attr_text. For bytes that come from files.
  void write_glyphs(std::string_view bytes);
  void fill_cells(Byte ch, Attr attr, int count);
  // Blanks `count` cells from (row, col) in normal_attr and leaves the cursor there.
  void blank_at(int row, int col, int count);
  void text_at(int row, int col, std::string_view text) {
    set_cursor(row, col);
    write_text(text);
  }
  void clear_area(int top, int left, int bottom, int right);
  void clear_screen();
  Byte read_key() { return keys.read(); }
  // Keys and mouse events, for the places that answer the mouse.
  std::optional<Input> poll_input(int wait_ms) { return keys.poll_input(wait_ms); }
  Input read_input() { return keys.read_input(); }
  TimeOfDay read_clock() { return clock.now(); }

  // Carriage return and line feed, as the callers print after a line.
  void new_line() { write_text("\r\n"); }

  // The name edit_field is typing into while it waits for a key, so that a game left there
  // keeps what was typed: the field, and where its terminator would go were it accepted now.
  struct Typing {
    Byte* field = nullptr;
    std::size_t size = 0;
    std::size_t end = 0;
    std::string_view terminator;
  };
  std::optional<Typing> typing;
  // A game that goes on from a name half typed: the next edit_field of a name begins with
  // what its field holds before its terminator.
  bool typed_before = false;

 private:
  void advance();   // one column on, wrapping at column 79 and scrolling past row 24
  void line_feed();
  void scroll_up();
};

}  // namespace console
