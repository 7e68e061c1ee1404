// The front end's coordinator: starts and restores the terminal, and pumps its input (bytes,
// the waits, signals, resizing and suspend) into the game's queue. Drawing is the presenter's.
#include "terminal.h"

#include <malloc.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/timeout.h"
#include "input.h"
#include "layout.h"
#include "locale_chars.h"
#include "memory.h"
#include "presenter.h"
#include "signals.h"
#include "terminfo.h"

namespace terminal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscDelayMs = 25;

int esc_delay_ms() {
  // The user's ESCDELAY wins, as it does for every curses program.
  if (const char* s = std::getenv("ESCDELAY"); s && *s) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (*end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
  }
  return kDefaultEscDelayMs;
}

}  // namespace

// How long without a key before a game counts as idle.
constexpr int kIdleMs = 1000;

struct Terminal::Impl {
  Presenter presenter;
  int in_fd = -1;
  int out_fd = -1;
  bool restored = false;
  bool left_too_small = false;

  int esc_delay = kDefaultEscDelayMs;
  InputDecoder decoder;
  Clock::time_point esc_deadline;     // when a partial sequence counts as cut short
  std::deque<console::Input> inputs;  // decoded, not yet taken by the game
  std::optional<std::chrono::seconds> time_stopped;  // by Ctrl-Z, since the game last asked
  std::function<void()> presented;
  int wake_fd = -1;
  // Since the last byte read; a game left that long gives back what it no longer uses.
  Clock::time_point last_read = Clock::now();
  bool idle_given_back = false;
  bool after_extended = false;  // the last input was the first byte of an extended key

  Impl(console::Screen& screen, Options options) : presenter(screen, options) {}

  void start(std::FILE* in, std::FILE* out, const char* term);
  void restore();
  void add_terminfo_keys();

  void wait(std::optional<Clock::time_point> deadline);
  void handle_signals();
  void suspend();
  bool input_waiting() const;
  void read_bytes();
  void settle();
  void enqueue(const Events& events);
  void note_caret_key(const console::Input& in);
};

void Terminal::Impl::start(std::FILE* in, std::FILE* out, const char* term) {
  in_fd = fileno(in);
  out_fd = fileno(out);
  if (!isatty(in_fd) || !isatty(out_fd))
    throw StartError("standard input and output must be a terminal");
  if (!term) term = std::getenv("TERM");

  termios found{};
  tcgetattr(in_fd, &found);

  install_screen_handlers();
  presenter.start(in, out, term);

  esc_delay = esc_delay_ms();
  if (single_byte_locale()) decoder.set_single_byte_charset(locale_upper_half());
  add_terminfo_keys();
  // Everything asked of the entry has been asked: its tables go, and what starting left free
  // goes back to the kernel.
  release_terminal_type();
#ifdef __GLIBC__
  malloc_trim(0);
#endif

  arm_crash_restore(out_fd, found, presenter.reset_bytes());
}

void Terminal::Impl::add_terminfo_keys() {
  namespace key = console::key;
  // The keys without a modifier: the terminals that send them differently agree on nothing
  // else (kf13 is Shift-F1 on xterm, Shift-F3 on rxvt).
  const struct {
    const char* cap;
    Keys keys;
  } known[] = {
      {"kf1", {key::extended, key::f1}},     {"kf2", {key::extended, key::f2}},
      {"kf3", {key::extended, key::f3}},     {"kf4", {key::extended, key::f4}},
      {"kf11", {key::extended, key::f11}},   {"kf12", {key::extended, key::f12}},
      {"kcuu1", {key::extended, key::up}},   {"kcud1", {key::extended, key::down}},
      {"kcub1", {key::extended, key::left}}, {"kcuf1", {key::extended, key::right}},
      {"khome", {key::extended, key::home}}, {"kend", {key::extended, key::end}},
      {"kpp", {key::extended, key::page_up}}, {"knp", {key::extended, key::page_down}},
      {"kich1", {key::extended, key::insert}}, {"kdch1", {key::extended, key::del}},
      {"kcbt", {key::extended, key::shift_tab}}, {"kent", {key::enter}},
  };
  for (const auto& k : known) {
    std::string seq = capability(k.cap);
    if (!seq.empty()) decoder.add_sequence(seq, k.keys);
  }
  for (int n = 5; n <= 10; ++n) {
    std::string seq = capability(("kf" + std::to_string(n)).c_str());
    if (!seq.empty()) decoder.add_sequence(seq, {key::extended, static_cast<console::Byte>(key::f5 + n - 5)});
  }
}

void Terminal::Impl::restore() {
  if (restored) return;
  restored = true;
  presenter.restore();
  remove_screen_handlers();
  disarm_crash_restore();
}

void Terminal::Impl::suspend() {
  presenter.leave();
  // By the time of day, as the game's clock counts: the time away is part of the game.
  const auto stopped_at = std::chrono::system_clock::now();
  stop_self();
  const auto away = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - stopped_at);
  time_stopped = time_stopped.value_or(std::chrono::seconds(0)) + std::max(away, std::chrono::seconds(0));
  consume_continue();  // that continue was ours
  consume_resize();    // and a size change while away is seen below
  presenter.redraw();  // back in the foreground
}

