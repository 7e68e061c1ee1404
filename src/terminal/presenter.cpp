#include "presenter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "cast.h"
#include "locale_chars.h"
#include "memory.h"
#include "output.h"
#include "palette.h"
#include "signals.h"
#include "terminfo.h"

namespace terminal {

namespace {

// Clicks and the wheel reported as SGR sequences (modes 1000 and 1006), and back off.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

constexpr int kFallbackLines = 24;
constexpr int kFallbackCols = 80;

// Long enough after the key's own change for a terminal to have shown it on its own (VTE merges
// what comes within 10 to 30 ms), short enough to follow the key.
constexpr std::chrono::milliseconds kLineDelay{50};
// Long enough after the line for Orca to have taken it as new text, which it does only while
// the cursor ends it; what it has taken is spoken to the end.
constexpr std::chrono::milliseconds kHeadDelay{300};

GlyphBytes glyph_bytes() {
  GlyphTable glyphs = glyph_table(locale_shows);
  GlyphBytes bytes;
  for (std::size_t b = 0; b < glyphs.size(); ++b) {
    bytes[b] = locale_bytes(glyphs[b]);
    if (bytes[b].empty()) bytes[b].push_back('?');
  }
  return bytes;
}

}  // namespace

Presenter::Presenter(console::Screen& screen, Options options)
    : screen_(screen), options_(options), reader_(options.reader ? std::make_unique<Reader>() : nullptr) {}

Presenter::~Presenter() = default;

void Presenter::start(std::FILE* in, std::FILE* out, const char* term) {
  in_fd_ = fileno(in);
  out_fd_ = fileno(out);
  if (auto problem = use_terminal_type(term, out_fd_)) throw StartError(*problem);
  started_ = true;
  caps_ = read_caps();
  if (termios modes{}; tcgetattr(in_fd_, &modes) == 0) found_ = modes;
  set_program_modes();

  bool colour = options_.colour && !caps_.setaf.empty() && !caps_.setab.empty();
  Palette palette = options_.palette;
  if (palette == Palette::automatic) palette = default_palette(caps_.colours, caps_.rgb);
  ColourDepth depth = colour ? depth_for(caps_.colours, caps_.rgb, palette) : ColourDepth::none;
  painter_.emplace(caps_, depth, glyph_bytes());
  if (options_.cast) options_.cast->begin(out_fd_);
  // Starting takes some 80 kB of stack below here (tinfo reading an entry, the painter's
  // tables), touched once.
  give_back_stack_below();
}

void Presenter::set_program_modes() {
  if (!found_ || modes_set_) return;
  termios modes = *found_;
  // Keys one by one and unechoed; Ctrl-C and Ctrl-Z still raise their signals.
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_lflag |= NOFLSH;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // No flow control: after a Ctrl-S the next write would block until Ctrl-Q. Enter comes as
  // it is typed, and a line feed only moves the cursor down.
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  // Now, not after the output drains: a terminal that takes no output must not hold this up.
  tcsetattr(in_fd_, TCSANOW, &modes);
  modes_set_ = true;
}

void Presenter::put_back_modes() {
  if (found_ && modes_set_) tcsetattr(in_fd_, TCSANOW, &*found_);
  modes_set_ = false;
}

std::string Presenter::reset_bytes() const {
  std::string reset = caps_.sgr0 + caps_.cnorm + caps_.rmcup;
  if (options_.mouse) reset.insert(0, kMouseOff);
  return reset;
}

void Presenter::read_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    lines_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else if (lines_ == 0) {
    lines_ = caps_.lines > 0 ? caps_.lines : kFallbackLines;
    cols_ = caps_.cols > 0 ? caps_.cols : kFallbackCols;
  }
}

void Presenter::take_over(std::string& out) {
  set_program_modes();
  // The keypad in numeric mode: its "+", "-", digits and Enter arrive as the plain characters.
  out += caps_.smcup + caps_.rmir + caps_.rmkx + caps_.cnorm;
  shown_ = Shown{};
  taken_ = true;
  read_size();
}

std::string Presenter::give_back() {
  std::string out;
  if (mouse_on_) out += kMouseOff;
  mouse_on_ = false;
  // At the bottom left, where the shell's prompt goes on a terminal with no alternate screen.
  out += caps_.sgr0 + with_params(caps_.cup, {lines_ > 0 ? lines_ - 1 : 0, 0}) + caps_.rmcup;
  taken_ = false;
  return out;
}

void Presenter::restore() {
  if (!started_) return;
  // The program's last words would wait on a terminal that took nothing of these either.
  if (taken_ && !write_at_exit(out_fd_, give_back(), options_.cast) && quit_signal()) forget_stuck_terminal(out_fd_);
  if (options_.cast) options_.cast->finish();
  put_back_modes();
  release_terminal_type();
  started_ = false;
  line_due_.reset();
  head_due_.reset();
}

