#include "presenter.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "locale_chars.h"
#include "palette.h"
#include "terminfo.h"
#include "wrap.h"

namespace terminal {

namespace {

// Clicks and the wheel reported as SGR sequences (modes 1000 and 1006), and back off.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that is gone needs nothing more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

struct Presenter::State {
  console::Screen& screen;
  Options options;
  SCREEN* sp = nullptr;
  int out_fd = -1;

  ColourDepth depth = ColourDepth::none;
  GlyphTable glyphs{};

  int term_lines = 0;
  int term_cols = 0;
  Layout layout;
  console::Screen shown;      // what the terminal shows, as far as we drew it
  bool shown_valid = false;   // false: redraw every cell
  bool notice_shown = false;  // the too-small notice is up
  int cursor_y = -1;          // where the terminal's cursor was left
  int cursor_x = -1;
  unsigned bells_rung = 0;
  bool mouse_on = false;

  State(console::Screen& s, Options o) : screen(s), options(o) {}

  void set_mouse(bool on);
  void forget_shown();
  void draw_cell(int row, int col, const console::Cell& cell);
  void draw_notice();
};

Presenter::Presenter(console::Screen& screen, Options options)
    : s_(std::make_unique<State>(screen, options)) {}

Presenter::~Presenter() = default;

const Layout& Presenter::layout() const { return s_->layout; }

void Presenter::start(std::FILE* in, std::FILE* out, const char* term) {
  int in_fd = fileno(in);
  s_->out_fd = fileno(out);
  use_tioctl(TRUE);  // the window size comes from the terminal, also after a resize
  s_->sp = newterm(term, out, in);
  if (!s_->sp) throw StartError(std::string("cannot start on terminal type '") + term + "'");
  set_term(s_->sp);

  cbreak();  // Ctrl-C and Ctrl-Z still raise their signals
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // No flow control: after a Ctrl-S the next write would block, and the game could not even
  // end on a signal until Ctrl-Q. Curses keeps this as the program's mode, also after Ctrl-Z.
  if (termios modes{}; tcgetattr(in_fd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(in_fd, TCSANOW, &modes);
    def_prog_mode();
  }
  // Curses never reads the input (the front end does), so it must not put off drawing when it
  // sees some waiting there either.
  typeahead(-1);
  // Leaving the keypad in numeric mode makes its "+", "-", digits and Enter arrive as the
  // plain characters.
  keypad(stdscr, FALSE);
  // No meta(): it would switch xterm's Alt to setting the eighth bit, and Alt-1..Alt-4 must
  // arrive as Esc and the digit.
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  curs_set(1);

  if (s_->options.colour && has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0: light grey on black, never the theme's
    s_->depth = depth_for(true, COLORS, COLOR_PAIRS);
    for (const PairColours& p : pairs_for(s_->depth))
      init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg), static_cast<short>(p.bg));
  }
  s_->glyphs = glyph_table(locale_shows);
}

std::string Presenter::reset_bytes() const {
  std::string reset = capability("sgr0") + capability("cnorm") + capability("rmcup");
  if (s_->options.mouse) reset.insert(0, kMouseOff);
  return reset;
}

void Presenter::restore() {
  if (!s_->sp) return;
  set_term(s_->sp);
  if (s_->mouse_on) s_->set_mouse(false);
  endwin();
  delscreen(s_->sp);
  s_->sp = nullptr;
}

void Presenter::State::set_mouse(bool on) {
  write_all(out_fd, on ? kMouseOn : kMouseOff);
  mouse_on = on;
}

void Presenter::State::forget_shown() {
  shown_valid = false;
  notice_shown = false;
  cursor_y = cursor_x = -1;
  clearok(curscr, TRUE);  // the emulator may have moved or kept old text: paint it all
}

void Presenter::State::draw_cell(int row, int col, const console::Cell& cell) {
  Look look = look_for(cell.attr, depth);
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.blink) a |= A_BLINK;
  if (look.reverse) a |= A_REVERSE;
  if (look.underline) a |= A_UNDERLINE;
  wchar_t wc[2] = {static_cast<wchar_t>(glyphs[cell.ch]), L'\0'};
  cchar_t cc;
  setcchar(&cc, wc, a, static_cast<short>(look.pair), nullptr);
  // The bottom-right cell reports ERR because the cursor cannot move past it; it is drawn.
  mvwadd_wch(stdscr, layout.top + row, layout.left + col, &cc);
}

void Presenter::State::draw_notice() {
  werase(stdscr);
  int row = 0;
  for (const std::string& line : wrap(size_notice(term_lines, term_cols), term_cols)) {
    if (row >= term_lines) break;
    mvwaddnstr(stdscr, row++, 0, line.c_str(), term_cols);
  }
  notice_shown = true;
}

void Presenter::present() {
  State& s = *s_;
  set_term(s.sp);
  if (LINES != s.term_lines || COLS != s.term_cols) {
    s.term_lines = LINES;
    s.term_cols = COLS;
    s.layout = layout_for(s.term_lines, s.term_cols);
    s.forget_shown();
  }

  bool changed = false;
  if (!s.layout.fits) {
    if (!s.notice_shown) {
      s.draw_notice();
      changed = true;
    }
  } else {
    bool all = !s.shown_valid;
    if (all) {
      werase(stdscr);
      changed = true;
    }
    for (int r = 0; r < s.layout.rows; ++r)
      for (int c = 0; c < console::kCols; ++c)
        if (all || s.screen.at(r, c) != s.shown.at(r, c)) {
          s.draw_cell(r, c, s.screen.at(r, c));
          s.shown.at(r, c) = s.screen.at(r, c);
          changed = true;
        }
    s.shown_valid = true;
    auto [y, x] = s.layout.cursor(s.screen.row, s.screen.col);
    if (changed || y != s.cursor_y || x != s.cursor_x) {  // drawing moved curses' cursor too
      wmove(stdscr, y, x);
      s.cursor_y = y;
      s.cursor_x = x;
      changed = true;
    }
  }
  if (changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  for (; s.bells_rung != s.screen.bells; ++s.bells_rung) beep();
  if (s.options.mouse && !s.mouse_on) s.set_mouse(true);
}

void Presenter::redraw() {
  winsize ws{};
  if (ioctl(s_->out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  s_->forget_shown();  // also when the size came back the same: the emulator may have lost text
  present();
}

void Presenter::leave() {
  if (s_->mouse_on) s_->set_mouse(false);
  endwin();  // curses takes the terminal over again at the next update
}

}  // namespace terminal
