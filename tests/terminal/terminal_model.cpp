/*
 * Replays a program's output byte by byte onto a grid of cells. feed() is a state machine whose
 * state outlives the call, so a sequence or a UTF-8 character may be split over two feeds.
 * Characters go to print(); finished CSI sequences go to csi(), which moves the cursor, erases, or
 * passes on to sgr() and set_mode(). They share the cursor, the pen and the pending wrap, and
 * write to whichever buffer, main or alternate, is active. What is not recognised is added to
 * unknown_ and parsing goes on.
 */
#include "terminal_model.h"

#include <algorithm>
#include <cstdlib>

namespace model {

namespace {

// Parameters split at ";", each split again at ":" (sub-parameters); empty ones are -1.
std::vector<std::vector<int>> split_params(const std::string& params) {
  // Starts with one group, and flush() runs once more at the end, so no group is ever empty: ""
  // gives {{-1}}, "1;31" gives {{1},{31}}, "38:2::1:2:3" gives {{38,2,-1,1,2,3}}. sgr() relies on
  // this when it reads p[i][0] unchecked.
  std::vector<std::vector<int>> out(1);
  std::string number;
  auto flush = [&] {
    out.back().push_back(number.empty() ? -1 : std::atoi(number.c_str()));
    number.clear();
  };
  for (char c : params) {
    if (c == ';') {
      flush();
      out.emplace_back();
    } else if (c == ':') {
      flush();
    } else {
      number.push_back(c);
    }
  }
  flush();
  return out;
}

// Zero counts as left out, like -1: "CSI 0 A" moves up one row, as "CSI A" does.
int arg(const std::vector<std::vector<int>>& p, std::size_t i, int fallback) {
  if (i >= p.size() || p[i].empty() || p[i][0] <= 0) return fallback;
  return p[i][0];
}

}  // namespace

Terminal::Terminal(int lines, int cols, bool bce)
    : lines_(lines), cols_(cols), bce_(bce),
      main_(static_cast<std::size_t>(lines * cols)), alt_(static_cast<std::size_t>(lines * cols)) {}

std::string Terminal::text(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) {
    // One char per cell keeps string positions equal to columns, so anything beyond ASCII becomes
    // a single '#'.
    char32_t ch = at(row, c).ch;
    s.push_back(ch < 0x80 ? static_cast<char>(ch) : '#');
  }
  return s;
}

Cell Terminal::blank() const {
  Cell b;
  // Only the background carries over; an erased cell never takes the pen's bold, reverse or
  // foreground.
  if (bce_) b.bg = pen_.bg;
  return b;
}

// Clears columns from `from` up to but not including `to`. Columns are cut to the row, so a count
// past its end is harmless; `row` must already be valid.
void Terminal::erase(int row, int from, int to) {
  for (int c = std::max(from, 0); c < std::min(to, cols_); ++c) cell(row, c) = blank();
}

void Terminal::line_feed() {
  wrap_pending_ = false;
  if (row_ + 1 < lines_) {
    ++row_;
    return;
  }
  auto& s = screen();
  // At the bottom the rotation brings the old top row round to the last line; without the erase
  // after it, that text would show there again. The column stays as it is.
  std::rotate(s.begin(), s.begin() + cols_, s.end());
  erase(lines_ - 1, 0, cols_);
}

// The wrap is put off: on 80 columns the 80th character leaves the cursor in column 79, and only
// the next one moves to column 0 of the following row. With autowrap off, further characters
// overwrite the last column.
void Terminal::print(char32_t c) {
  if (wrap_pending_) {
    col_ = 0;
    line_feed();
  }
  if (insert_) unknown_.push_back("a character written in insert mode");
  Cell& at_cursor = cell(row_, col_);
  // The pen is copied first, because it brings its own `ch` along, which the next line replaces.
  at_cursor = pen_;
  at_cursor.ch = c;
  last_ = c;
  if (col_ + 1 < cols_) {
    ++col_;
  } else if (autowrap_) {
    wrap_pending_ = true;
  }
}

