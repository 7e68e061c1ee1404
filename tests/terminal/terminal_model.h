#pragma once
// A small model of a terminal of the ECMA-48 family (xterm, the Linux console, screen, tmux,
// vt100): what a stream of bytes leaves on its screen. It knows the sequences those terminals
// and curses use for text; anything else is noted as unknown, so that a test sees it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct Colour {
  enum class Kind : std::uint8_t { standard, index, rgb };  // standard: the terminal's default
  Kind kind = Kind::standard;
  std::uint32_t value = 0;
  bool operator==(const Colour&) const = default;
};

struct Cell {
  char32_t ch = U' ';
  Colour fg, bg;
  bool bold = false, blink = false, reverse = false, underline = false;
  bool operator==(const Cell&) const = default;
};

class Terminal {
 public:
  // `bce`: an erase fills with the current background, not the default one.
  Terminal(int lines, int cols, bool bce);

  void feed(std::string_view bytes);

  const Cell& at(int row, int col) const { return screen()[static_cast<std::size_t>(row * cols_ + col)]; }
  int lines() const { return lines_; }
  int cols() const { return cols_; }
  int row() const { return row_; }
  int col() const { return col_; }
  // The attributes the next character gets (its character unused).
  const Cell& pen() const { return pen_; }
  bool alternate() const { return alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool insert_mode() const { return insert_; }
  bool mouse() const { return mouse_1000_ && mouse_1006_; }
  int bells() const { return bells_; }
  // Sequences it did not know, each as it came.
  const std::vector<std::string>& unknown() const { return unknown_; }
  // The row's characters, for failure messages.
  std::string text(int row) const;

 private:
  std::vector<Cell>& screen() { return alternate_ ? alt_ : main_; }
  const std::vector<Cell>& screen() const { return alternate_ ? alt_ : main_; }
  Cell& cell(int row, int col) { return screen()[static_cast<std::size_t>(row * cols_ + col)]; }
  Cell blank() const;
  void print(char32_t c);
  void line_feed();
  void erase(int row, int from, int to);
  void csi(char final, const std::string& params, bool private_mode, const std::string& raw);
  void sgr(const std::string& params, const std::string& raw);
  void set_mode(int mode, bool private_mode, bool on, const std::string& raw);

  int lines_, cols_;
  bool bce_;
  std::vector<Cell> main_, alt_;
  bool alternate_ = false;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  int saved_row_ = 0, saved_col_ = 0;
  Cell pen_;  // the attributes the next character gets
  char32_t last_ = U' ';
  bool cursor_visible_ = true;
  bool insert_ = false;
  bool autowrap_ = true;
  bool mouse_1000_ = false, mouse_1006_ = false;
  int bells_ = 0;
  std::vector<std::string> unknown_;

  // The byte parser's state between feeds.
  enum class State { ground, escape, charset, csi } state_ = State::ground;
  std::string seq_;
  std::uint32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace model
