#include "terminal.h"

#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <string>

#include "input.h"
#include "layout.h"
#include "palette.h"
#include "signals.h"
#include "terminfo.h"

namespace terminal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscDelayMs = 25;
// A read that fails at once this many times in a row, with no signal behind it, means the
// terminal is gone even if poll() does not say so.
constexpr int kMaxEarlyFailures = 20;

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

std::u32string widen(const std::string& s) {
  std::u32string out;
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
  return out;
}

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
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
  unsigned bells_rung = 0;

  InputDecoder decoder;
  std::deque<console::Byte> keys;  // decoded, not yet taken by the game
  int early_failures = 0;

  explicit Impl(console::Screen& s) : screen(s) {}

  void start(std::FILE* in, std::FILE* out, const char* term);
  void stop();
  void present();
  void pump(int total_ms);
  void draw_cell(int row, int col, const console::Cell& cell);
  void draw_notice();
  void after_resize();
  bool input_gone() const;
  void add_terminfo_keys();
};

void Terminal::Impl::start(std::FILE* in, std::FILE* out, const char* term) {
  in_fd = fileno(in);
  int out_fd = fileno(out);
  if (!isatty(in_fd) || !isatty(out_fd))
    throw StartError("standard input and output must be a terminal");
  if (!term) term = std::getenv("TERM");
  if (auto problem = terminal_problem(term, out_fd)) throw StartError(*problem);

  termios found{};
  tcgetattr(in_fd, &found);

  use_tioctl(TRUE);  // the window size comes from the terminal, also after a resize
  sp = newterm(term, out, in);
  if (!sp) throw StartError(std::string("cannot start on terminal type '") + term + "'");
  set_term(sp);

  cbreak();  // Ctrl-C and Ctrl-Z still raise their signals
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Our own decoder reads the keys: it knows every family's sequences, and leaving the keypad
  // in numeric mode makes its "+", "-", digits and Enter arrive as the plain characters.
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
  add_terminfo_keys();

  std::string reset = capability("sgr0") + capability("cnorm") + capability("rmcup");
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
    if (!seq.empty()) decoder.add_sequence(widen(seq), k.keys);
  }
}

void Terminal::Impl::stop() {
  if (ended || !sp) return;
  ended = true;
  set_term(sp);
  endwin();
  delscreen(sp);
  sp = nullptr;
  disarm_crash_restore();
}

void Terminal::Impl::after_resize() {
  shown_valid = false;
  notice_shown = false;
  clearok(curscr, TRUE);  // the emulator may have moved or kept old text: paint it all
}

void Terminal::Impl::draw_cell(int row, int col, const console::Cell& cell) {
  Look look = look_for(cell.attr, depth);
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.blink) a |= A_BLINK;
  if (look.reverse) a |= A_REVERSE;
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

void Terminal::Impl::present() {
  set_term(sp);
  if (LINES != term_lines || COLS != term_cols) {
    term_lines = LINES;
    term_cols = COLS;
    layout = layout_for(term_lines, term_cols);
    after_resize();
  }

  if (!layout.fits) {
    if (!notice_shown) draw_notice();
  } else {
    bool all = !shown_valid;
    if (all) werase(stdscr);
    for (int r = 0; r < layout.rows; ++r)
      for (int c = 0; c < console::kCols; ++c)
        if (all || screen.at(r, c) != shown.at(r, c)) draw_cell(r, c, screen.at(r, c));
    shown = screen;
    shown_valid = true;
    auto [y, x] = layout.cursor(screen.row, screen.col);
    wmove(stdscr, y, x);
  }
  wnoutrefresh(stdscr);
  doupdate();
  for (; bells_rung != screen.bells; ++bells_rung) beep();
}

bool Terminal::Impl::input_gone() const {
  pollfd p{in_fd, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Waits for keys, up to total_ms (-1: until one comes), decoding what arrives into `keys`.
void Terminal::Impl::pump(int total_ms) {
  const auto begin = Clock::now();
  for (;;) {
    if (quit_signal()) throw console::QuitRequested();
    int wait;
    if (decoder.pending()) {
      wait = esc_delay;
    } else if (total_ms < 0) {
      wait = -1;
    } else {
      wait = total_ms - elapsed_ms(begin);
      if (wait <= 0) return;
    }
    wtimeout(stdscr, wait);
    const auto asked = Clock::now();
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    if (quit_signal()) throw console::QuitRequested();

    if (got == ERR) {
      // A timeout comes after the wait; a failure at once is a signal (a resumed suspend,
      // say) or a terminal that has gone away.
      if (wait < 0 || elapsed_ms(asked) * 2 < wait) {
        if (input_gone() || ++early_failures >= kMaxEarlyFailures) throw console::QuitRequested();
        continue;
      }
      early_failures = 0;
      if (decoder.pending()) {
        Keys out;
        decoder.delay_passed(out);
        if (layout.fits) keys.insert(keys.end(), out.begin(), out.end());
        if (!keys.empty()) return;
      }
      continue;
    }
    early_failures = 0;

    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) present();
      continue;
    }
    Keys out;
    decoder.feed(static_cast<char32_t>(ch), out);
    // While the terminal is too small the game cannot be seen, so its keys are dropped.
    if (layout.fits) keys.insert(keys.end(), out.begin(), out.end());
    if (!keys.empty() && !decoder.pending()) return;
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
  if (impl_->ended) throw console::QuitRequested();
  present();
  if (impl_->keys.empty()) impl_->pump(wait_ms < 0 ? 0 : wait_ms);
  if (impl_->keys.empty()) return std::nullopt;
  console::Byte b = impl_->keys.front();
  impl_->keys.pop_front();
  return b;
}

console::Input Terminal::read_input() {
  if (impl_->ended) throw console::QuitRequested();
  present();
  while (impl_->keys.empty()) impl_->pump(-1);
  console::Byte b = impl_->keys.front();
  impl_->keys.pop_front();
  return b;
}

}  // namespace terminal