void Terminal::feed(std::string_view bytes) {
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::ground:
        if (utf8_left_ > 0) {
          if ((b & 0xC0) != 0x80) {
            unknown_.push_back("a broken UTF-8 sequence");
            // No `continue` here: the byte that broke the sequence is then handled below as the
            // start of something new.
            utf8_left_ = 0;
          } else {
            // Each continuation byte adds six bits: D1 87 starts as 0x11 and becomes 0x11 << 6 |
            // 0x07 = 0x447.
            utf8_ = utf8_ << 6 | (b & 0x3F);
            if (--utf8_left_ == 0) print(static_cast<char32_t>(utf8_));
            continue;
          }
        }
        if (b >= 0xF0) {
          utf8_ = b & 0x07, utf8_left_ = 3;
        } else if (b >= 0xE0) {
          utf8_ = b & 0x0F, utf8_left_ = 2;
        } else if (b >= 0xC0) {
          utf8_ = b & 0x1F, utf8_left_ = 1;
        } else if (b >= 0x80) {
          unknown_.push_back("a stray byte above 0x7F");
        } else if (b == 0x1B) {
          state_ = State::escape;
          seq_.clear();
        } else if (b == '\r') {
          col_ = 0;
          wrap_pending_ = false;
        } else if (b == '\n') {
          line_feed();
        } else if (b == '\b') {
          if (col_ > 0) --col_;
          wrap_pending_ = false;
        } else if (b == '\a') {
          ++bells_;
        } else if (b == '\t') {
          // Stops are every eight columns: 5 goes to 8, 8 to 16, and 79 stays at 79 on an
          // 80-column screen.
          col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
        } else if (b == 0x0E || b == 0x0F) {
          // the G1 / G0 character set: text here is always in G0
          if (b == 0x0E) unknown_.push_back("shift out to G1");
        } else if (b < 0x20 || b == 0x7F) {
          unknown_.push_back("control byte " + std::to_string(b));
        } else {
          print(b);
        }
        break;
      case State::escape:
        // Kept so that the charset state still knows whether "(" or ")" came first; a CSI starts
        // again with an empty seq_.
        seq_.push_back(static_cast<char>(b));
        if (b == '[') {
          state_ = State::csi;
          seq_.clear();
        } else if (b == '(' || b == ')') {
          state_ = State::charset;
        } else {
          state_ = State::ground;
          if (b == '7') {
            saved_row_ = row_, saved_col_ = col_;
          } else if (b == '8') {
            row_ = saved_row_, col_ = saved_col_, wrap_pending_ = false;
          } else if (b == 'M') {
            if (row_ > 0) --row_;
            else unknown_.push_back("reverse index at the top");
          } else if (b != '=' && b != '>') {
            unknown_.push_back(std::string("ESC ") + static_cast<char>(b));
          }
        }
        break;
      case State::charset:
        // Only G0 as ASCII ("ESC ( B") and G1 as line drawing ("ESC ) 0") are expected.
        if (!((seq_ == "(" && b == 'B') || (seq_ == ")" && b == '0')))
          unknown_.push_back("ESC " + seq_ + static_cast<char>(b));
        state_ = State::ground;
        break;
      case State::csi:
        // A byte from 0x40 to 0x7E ends the sequence; any other is collected as a parameter or
        // prefix.
        if (b >= 0x40 && b <= 0x7E) {
          state_ = State::ground;
          bool private_mode = !seq_.empty() && (seq_[0] == '?' || seq_[0] == '>');
          std::string params = private_mode ? seq_.substr(1) : seq_;
          csi(static_cast<char>(b), params, private_mode, "CSI " + seq_ + static_cast<char>(b));
        } else {
          seq_.push_back(static_cast<char>(b));
        }
        break;
    }
  }
}

