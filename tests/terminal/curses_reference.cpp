/*
 * Draws a screen through ncurses on a pseudo-terminal and returns the bytes that arrive at its
 * other end. The order matters: the window size is set before newterm, the output is collected
 * before endwin adds its own, and the previous terminal is put back at the end. Cell attributes
 * are turned from PC numbering into curses colours, pairs and attributes on the way.
 */
#include "curses_reference.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <term.h>  // last of the system headers: it defines macros with everyday names
#undef lines
#undef columns

#include "terminal/layout.h"
#include "terminal/locale_chars.h"

namespace reference {

namespace {

// The pairs of the colour pairs: light grey on black falls on pair 0.
int pair_number(int fg, int bg, int fg_count) { return bg * fg_count + (fg ^ 7); }
// Swaps bits 0 and 2, because the PC has blue in bit 0 and red in bit 2 and curses has them the
// other way round. Yellow, 14, becomes 11; green and the bright bit stay.
int curses_colour(int pc) { return (pc & 0x0A) | (pc & 1) << 2 | (pc & 4) >> 2; }

// There is no end mark to read up to, so 50 ms of silence counts as the end of the output.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::string curses_bytes(const console::Screen& screen, const char* term, bool colour) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
  winsize ws{};
  ws.ws_row = console::kRows;
  ws.ws_col = console::kCols;
  ioctl(master, TIOCSWINSZ, &ws);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  std::FILE* in = fdopen(slave, "r");
  std::FILE* out = fdopen(dup(slave), "w");

  TERMINAL* before = cur_term;
  use_tioctl(TRUE);
  SCREEN* sp = newterm(term, out, in);
  if (!sp) throw std::runtime_error(std::string("curses cannot start on ") + term);
  set_term(sp);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(1);

  int fg_count = 0;
  if (colour && has_colors()) {
    start_color();
    // init_pair cannot set pair 0, so light grey on black is made the default colours instead.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    // Eight backgrounds times 16 or 8 foregrounds need pairs up to 127 or 63.
    if (COLORS >= 16 && COLOR_PAIRS >= 128) fg_count = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) fg_count = 8;
    for (int bg = 0; bg < 8 && fg_count; ++bg)
      for (int fg = 0; fg < fg_count; ++fg)
        if (int pair = pair_number(fg, bg, fg_count))
          init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
  }
  terminal::GlyphTable glyphs = terminal::glyph_table(terminal::locale_shows);
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kCols; ++c) {
      const console::Cell& cell = screen.at(r, c);
      int fg = curses_colour(cell.attr & 0x0F), bg = curses_colour(cell.attr >> 4 & 7);
      attr_t a = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
      int pair = 0;
      if (fg_count == 16) {
        pair = pair_number(fg, bg, 16);
      } else if (fg_count == 8) {
        // With 8 colours brightness becomes bold: attribute 1Eh has fg 11 and bg 4, giving pair 4
        // * 8 + (3 ^ 7) = 36.
        pair = pair_number(fg & 7, bg, 8);
        if (fg >= 8) a |= A_BOLD;
      } else {
        if (fg >= 8) a |= A_BOLD;
        if (bg != 0) a |= A_REVERSE;
        if (cell.attr & 0x80) a |= A_UNDERLINE;
      }
      wchar_t wc[2] = {static_cast<wchar_t>(glyphs[cell.ch]), L'\0'};
      cchar_t cc;
      setcchar(&cc, wc, a, static_cast<short>(pair), nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
    }
  wmove(stdscr, screen.row, screen.col);
  wnoutrefresh(stdscr);
  doupdate();
  // Taken before endwin, whose closing sequences are no part of the picture.
  std::string bytes = drain(master);

  endwin();
  delscreen(sp);
  set_curterm(before);
  drain(master);
  std::fclose(in);
  std::fclose(out);
  close(master);
  return bytes;
}

}  // namespace reference