void Terminal::Impl::handle_signals() {
  if (quit_signal()) throw console::QuitRequested();
  if (consume_suspend()) suspend();
  bool continued = consume_continue();  // stopped by someone else: the shell has written over us
  if (consume_resize() || continued) presenter.redraw();
}

// Puts decoded events in the game's queue, mouse events moved into cells of its screen.
void Terminal::Impl::enqueue(const Events& events) {
  const Layout& layout = presenter.layout();
  // While the terminal is too small the game cannot be seen, so its input is dropped; only Esc
  // and q, which the notice offers, leave. An extended key's scan code is no key of its own.
  if (!layout.fits) {
    bool scan_code = false;
    for (const console::Input& in : events) {
      const auto* b = std::get_if<console::Byte>(&in);
      if (!b) continue;
      if (!scan_code && (*b == console::key::esc || *b == 'q')) {
        left_too_small = true;
        throw console::QuitRequested();
      }
      scan_code = !scan_code && *b == console::key::extended;
    }
    return;
  }
  for (const console::Input& in : events) {
    note_caret_key(in);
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

// Orca reads where the cursor lands after these keys, whenever it moves.
void Terminal::Impl::note_caret_key(const console::Input& in) {
  namespace key = console::key;
  bool reads = true;
  if (const auto* b = std::get_if<console::Byte>(&in)) {
    if (!after_extended && *b == key::extended) {
      after_extended = true;
      return;
    }
    reads = after_extended && (*b == key::up || *b == key::down || *b == key::left || *b == key::right ||
                               *b == key::home || *b == key::end || *b == key::page_up || *b == key::page_down);
    after_extended = false;
  }
  presenter.last_key_reads_caret(reads);
}

bool Terminal::Impl::input_waiting() const {
  pollfd p{in_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Terminal::Impl::settle() {
  Events out;
  decoder.delay_passed(out);
  enqueue(out);
}

void Terminal::Impl::read_bytes() {
  char buf[4096];
  ssize_t n = ::read(in_fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw console::QuitRequested();  // end of file or EIO: the terminal is gone
  Events out;
  decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), out);
  last_read = Clock::now();
  idle_given_back = false;
  esc_deadline = last_read + std::chrono::milliseconds(esc_delay);
  enqueue(out);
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

    int timeout = deadline ? console::ms_until(*deadline) : -1;
    bool to_deadline = deadline.has_value();
    if (decoder.pending()) {
      int rest = console::ms_until(esc_deadline);
      if (timeout < 0 || rest < timeout) timeout = rest, to_deadline = false;
    }
    // The reading mode's line that waits to go out on its own.
    if (auto due = presenter.line_due()) {
      if (Clock::now() >= *due) {
        presenter.present();
        continue;
      }
      int rest = console::ms_until(*due);
      if (timeout < 0 || rest < timeout) timeout = rest, to_deadline = false;
    }
    // A long wait looks up once after a while, to find the game idle.
    if (!idle_given_back && (timeout < 0 || timeout > kIdleMs)) timeout = kIdleMs, to_deadline = false;
    // poll() passes over a negative descriptor.
    pollfd fds[3] = {{in_fd, POLLIN, 0}, {signal_fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int n = ::poll(fds, 3, timeout);
    looked = true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw console::QuitRequested();
    }
    if (n == 0) {
      if (!idle_given_back && Clock::now() - last_read >= std::chrono::milliseconds(kIdleMs)) {
        give_back_idle_memory();
        idle_given_back = true;
      }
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
    if (fds[2].revents && inputs.empty()) return;
  }
}

Terminal::Terminal(console::Screen& screen, std::FILE* in, std::FILE* out, const char* term,
                   Options options)
    : impl_(std::make_unique<Impl>(screen, options)) {
  try {
    impl_->start(in, out, term);
  } catch (...) {
    impl_->restore();
    throw;
  }
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() { impl_->restore(); }

bool Terminal::left_while_too_small() const { return impl_->left_too_small; }

std::pair<int, int> Terminal::size() const {
  winsize ws{};
  if (::ioctl(impl_->out_fd, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}

void Terminal::present() {
  if (impl_->restored) return;
  impl_->presenter.present();
  if (impl_->presented) impl_->presented();
}

void Terminal::on_present(std::function<void()> hook) { impl_->presented = std::move(hook); }

void Terminal::wake_on(int fd) { impl_->wake_fd = fd; }

std::optional<console::Input> Terminal::poll_input(int wait_ms) {
  if (impl_->restored || quit_signal()) throw console::QuitRequested();
  present();
  if (impl_->inputs.empty())
    impl_->wait(Clock::now() + std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms));
  if (impl_->inputs.empty()) return std::nullopt;
  console::Input in = impl_->inputs.front();
  impl_->inputs.pop_front();
  return in;
}

std::optional<std::chrono::seconds> Terminal::consume_time_stopped() {
  return std::exchange(impl_->time_stopped, std::nullopt);
}

console::Input Terminal::read_input() {
  if (impl_->restored || quit_signal()) throw console::QuitRequested();
  present();
  while (impl_->inputs.empty()) impl_->wait(std::nullopt);
  console::Input in = impl_->inputs.front();
  impl_->inputs.pop_front();
  return in;
}

}  // namespace terminal