void Terminal::csi(char final, const std::string& params, bool private_mode, const std::string& raw) {
  auto p = split_params(params);
  // Moves stop at the edges instead of wrapping, so "CSI 999 C" ends in the last column. Any such
  // move also cancels a pending wrap.
  auto clamp_cursor = [&] {
    row_ = std::clamp(row_, 0, lines_ - 1);
    col_ = std::clamp(col_, 0, cols_ - 1);
    wrap_pending_ = false;
  };
  if (private_mode && final != 'h' && final != 'l' && final != 'c') {
    unknown_.push_back(raw);
    return;
  }
  switch (final) {
    case 'H':
    case 'f':
      row_ = arg(p, 0, 1) - 1, col_ = arg(p, 1, 1) - 1;
      clamp_cursor();
      break;
    case 'G':
      col_ = arg(p, 0, 1) - 1;
      clamp_cursor();
      break;
    case 'd':
      row_ = arg(p, 0, 1) - 1;
      clamp_cursor();
      break;
    case 'A':
      row_ -= arg(p, 0, 1);
      clamp_cursor();
      break;
    case 'B':
      row_ += arg(p, 0, 1);
      clamp_cursor();
      break;
    case 'C':
      col_ += arg(p, 0, 1);
      clamp_cursor();
      break;
    case 'D':
      col_ -= arg(p, 0, 1);
      clamp_cursor();
      break;
    case 'J': {
      int how = p[0].empty() || p[0][0] < 0 ? 0 : p[0][0];
      if (how == 0) {
        erase(row_, col_, cols_);
        for (int r = row_ + 1; r < lines_; ++r) erase(r, 0, cols_);
      } else if (how == 2) {
        for (int r = 0; r < lines_; ++r) erase(r, 0, cols_);
      } else {
        unknown_.push_back(raw);
      }
      break;
    }
    case 'K': {
      int how = p[0].empty() || p[0][0] < 0 ? 0 : p[0][0];
      if (how == 0) erase(row_, col_, cols_);
      else if (how == 2) erase(row_, 0, cols_);
      else unknown_.push_back(raw);
      break;
    }
    case 'X':
      erase(row_, col_, col_ + arg(p, 0, 1));
      break;
    case '@': {  // blanks put in at the cursor, the rest of the row moved right
      int n = std::min(arg(p, 0, 1), cols_ - col_);
      // Runs from the right so that each cell is read before it is overwritten. With 80 columns,
      // the cursor at 10 and n = 3, column 79 takes 76, down to 13 taking 10; then 10 to 12 are
      // blanked.
      for (int c = cols_ - 1; c >= col_ + n; --c) cell(row_, c) = cell(row_, c - n);
      erase(row_, col_, col_ + n);
      break;
    }
    case 'b':
      // Goes through print(), so repeats wrap at the edge and take the current pen, not the one
      // the character was first written with.
      for (int i = arg(p, 0, 1); i > 0; --i) print(last_);
      break;
    case 'm':
      sgr(params, raw);
      break;
    case 'h':
    case 'l':
      // One sequence may carry several modes, as in "CSI ? 1000 ; 1006 h".
      for (const auto& one : p)
        if (!one.empty()) set_mode(one[0], private_mode, final == 'h', raw);
      break;
    case 'r':
      // Only the whole screen as the scrolling region, as curses sets it.
      if (!(arg(p, 0, 1) == 1 && arg(p, 1, lines_) == lines_)) unknown_.push_back(raw);
      break;
    case 't':  // window title stack: nothing on the screen
    case 'c':  // the Linux console's cursor shape
      break;
    default:
      unknown_.push_back(raw);
  }
}

