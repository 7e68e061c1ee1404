#include "terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "input.h"
#include "layout.h"
#include "palette.h"
#include "signals.h"
#include "terminfo.h"

namespace terminal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscDelayMs = 25;
// Clicks and the wheel reported as SGR sequences (modes 1000 and 1006), and back off.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

int esc_delay_ms() {
  // The user's ESCDELAY wins, as it does for every curses program.
  if (const char* s = std::getenv("ESCDELAY"); s && *s) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (*end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
  }
  return kDefaultEscDelayMs;
}

// Whether the locale can put `c` on the terminal as one narrow cell.
bool locale_shows(char32_t c) {
  auto wc = static_cast<wchar_t>(c);
  if (wcwidth(wc) != 1) return false;
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  return std::wcrtomb(buf, wc, &st) != static_cast<std::size_t>(-1);
}

// Whether typed characters arrive in a single-byte character set of the locale's. A UTF-8
// locale, and the C locale (which says nothing about the terminal), read UTF-8.
bool single_byte_locale() {
  if (MB_CUR_MAX > 1) return false;
  const char* set = nl_langinfo(CODESET);
  return set && std::strcmp(set, "ANSI_X3.4-1968") != 0 && std::strcmp(set, "ASCII") != 0;
}

std::array<char32_t, 128> locale_upper_half() {
  std::array<char32_t, 128> t{};
  for (int b = 0x80; b < 0x100; ++b) {
    wint_t w = btowc(b);
    if (w != WEOF) t[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(w);
  }
  return t;
}

// Milliseconds from now until `t`, rounded up so that a wait that ends has reached it.
int ms_until(Clock::time_point t) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that is gone needs nothing more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Word-wrapped lines of `text` no wider than `width`.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> out;
  std::string line;
  std::size_t pos = 0;
  auto w = static_cast<std::size_t>(width < 1 ? 1 : width);
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    while (word.size() > w) {  // a word longer than the terminal is cut
      if (!line.empty()) out.push_back(std::move(line)), line.clear();
      out.push_back(word.substr(0, w));
      word.erase(0, w);
    }
    if (!line.empty() && line.size() + 1 + word.size() > w) out.push_back(std::move(line)), line.clear();
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

struct Terminal::Impl {
  console::Screen& screen;
  SCREEN* sp = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool ended = false;
  Options options;

  ColourDepth depth = ColourDepth::none;
  GlyphTable glyphs{};
  int esc_delay = kDefaultEscDelayMs;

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

  InputDecoder decoder;
  Clock::time_point esc_deadline;   // when a partial sequence counts as cut short
  std::deque<console::Input> inputs;  // decoded, not yet taken by the game

  explicit Impl(console::Screen& s) : screen(s) {}

  void start(std::FILE* in, std::FILE* out, const char* term);
  void stop();
  void present();
  void wait(std::optional<Clock::time_point> deadline);
  void handle_signals();
  void read_bytes();
  void settle();
  bool input_waiting() const;
  void take(const Events& events);
  void suspend();
  void resize();
  void set_mouse(bool on);
  void draw_cell(int row, int col, const console::Cell& cell);
  void draw_notice();
  void after_resize();
  void add_terminfo_keys();
};

void Terminal::Impl::start(std::FILE* in, std::FILE* out, const char* term) {
  in_fd = fileno(in);
  out_fd = fileno(out);
  if (!isatty(in_fd) || !isatty(out_fd))
    throw StartError("standard input and output must be a terminal");
  if (!term) term = std::getenv("TERM");
  if (auto problem = terminal_problem(term, out_fd)) throw StartError(*problem);

  termios found{};
  tcgetattr(in_fd, &found);

  // Ours before curses starts, so that it installs none for Ctrl-Z and resizing: its own
  // suspend would leave the mouse reporting on at the shell.
  install_screen_handlers();
  use_tioctl(TRUE);  // the window size comes from the terminal, also after a resize
  sp = newterm(term, out, in);
  if (!sp) throw StartError(std::string("cannot start on terminal type '") + term + "'");
  set_term(sp);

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
  // Curses never reads the input (we do), so it must not put off drawing when it sees some
  // waiting there either.
  typeahead(-1);
  // Leaving the keypad in numeric mode makes its "+", "-", digits and Enter arrive as the
  // plain characters.
  keypad(stdscr, FALSE);
  // No meta(): it would switch xterm's Alt to setting the eighth bit, and Alt-1..Alt-4 must
  // arrive as Esc and the digit.
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  curs_set(1);

  if (options.colour && has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0: light grey on black, never the theme's
    depth = depth_for(true, COLORS, COLOR_PAIRS);
    for (const PairColours& p : pairs_for(depth))
      init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg), static_cast<short>(p.bg));
  }
  glyphs = glyph_table(locale_shows);
  esc_delay = esc_delay_ms();
  if (single_byte_locale()) decoder.set_single_byte_charset(locale_upper_half());
  add_terminfo_keys();

  std::string reset = capability("sgr0") + capability("cnorm") + capability("rmcup");
  if (options.mouse) reset.insert(0, kMouseOff);
  arm_crash_restore(out_fd, found, reset);
}