void Presenter::present() {
  if (!started_) return;
  std::string out;
  if (!taken_) take_over(out);
  layout_ = layout_for(lines_, cols_);
  out += painter_->paint(shown_, options_.reader ? reader_view() : screen_, lines_, cols_);
  for (; bells_rung_ != screen_.bells; ++bells_rung_) out += caps_.bel;
  if (options_.mouse && !mouse_on_) {
    out += kMouseOn;
    mouse_on_ = true;
  }
  // Cut short by a quit signal, the rest of the drawing is lost: paint afresh should it go on.
  if (!out.empty() && !write_all(out_fd_, out, options_.cast)) shown_.valid = false;
}

// The screen as the reading mode shows it. A screen reader reads the text that comes with a
// key's own change, or drops the line with it, so a changed row 24 goes out blank (or as a
// lone "~") at first and its text alone a moment later. On a terminal of 24 lines row 24 takes
// the place of row 23.
const console::Screen& Presenter::reader_view() {
  const auto now = std::chrono::steady_clock::now();
  const Row& wanted = screen_.cells[console::kBottomRow];
  Reader& r = *reader_;
  console::Screen& view = r.view;
  view = screen_;
  Row& line = view.cells[console::kBottomRow];
  const bool blank = std::all_of(wanted.begin(), wanted.end(), [](const console::Cell& c) { return c.ch == ' '; });
  if (wanted == r.line_shown || blank) {
    r.line_shown = wanted;
    line_due_.reset();
  } else {
    if (!line_due_ || wanted != r.line_waiting) {
      r.line_waiting = wanted;
      line_due_ = now + kLineDelay;
    }
    if (now < *line_due_) {
      if (shown_.valid && !others_change(view) && console::Screen::inside(r.cursor_row, r.cursor_col)) {
        // A key that changed only colours (a bar, a cell's highlight) sends no text, and the
        // cursor stays: after Up or Down Orca reads the whole row it lands on, after Left or
        // Right the character there, and a row 24 emptied under it as "blank". The old line
        // stands until the new one replaces it, its first character a "~": the terminal sends
        // what changed from the first character that differs, and the new line is read whole.
        line = r.line_sent;
        // A "~" alone would be read as itself.
        if (std::any_of(line.begin() + 1, line.end(), [](const console::Cell& c) { return c.ch != ' '; }))
          line[0].ch = '~';
        view.row = r.cursor_row;
        view.col = r.cursor_col;
      } else {
        line.fill(console::Cell{});
        // Orca speaks what a terminal inserts after Enter, Space or a typed letter whenever it
        // holds more than digits, but never an insertion with a line that starts with "~" (vim's
        // mark of the lines past a file's end). A "~" on the line's row, below the key's own
        // change, keeps that change from being read before the line, which follows alone.
        if (others_change(view)) line[0].ch = '~';
      }
    } else {
      r.line_shown = wanted;
      line_due_.reset();
      r.line_sent_with = screen_;
      r.at_head = false;
      head_due_ = now + kHeadDelay;
    }
  }
  // Orca speaks text a terminal inserts after a key only when the caret ends it: the cursor
  // waits at the end of the new line until the next change takes it to the focus again.
  if (r.line_sent_with && r.line_sent_with->cells == screen_.cells && r.line_sent_with->row == screen_.row &&
      r.line_sent_with->col == screen_.col) {
    int end = console::kCols;
    while (end > 0 && line[static_cast<std::size_t>(end - 1)].ch == ' ') --end;
    if (head_due_ && now >= *head_due_) {
      r.at_head = !r.caret_key;
      head_due_.reset();
    }
    view.row = console::kBottomRow;
    view.col = r.at_head ? 0 : std::min(end, console::kCols - 1);
  } else {
    r.line_sent_with.reset();
    head_due_.reset();
    r.at_head = false;
  }
  if (layout_.rows < console::kRows) view.cells[console::kBottomRow - 1] = line;
  r.cursor_row = view.row;
  r.cursor_col = view.col;
  r.line_sent = line;
  return view;
}

bool Presenter::others_change(const console::Screen& view) const {
  if (!shown_.valid) return true;
  const int rows = layout_.rows < console::kRows ? console::kBottomRow - 1 : console::kBottomRow;
  // Only text reaches a screen reader: a change of colours alone inserts nothing, and a "~"
  // alone would be read as itself.
  for (int r = 0; r < rows; ++r) {
    const auto& now = view.cells[static_cast<std::size_t>(r)];
    const auto& was = shown_.cells[static_cast<std::size_t>(r)];
    for (std::size_t c = 0; c < now.size(); ++c)
      if (now[c].ch != was[c].ch) return true;
  }
  return false;
}

void Presenter::redraw() {
  read_size();
  shown_.valid = false;  // also when the size came back the same: the emulator may have lost text
  present();
}

void Presenter::leave() {
  if (!taken_) return;
  write_all(out_fd_, give_back(), options_.cast);
  put_back_modes();
}

}  // namespace terminal
