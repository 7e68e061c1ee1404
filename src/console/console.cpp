/*
 * Draws into the shared Screen as a PC teletype does: the writers store a cell at the cursor, then
 * advance() wraps at the right edge and line_feed() scrolls at the bottom. put_char acts on
 * control bytes, while write_attr_text and write_glyphs store them as glyphs. fill_cells and
 * clear_area change cells without moving the cursor.
 */
#include "console.h"

#include <algorithm>

namespace console {

namespace {
constexpr Byte kCarriageReturn = 0x0D;
constexpr Byte kLineFeed = 0x0A;
constexpr Byte kTab = 0x09;
constexpr Byte kBell = 0x07;
constexpr Byte kBackspace = 0x08;
constexpr char kTextEnd = '$';

// A text ends at its "$" or at the end of the view.
std::string_view until_end(std::string_view text) {
  auto end = text.find(kTextEnd);
  return end == std::string_view::npos ? text : text.substr(0, end);
}
}  // namespace

void Console::record_startup_facts() {
  // Saved before set_video_mode overwrites it. That call also blanks the screen, so the cell read
  // afterwards holds 07h, and 80h - 07h gives 79h, which bar() reduces to 70h.
  facts.saved_video_mode = get_video_mode().first;
  set_video_mode(kTextMode);
  facts.video_page = get_video_mode().second;
  facts.normal_attr = read_cell().attr;
  facts.menu_bar_attr = static_cast<Attr>(0x80 - facts.normal_attr);
}

void Console::set_video_mode(Byte mode) {
  screen.mode = mode;
  screen.blank(kPlainAttr);
  screen.row = 0;
  screen.col = 0;
}

Cell Console::read_cell() const {
  if (!Screen::inside(screen.row, screen.col)) return Cell{};
  return screen.at(screen.row, screen.col);
}

void Console::set_cursor(int row, int col) {
  screen.row = std::clamp(row, 0, kRows - 1);
  screen.col = std::clamp(col, 0, kCols - 1);
}

void Console::scroll_up() {
  // The line that comes in takes the attribute under the cursor, as the teletype scroll does.
  Attr attr = read_cell().attr;
  // Top to bottom, so that each row is copied up before it is overwritten.
  for (int r = 0; r + 1 < kRows; ++r) screen.cells[static_cast<std::size_t>(r)] = screen.cells[static_cast<std::size_t>(r + 1)];
  for (auto& cell : screen.cells[kRows - 1]) cell = Cell{' ', attr};
}

void Console::line_feed() {
  if (screen.row >= kRows - 1) {
    scroll_up();
    screen.row = kRows - 1;
  } else {
    ++screen.row;
  }
}

void Console::advance() {
  // Writing row 24, column 79 scrolls at once. The column is reset first, so the new line takes
  // its attribute from column 0.
  if (++screen.col >= kCols) {
    screen.col = 0;
    line_feed();
  }
}

void Console::write_attr_text(std::string_view text, Attr attr) {
  for (char c : until_end(text)) {
    screen.at(screen.row, screen.col) = Cell{static_cast<Byte>(c), attr};
    advance();
  }
}

void Console::write_glyphs(std::string_view bytes) {
  for (char c : bytes) {
    screen.at(screen.row, screen.col).ch = static_cast<Byte>(c);
    advance();
  }
}

void Console::put_char(Byte ch) {
  switch (ch) {
    case kCarriageReturn:
      screen.col = 0;
      break;
    case kLineFeed:
      line_feed();
      break;
    case kTab:
      // Writes at least one blank: a tab at column 8 runs to 16, and from 72 on the wrap to column
      // 0 ends it.
      do {
        screen.at(screen.row, screen.col).ch = ' ';
        advance();
      } while (screen.col % 8 != 0);
      break;
    case kBell:
      ++screen.bells;
      break;
    case kBackspace:
      if (screen.col > 0) --screen.col;
      break;
    default:
      screen.at(screen.row, screen.col).ch = ch;
      advance();
  }
}

void Console::write_text(std::string_view text) {
  for (char c : until_end(text)) put_char(static_cast<Byte>(c));
}

void Console::fill_cells(Byte ch, Attr attr, int count) {
  // The cells follow in reading order and stop at the end of the screen.
  int pos = screen.row * kCols + screen.col;
  // A negative count fills nothing; from row 24, column 70, a count of 20 stops at 2000, after 10
  // cells.
  int end = std::min(pos + std::max(count, 0), kRows * kCols);
  for (; pos < end; ++pos) screen.at(pos / kCols, pos % kCols) = Cell{ch, attr};
}

void Console::blank_at(int row, int col, int count) {
  set_cursor(row, col);
  fill_cells(' ', facts.normal_attr, count);
}

void Console::clear_area(int top, int left, int bottom, int right) {
  Attr attr = read_cell().attr;
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) screen.at(r, c) = Cell{' ', attr};
}

void Console::clear_screen() {
  set_cursor(0, 0);
  // clear_area cuts column 80 to 79 and, after the homing, spreads the top left cell's attribute.
  clear_area(0, 0, 24, 80);
}

}  // namespace console