void Terminal::Impl::add_terminfo_keys() {
  namespace key = console::key;
  const struct {
    const char* cap;
    Keys keys;
  } known[] = {
      {"kf1", {key::extended, key::f1}},   {"kf2", {key::extended, key::f2}},
      {"kf3", {key::extended, key::f3}},   {"kf4", {key::extended, key::f4}},
      {"kcuu1", {key::extended, key::up}}, {"kcud1", {key::extended, key::down}},
      {"kcub1", {key::extended, key::left}}, {"kcuf1", {key::extended, key::right}},
      {"kent", {key::enter}},
  };
  for (const auto& k : known) {
    std::string seq = capability(k.cap);
    if (!seq.empty()) decoder.add_sequence(seq, k.keys);
  }
}

void Terminal::Impl::set_mouse(bool on) {
  write_all(out_fd, on ? kMouseOn : kMouseOff);
  mouse_on = on;
}

void Terminal::Impl::stop() {
  if (ended) return;
  ended = true;
  if (sp) {
    set_term(sp);
    if (mouse_on) set_mouse(false);
    endwin();
    delscreen(sp);
    sp = nullptr;
  }
  remove_screen_handlers();
  disarm_crash_restore();
}

void Terminal::Impl::after_resize() {
  shown_valid = false;
  notice_shown = false;
  cursor_y = cursor_x = -1;
  clearok(curscr, TRUE);  // the emulator may have moved or kept old text: paint it all
}