void Terminal::set_mode(int mode, bool private_mode, bool on, const std::string& raw) {
  if (!private_mode) {
    if (mode == 4) insert_ = on;
    else if (mode != 34) unknown_.push_back(raw);  // 34: screen's cursor visibility
    return;
  }
  switch (mode) {
    case 1049:
      // Acting only on a real change keeps a repeated "on" from overwriting the saved cursor or
      // clearing the screen again. The saved position is the same one that ESC 7 and ESC 8 use.
      if (on && !alternate_) {
        saved_row_ = row_, saved_col_ = col_;
        // Must come before the erasing, which works on the active buffer and would otherwise wipe
        // the main screen.
        alternate_ = true;
        for (int r = 0; r < lines_; ++r) erase(r, 0, cols_);
      } else if (!on && alternate_) {
        alternate_ = false;
        row_ = saved_row_, col_ = saved_col_;
      }
      break;
    case 47:
      // Unlike 1049, this neither saves the cursor nor clears anything.
      alternate_ = on;
      break;
    case 25:
      cursor_visible_ = on;
      break;
    case 7:
      autowrap_ = on;
      break;
    case 1000:
      mouse_1000_ = on;
      break;
    case 1006:
      mouse_1006_ = on;
      break;
    case 1:   // cursor keys mode
    case 12:  // cursor blinking
      break;
    default:
      unknown_.push_back(raw);
  }
}

void Terminal::sgr(const std::string& params, const std::string& raw) {
  auto p = split_params(params);
  // Moves `i` past the parameters it takes, so the main loop doesn't read them as attributes. In
  // "38;5;231;48;5;124" it takes 5 and 231, and the loop goes on at 48.
  auto colour_from = [&](std::size_t& i, Colour& c) {
    // 38;5;N and 38;2;R;G;B, or with sub-parameters 38:5:N, 38:2::R:G:B and 38:2:R:G:B.
    std::vector<int> v = p[i];
    if (v.size() == 1) {  // the rest come as parameters of their own
      if (i + 1 < p.size()) v.push_back(p[++i][0]);
      int more = v.size() < 2 ? 0 : v[1] == 5 ? 1 : v[1] == 2 ? 3 : 0;
      while (more-- > 0 && i + 1 < p.size()) v.push_back(p[++i][0]);
    }
    if (v.size() == 3 && v[1] == 5) {
      c = {Colour::Kind::index, static_cast<std::uint32_t>(v[2])};
    } else if ((v.size() == 5 || v.size() == 6) && v[1] == 2) {
      // The last three values are the colour in both forms: six values include the empty
      // colour-space field, five do not.
      std::size_t at = v.size() - 3;
      c = {Colour::Kind::rgb, static_cast<std::uint32_t>(v[at] << 16 | v[at + 1] << 8 | v[at + 2])};
    } else {
      unknown_.push_back(raw);
    }
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    // An empty parameter means 0, so a bare "CSI m" resets the pen, colours included.
    int n = p[i][0] < 0 ? 0 : p[i][0];
    if (n == 0) {
      pen_ = Cell{};
    } else if (n == 1) {
      pen_.bold = true;
    } else if (n == 4) {
      pen_.underline = true;
    } else if (n == 5) {
      pen_.blink = true;
    } else if (n == 7) {
      pen_.reverse = true;
    } else if (n == 10) {
      // the Linux console's primary font
    } else if (n == 22) {
      pen_.bold = false;
    } else if (n == 24) {
      pen_.underline = false;
    } else if (n == 25) {
      pen_.blink = false;
    } else if (n == 27) {
      pen_.reverse = false;
    } else if (n >= 30 && n <= 37) {
      pen_.fg = {Colour::Kind::index, static_cast<std::uint32_t>(n - 30)};
    } else if (n >= 90 && n <= 97) {
      // Bright colours follow the first eight: 97 gives index 15. Bold with 37 stays index 7 plus
      // the bold flag, so the two compare as different cells.
      pen_.fg = {Colour::Kind::index, static_cast<std::uint32_t>(n - 90 + 8)};
    } else if (n >= 40 && n <= 47) {
      pen_.bg = {Colour::Kind::index, static_cast<std::uint32_t>(n - 40)};
    } else if (n >= 100 && n <= 107) {
      pen_.bg = {Colour::Kind::index, static_cast<std::uint32_t>(n - 100 + 8)};
    } else if (n == 38) {
      colour_from(i, pen_.fg);
    } else if (n == 48) {
      colour_from(i, pen_.bg);
    } else if (n == 39) {
      pen_.fg = {};
    } else if (n == 49) {
      pen_.bg = {};
    } else {
      unknown_.push_back(raw);
    }
  }
}

}  // namespace model