void Terminal::Impl::draw_cell(int row, int col, const console::Cell& cell) {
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

void Terminal::Impl::draw_notice() {
  werase(stdscr);
  int row = 0;
  for (const std::string& line : wrap(size_notice(term_lines, term_cols), term_cols)) {
    if (row >= term_lines) break;
    mvwaddnstr(stdscr, row++, 0, line.c_str(), term_cols);
  }
  notice_shown = true;
}

// Sends what changed, and nothing at all (not even a curses call that writes) when nothing did.
void Terminal::Impl::present() {
  set_term(sp);
  if (LINES != term_lines || COLS != term_cols) {
    term_lines = LINES;
    term_cols = COLS;
    layout = layout_for(term_lines, term_cols);
    after_resize();
  }

  bool changed = false;
  if (!layout.fits) {
    if (!notice_shown) {
      draw_notice();
      changed = true;
    }
  } else {
    bool all = !shown_valid;
    if (all) {
      werase(stdscr);
      changed = true;
    }
    for (int r = 0; r < layout.rows; ++r)
      for (int c = 0; c < console::kCols; ++c)
        if (all || screen.at(r, c) != shown.at(r, c)) {
          draw_cell(r, c, screen.at(r, c));
          shown.at(r, c) = screen.at(r, c);
          changed = true;
        }
    shown_valid = true;
    auto [y, x] = layout.cursor(screen.row, screen.col);
    if (changed || y != cursor_y || x != cursor_x) {  // drawing moved curses' cursor too
      wmove(stdscr, y, x);
      cursor_y = y;
      cursor_x = x;
      changed = true;
    }
  }
  if (changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  for (; bells_rung != screen.bells; ++bells_rung) beep();
  // After the first drawing, which takes the terminal over, and again after a suspend.
  if (options.mouse && !mouse_on) set_mouse(true);
}

void Terminal::Impl::resize() {
  winsize ws{};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  after_resize();  // also when the size came back the same: the emulator may have lost text
  present();
}

void Terminal::Impl::suspend() {
  if (mouse_on) set_mouse(false);
  endwin();
  stop_self();
  take_continue();  // that continue was ours
  take_resize();    // and a size change while away is seen below
  // Back in the foreground: curses takes the terminal over again at the next update.
  resize();
}

void Terminal::Impl::handle_signals() {
  if (quit_signal()) throw console::QuitRequested();
  if (take_suspend()) suspend();
  bool continued = take_continue();  // stopped by someone else: the shell has written over us
  if (take_resize() || continued) resize();
}

void Terminal::Impl::take(const Events& events) {
  // While the terminal is too small the game cannot be seen, so its input is dropped.
  if (!layout.fits) return;
  for (const console::Input& in : events) {
    const auto* m = std::get_if<console::Mouse>(&in);
    if (!m) {
      inputs.push_back(in);
      continue;
    }
    console::Mouse at = *m;
    at.row -= layout.top;
    at.col -= layout.left;
    bool inside = at.row >= 0 && at.row < layout.rows && at.col >= 0 && at.col < console::kCols;
    if (at.kind == console::Mouse::Kind::click) {
      if (!inside) continue;  // a click beside the game's screen means nothing
    } else {
      // The wheel turns anywhere on the terminal; it is given the nearest cell.
      at.row = std::clamp(at.row, 0, layout.rows - 1);
      at.col = std::clamp(at.col, 0, console::kCols - 1);
    }
    inputs.push_back(at);
  }
}

bool Terminal::Impl::input_waiting() const {
  pollfd p{in_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Terminal::Impl::settle() {
  Events out;
  decoder.delay_passed(out);
  take(out);
}

void Terminal::Impl::read_bytes() {
  char buf[4096];
  ssize_t n = ::read(in_fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw console::QuitRequested();  // end of file or EIO: the terminal is gone
  Events out;
  decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), out);
  esc_deadline = Clock::now() + std::chrono::milliseconds(esc_delay);
  take(out);
}

// Waits for input until `deadline` (none: for as long as it takes), decoding what arrives into
// `inputs`; returns once there is some or the time is up. An idle wait is one poll().
void Terminal::Impl::wait(std::optional<Clock::time_point> deadline) {
  bool looked = false;
  for (;;) {
    handle_signals();
    // A part of a sequence counts as cut short only when nothing else came in the meantime:
    // the game may have been busy past the delay with the rest of it waiting unread.
    if (decoder.pending() && Clock::now() >= esc_deadline && !input_waiting()) settle();
    if (!inputs.empty()) return;
    if (looked && deadline && Clock::now() >= *deadline) return;

    int timeout = deadline ? ms_until(*deadline) : -1;
    bool to_deadline = deadline.has_value();
    if (decoder.pending()) {
      int rest = ms_until(esc_deadline);
      if (timeout < 0 || rest < timeout) timeout = rest, to_deadline = false;
    }
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {signal_fd(), POLLIN, 0}};
    int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    looked = true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw console::QuitRequested();
    }
    if (n == 0) {
      if (to_deadline) return;
      continue;
    }
    if (fds[1].revents) {
      drain_signal_fd();
      handle_signals();  // a new size first, so that the keys after it are judged by it
    }
    if (fds[0].revents & POLLIN)
      read_bytes();
    else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
      throw console::QuitRequested();
  }
}

Terminal::Terminal(console::Screen& screen, std::FILE* in, std::FILE* out, const char* term,
                   Options options)
    : impl_(std::make_unique<Impl>(screen)) {
  impl_->options = options;
  try {
    impl_->start(in, out, term);
  } catch (...) {
    impl_->stop();
    throw;
  }
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() { impl_->stop(); }

void Terminal::present() {
  if (!impl_->ended) impl_->present();
}

std::optional<console::Input> Terminal::poll_input(int wait_ms) {
  if (impl_->ended || quit_signal()) throw console::QuitRequested();
  present();
  if (impl_->inputs.empty())
    impl_->wait(Clock::now() + std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms));
  if (impl_->inputs.empty()) return std::nullopt;
  console::Input in = impl_->inputs.front();
  impl_->inputs.pop_front();
  return in;
}

console::Input Terminal::read_input() {
  if (impl_->ended || quit_signal()) throw console::QuitRequested();
  present();
  while (impl_->inputs.empty()) impl_->wait(std::nullopt);
  console::Input in = impl_->inputs.front();
  impl_->inputs.pop_front();
  return in;
}

}  // namespace terminal
