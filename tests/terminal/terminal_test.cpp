// The real front end on a pseudo-terminal: what reaches the terminal, and what its keys become.
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.h"
#include "printers.h"
#include "terminal_model.h"
#include "terminal/signals.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using console::Byte;
namespace key = console::key;

// A pseudo-terminal whose far side collects everything the program writes.
class Pty {
 public:
  explicit Pty(int rows = 25, int cols = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
    resize_only(rows, cols);
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("no pty slave");
    in_ = fdopen(slave, "r");
    out_ = fdopen(dup(slave), "w");
    start_collecting();
  }
  ~Pty() {
    hang_up();
    std::fclose(in_);
    std::fclose(out_);
  }

  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }
  int slave_fd() const { return fileno(in_); }

  void send(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whether bytes sent wait unread on the program's side (looked at without reading them),
  // within a few seconds: the pty hands them over on its own time.
  bool arrived() const {
    pollfd p{slave_fd(), POLLIN, 0};
    return ::poll(&p, 1, 5000) > 0 && (p.revents & POLLIN);
  }

  // Everything written since `from`, once the program has been quiet for a moment: for three
  // of the collector's own polls in a row, so that a collector the machine has not run yet
  // is waited for. Before that, a fence written behind the program's output has to come
  // through: the kernel hands a pty's bytes to the far side later, on a loaded machine long
  // after the collector has gone quiet.
  std::string output(std::size_t from = 0) {
    if (collector_.joinable()) {
      unsigned long want = fences_.load() + 1;
      EXPECT_EQ(write(slave_fd(), kFence.data(), kFence.size()), static_cast<ssize_t>(kFence.size()));
      for (auto end = Clock::now() + 10s; fences_.load() < want && Clock::now() < end;)
        std::this_thread::sleep_for(1ms);
      EXPECT_GE(fences_.load(), want) << "the fence never came through";
    }
    std::size_t last = SIZE_MAX;
    unsigned long quiet_since = 0;
    for (auto end = Clock::now() + 5s; Clock::now() < end;) {
      unsigned long quiet = quiet_polls_.load();
      std::size_t n = size();
      if (n != last) last = n, quiet_since = quiet;
      else if (quiet >= quiet_since + 3) break;
      std::this_thread::sleep_for(30ms);
    }
    std::lock_guard lock(mu_);
    return from < got_.size() ? got_.substr(from) : std::string();
  }
  std::size_t size() {
    std::lock_guard lock(mu_);
    return got_.size();
  }

  // A new window size, as the emulator reports it after the user drags the window.
  void resize(int rows, int cols) {
    resize_only(rows, cols);
    raise(SIGWINCH);
  }

  // The emulator goes away.
  void hang_up() {
    if (master_ < 0) return;
    stop_collecting();
    close(master_);
    master_ = -1;
  }

  // No collecting thread while a death test forks: a child forked while that thread held a
  // lock of the allocator hangs at its first allocation. What the program writes in the
  // meantime waits in the pty.
  void stop_collecting() {
    if (!collector_.joinable()) return;
    stop_ = true;
    collector_.join();
  }
  void start_collecting() {
    stop_ = false;
    collector_ = std::thread([this] { collect(); });
  }

 private:
  void resize_only(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void collect() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
        ++quiet_polls_;
        continue;
      }
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard lock(mu_);
      // A fence may come in two reads.
      std::size_t from = got_.size() > kFence.size() ? got_.size() - kFence.size() : 0;
      got_.append(buf, static_cast<std::size_t>(n));
      for (std::size_t at; (at = got_.find(kFence, from)) != std::string::npos; from = at) {
        got_.erase(at, kFence.size());
        ++fences_;
      }
    }
  }

  int master_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::thread collector_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> quiet_polls_{0};  // polls that found nothing to read
  // No control byte but Esc, CR, LF and BS ever reaches the terminal from the program.
  static constexpr std::string_view kFence = "\x02" "fence\x03";
  std::atomic<unsigned long> fences_{0};  // come through and taken out
  std::mutex mu_;
  std::string got_;
};

// What a terminal shows of a pty's output, fed what came since the last take.
struct Watched {
  Watched(Pty& p, int lines) : pty(p), shown(lines, 80, true) {}
  void take() {
    std::string out = pty.output(mark);
    mark += out.size();
    shown.feed(out);
  }
  Pty& pty;
  model::Terminal shown;
  std::size_t mark = 0;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  void put(int row, int col, std::string_view bytes, console::Attr attr = 0x07) {
    for (char c : bytes) screen.at(row, col++) = console::Cell{static_cast<Byte>(c), attr};
  }

  console::Screen screen;
};

// Voluntary context switches of the calling thread: each is a wake-up after a wait. Counting
// them instead of timing the waits holds on a loaded machine.
long waits_so_far() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

const std::string kZarediIgra = "\x87\x80\x90\x85\x84\x88 \x88\x83\x90\x80";

TEST_F(TerminalTest, ShowsTheCodePageAsUtf8) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  put(0, 0, kZarediIgra);
  put(1, 0, "\x01\x1b\x7f");
  term.present();
  std::string out = pty.output();
  EXPECT_NE(out.find("ЗАРЕДИ ИГРА"), std::string::npos);
  EXPECT_NE(out.find("☺←⌂"), std::string::npos);
}

TEST_F(TerminalTest, NoScreenByteReachesTheTerminalAsAControlCharacter) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kCols; ++c) {
      int b = (r * console::kCols + c) % 33;
      screen.at(r, c).ch = static_cast<Byte>(b == 32 ? 0x7F : b);
    }
  term.present();
  std::string out = pty.output();
  ASSERT_NE(out.find("☻"), std::string::npos);
  for (char ch : out) {
    auto c = static_cast<unsigned char>(ch);
    // Curses moves the cursor with Esc sequences, CR, LF and BS; nothing else may appear.
    bool allowed = c >= 0x20 || c == 0x1B || c == '\r' || c == '\n' || c == '\b';
    EXPECT_TRUE(allowed) << "control byte " << int{c} << " sent";
    if (!allowed) break;
  }
}

TEST_F(TerminalTest, ColoursAsTheTerminalAndThePaletteHaveThem) {
  put(5, 5, "HIT", 0x4F);  // white on red
  using terminal::Palette;
  const struct {
    const char* term;
    Palette palette;
    std::string before_hit;
  } rows[] = {
      // The PC's by default where the fixed part of the table can hold them.
      {"xterm-256color", Palette::automatic, "\x1b[38;5;231;48;5;124mHIT"},
      {"xterm-256color", Palette::terminal, "\x1b[97;41mHIT"},   // bright white as colour 15
      {"xterm-256color", Palette::pc, "\x1b[38;5;231;48;5;124mHIT"},  // the fixed part of the table
      // 8 colours: bold for bright, added to the plain pen the screen was cleared in
      {"xterm", Palette::automatic, "\x1b[1;41mHIT"},
      {"xterm", Palette::pc, "\x1b[1;41mHIT"},
  };
  for (const auto& r : rows) {
    Pty pty;
    terminal::Terminal term(screen, pty.in(), pty.out(), r.term, {.palette = r.palette});
    term.present();
    std::string out = pty.output();
    EXPECT_NE(out.find(r.before_hit), std::string::npos) << r.term << ": " << testing::PrintToString(out);
    // Blanks are black, never the theme's background.
    std::string plain = r.palette != Palette::terminal && r.term == std::string("xterm-256color")
                            ? "\x1b[0;38;5;248;48;5;16m" : "\x1b[0;37;40m";
    EXPECT_NE(out.find(plain + "\x1b[H\x1b[2J"), std::string::npos) << r.term;
  }
}

TEST_F(TerminalTest, SendsOnlyWhatChanged) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  put(0, 0, "BEGIN ", 0x70);
  put(1, 0, "OPTIN");
  term.present();
  std::size_t mark = pty.output().size();
  term.present();
  EXPECT_EQ(pty.output(mark), "");

  put(10, 10, "X");
  term.present();
  std::string change = pty.output(mark);
  EXPECT_NE(change.find('X'), std::string::npos);
  // A move, one pen and the cell (and the cursor put back): a repaint would be hundreds.
  EXPECT_LT(change.size(), 40u) << "sent: " << change;
}

TEST_F(TerminalTest, RingsEachNewBell) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  term.present();
  std::size_t mark = pty.output().size();
  screen.bells += 2;
  term.present();
  term.present();
  std::string out = pty.output(mark);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2);
}

TEST_F(TerminalTest, WithoutUtf8GlyphsBecomeAsciiStandIns) {
  std::setlocale(LC_ALL, "C");
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  put(0, 0, kZarediIgra);
  put(1, 0, "\xC9\xCD\xD7");  // ╔═╗
  term.present();
  std::string out = pty.output();
  EXPECT_NE(out.find("ZAREDI IGRA"), std::string::npos);
  EXPECT_NE(out.find("+-+"), std::string::npos) << testing::PrintToString(out);
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

struct KeyRow {
  const char* term;
  std::string sent;
  std::vector<Byte> keys;
};

TEST_F(TerminalTest, KeysOfEachTerminalFamily) {
  const KeyRow rows[] = {
      {"xterm-256color", "\x1bOP\x1bOS", {0, key::f1, 0, key::f4}},
      {"xterm-256color", "\x1b[A\x1bOB", {0, key::up, 0, key::down}},
      {"xterm-256color", "\x1bOk\x1bOm\x1bOM\x1bOt", {'+', '-', key::enter, '4'}},
      {"xterm-256color", "\r\n\x7f\b", {key::enter, key::ctrl_enter, key::backspace, key::backspace}},
      {"xterm-256color", "\t\x01\x1bx\x1b[1;5D", {key::tab, 0x01, 0, 0x2D, 0, 0x73}},
      {"xterm-256color", "\xd1\x87y", {0xB7, 'y'}},  // ч typed as UTF-8
      // Bytes that are no UTF-8, and replies the terminal was never asked for.
      {"xterm-256color", "\xff" "a\xc3" "b\xed\xa0\x80" "c", {'a', 'b', 'c'}},
      {"xterm-256color", "\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\\x1b[?62c" "y", {'y'}},
      {"xterm-256color", "\x1b" "2\x06" "3", {0, key::f2, 0x06, 0, key::f3}},
      {"rxvt", "\x1b[11~\x1b[14~", {0, key::f1, 0, key::f4}},
      {"rxvt", "\x1b[7~\x1b[23$\x1b\x1b[D", {0, key::home, 0, 0x87, 0, 0x9B}},
      {"tmux-256color", "\x1b[1~\x1b[4~\x1b[Z\x1b[15~", {0, key::home, 0, key::end, 0, key::shift_tab, 0, key::f5}},
      {"linux", "\x1b\t\x1b[1~", {0, key::shift_tab, 0, key::home}},  // terminfo's Shift-Tab
      {"linux", "\x1b[[A\x1b[[C\x1b[D", {0, key::f1, 0, key::f3, 0, key::left}},
      {"screen", "\x1bOQ\x1bOC", {0, key::f2, 0, key::right}},
      {"vt100", "\x1bOR\x1bOA\b", {0, key::f3, 0, key::up, key::backspace}},
      // Sequences only the terminal's terminfo entry knows.
      {"cons25", "\x1b[M\x1b[N", {0, key::f1, 0, key::f2}},
      {"cons25", "\x1b[Q\x1b[L\x1b[G", {0, key::f5, 0, key::insert, 0, key::page_down}},
      {"vt52", "\x1bP\x1b" "A", {0, key::f1, 0, key::up}},
      {"sun", "\x1b[224z", {0, key::f1}},
  };
  for (const KeyRow& r : rows) {
    Pty pty;
    terminal::Terminal term(screen, pty.in(), pty.out(), r.term);
    pty.send(r.sent + "z");  // a key after the row's bytes: anything more comes before it
    std::vector<Byte> got;
    while (got.size() < r.keys.size()) got.push_back(term.read());
    EXPECT_EQ(got, r.keys) << r.term << " " << testing::PrintToString(r.sent);
    EXPECT_EQ(term.poll(2000), Byte{'z'}) << r.term << ": more keys than sent";
  }
}

TEST_F(TerminalTest, EscArrivesWithinTheEscapeDelay) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  term.present();
  pty.send("\x1b");
  // An Esc held back until the next byte comes never arrives here. The escape delay is 25 ms;
  // the deadline gives a loaded machine a hundred times that.
  EXPECT_EQ(term.poll(2500), Byte{key::esc}) << "a lone Esc waited for more";
}

TEST_F(TerminalTest, ExtendedKeyThroughPollThenRead) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  pty.send("\x1b[C");
  std::optional<Byte> first;
  for (int i = 0; i < 40 && !first; ++i) first = term.poll(50);
  EXPECT_EQ(first, Byte{0});
  long woken = waits_so_far();
  EXPECT_EQ(term.read(), key::right);
  // Any wait (for the terminal, for the escape delay) would have put the thread to sleep.
  EXPECT_EQ(waits_so_far() - woken, 0) << "waited for the scan code that was already there";
}

TEST_F(TerminalTest, TheRestOfASequenceThatCameWhileTheGameWasBusyCompletesIt) {
  // The terminal wrote the sequence in two parts, both within the escape delay; the program
  // read the first and then was busy for longer than the delay. What has come since is read
  // before the part is given up.
  const struct {
    std::string first, rest;
    std::vector<console::Input> expected;
  } rows[] = {
      {"\x1b[", "A", {Byte{0}, Byte{key::up}}},
      {"\x1b", "[<0;12;5M\x1b[<0;12;5m", {console::Mouse{console::Mouse::Kind::click, 4, 11}}},
      {"\x1b]11;rgb:00", "00/0000/0000\x07", {}},
      {"\xd1", "\x87", {Byte{0xB7}}},
  };
  constexpr auto kDelay = 150ms;  // room for the rest to be sent within it
  setenv("ESCDELAY", "150", 1);
  for (const auto& r : rows) {
    Pty pty;
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
    term.present();
    pty.send(r.first);
    ASSERT_TRUE(pty.arrived());
    EXPECT_EQ(term.poll_input(0), std::nullopt);  // reads the first part
    auto first_read = Clock::now();
    pty.send(r.rest + "z");
    ASSERT_TRUE(pty.arrived());
    std::this_thread::sleep_until(first_read + kDelay + 1ms);  // busy past the delay
    std::vector<console::Input> got;
    for (console::Input in = term.read_input(); in != console::Input{Byte{'z'}}; in = term.read_input())
      got.push_back(in);
    EXPECT_EQ(got, r.expected) << testing::PrintToString(r.first + r.rest);
  }
  unsetenv("ESCDELAY");
}

TEST_F(TerminalTest, PollWaitsBrieflyWithoutSpinning) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  term.present();
  std::clock_t cpu = std::clock();
  auto start = Clock::now();
  long woken = waits_so_far();
  constexpr int kPolls = 10;
  for (int i = 0; i < kPolls; ++i) EXPECT_EQ(term.poll(50), std::nullopt);
  auto per_poll = (Clock::now() - start) / kPolls;
  double cpu_s = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  EXPECT_GE(per_poll, 40ms) << "a poll that returns at once makes its caller spin";
  // One sleep per poll: a wait cut into short naps wakes many times, one that spins uses the CPU.
  EXPECT_LE(waits_so_far() - woken, 2 * kPolls) << "woke up while waiting";
  EXPECT_LT(cpu_s, 0.1) << "CPU seconds for about 0.5 s of polling";
}

TEST_F(TerminalTest, TooSmallShowsANoticeAndHoldsKeysBack) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  put(0, 0, "BEGIN ", 0x70);
  term.present();

  std::size_t mark = pty.output().size();
  pty.resize(20, 70);
  EXPECT_EQ(term.poll(50), std::nullopt);
  EXPECT_NE(pty.output(mark).find("sumgrid needs a terminal of at least 80 x 24; this one is 70 x 20"),
            std::string::npos);

  pty.send("x");
  ASSERT_TRUE(pty.arrived());
  EXPECT_EQ(term.poll(0), std::nullopt) << "a key reached a game nobody sees";

  mark = pty.output().size();
  pty.resize(24, 80);
  pty.send("y");
  EXPECT_EQ(term.read(), Byte{'y'});
  EXPECT_NE(pty.output(mark).find("BEGIN"), std::string::npos) << "the screen is drawn again";
}

// A screen reader reads a key's own change before the line, or drops the line with it: with
// --reader a new row 24 goes out with the rest of the change as a lone "~" (which Orca never
// speaks) and the cursor on the game's focus, and its text alone during the wait that follows,
// the cursor at its end, where Orca looks for new text. A "~" alone would be spoken: a line
// with no other change goes out blank first.
// The waits that look for the line at its end last 150 ms: the line is due 50 ms after the
// change and the cursor's move to its start 300 ms after the line, so a loaded machine's late
// wake-up cannot bring the move inside them.
TEST_F(TerminalTest, ReaderSendsANewRow24AMomentAfterTheRest) {
  for (int lines : {25, 24}) {
    SCOPED_TRACE(lines);
    const int last = lines - 1;  // on 24 lines row 24 takes the place of row 23
    screen = console::Screen{};
    Pty pty(lines, 80);
    terminal::Options options;
    options.reader = true;
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color", options);
    Watched seen(pty, lines);
    model::Terminal& shown = seen.shown;
    auto row_text = [&](int r) {
      std::string t = shown.text(r);
      return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    auto take = [&] { seen.take(); };

    put(0, 0, "BEGIN ", 0x70);
    put(24, 0, "main menu: BEGIN, 1 of 4");
    screen.row = 0, screen.col = 0;
    term.present();
    take();
    EXPECT_EQ(row_text(0), "BEGIN");
    EXPECT_EQ(row_text(last), "~") << "the line came with the screen";
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(0, 0));

    EXPECT_EQ(term.poll_input(150), std::nullopt);
    take();
    EXPECT_EQ(row_text(last), "main menu: BEGIN, 1 of 4");
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(last, 24));
    // Once the line has been taken, the cursor goes to its start, and then nothing moves.
    // Only the program's own wait is counted: the collecting of its output sleeps too.
    long woken = waits_so_far();
    EXPECT_EQ(term.poll_input(500), std::nullopt);
    woken = waits_so_far() - woken;
    take();
    EXPECT_EQ(row_text(last), "main menu: BEGIN, 1 of 4");
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(last, 0));
    EXPECT_LE(woken, 3) << "more than one wake for the move";
    woken = waits_so_far();
    EXPECT_EQ(term.poll_input(300), std::nullopt);
    woken = waits_so_far() - woken;
    EXPECT_EQ(pty.output(seen.mark), "") << "sent again";
    EXPECT_LE(woken, 2) << "woke up with nothing to send";

    // The next key: its change and the focus at once, the old line gone; the new line later.
    put(0, 0, "BEGIN ", 0x07);
    put(1, 0, "OPTIN", 0x70);
    put(24, 0, "main menu: OPTIN, 2 of 4");
    screen.row = 1;
    term.present();
    take();
    EXPECT_EQ(row_text(1), "OPTIN");
    EXPECT_EQ(row_text(last), "~");
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(1, 0));
    pty.send("x");
    EXPECT_EQ(term.read_input(), console::Input{Byte{'x'}}) << "a key waits for no line";
    EXPECT_EQ(term.poll_input(150), std::nullopt);
    take();
    EXPECT_EQ(row_text(last), "main menu: OPTIN, 2 of 4");
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(last, 24));

    // A key that changes the line alone, or besides it only colours (a bar that moves, the
    // focus with it): the cursor stays at the old line's end, where Orca reads nothing, and
    // the old line's first character turns "~", so that the new line goes out as new text whole.
    std::string old_line = "main menu: OPTIN, 2 of 4";
    for (console::Attr bar : {console::Attr{0x70}, console::Attr{0x07}}) {
      put(1, 0, "OPTIN", bar);
      const std::string new_line = bar == 0x70 ? "main menu: OPTIN, 2 of 4; x" : "main menu: OPTIN, 2 of 4; y";
      put(24, 0, new_line);
      screen.row = bar == 0x70 ? 0 : 1;
      term.present();
      take();
      EXPECT_EQ(row_text(last), "~" + old_line.substr(1)) << int(bar);
      EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(last, static_cast<int>(old_line.size()))) << int(bar);
      EXPECT_EQ(term.poll_input(150), std::nullopt);
      take();
      EXPECT_EQ(row_text(last), new_line);
      EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(last, static_cast<int>(new_line.size())));
      old_line = new_line;
    }
  }
}

// A braille display shows the part of a line that holds the cursor, so once the line has been
// spoken the cursor goes to its start; but not after a key that makes Orca read where the
// cursor lands whenever it moves, where the move would be spoken.
TEST_F(TerminalTest, ReaderTakesTheCursorToTheLinesStartUnlessTheKeyReadsIt) {
  struct Row {
    const char* key;
    bool to_start;
  };
  const Row rows[] = {
      {"x", true},        {"\r", true},       {"\x1bOP", true},  // a letter, Enter, F1
      {"\x1b[A", false}, {"\x1b[B", false},  {"\x1b[C", false}, {"\x1b[D", false},
      {"\x1b[H", false}, {"\x1b[F", false},  {"\x1b[5~", false}, {"\x1b[6~", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.key)));
    screen = console::Screen{};
    Pty pty;
    terminal::Options options;
    options.reader = true;
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color", options);
    Watched seen(pty, 25);
    model::Terminal& shown = seen.shown;
    auto take = [&] { seen.take(); };
    put(0, 0, "BEGIN ", 0x70);
    term.present();
    take();
    pty.send(row.key);
    term.read_input();
    while (term.poll_input(0)) {
    }
    const std::string line = "row 13 open of 13, column 21 open of 21; row 1 of 3, column 2 of 3";
    put(24, 0, line);
    put(0, 0, "BEGIN ", 0x07);
    term.present();
    EXPECT_EQ(term.poll_input(300), std::nullopt);
    take();
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(24, static_cast<int>(line.size())));
    EXPECT_EQ(term.poll_input(500), std::nullopt);
    take();
    EXPECT_EQ(shown.text(24).substr(0, line.size()), line) << "the line changed";
    EXPECT_EQ(std::pair(shown.row(), shown.col()), std::pair(24, row.to_start ? 0 : static_cast<int>(line.size())));
  }
}

TEST_F(TerminalTest, OnlyEscAndQLeaveTheTooSmallNotice) {
  struct Row {
    const char* bytes;
    bool leaves;
  };
  const Row rows[] = {
      {"q", true},
      {"\x1b", true},      // a lone Esc, once its delay has passed
      {"Q", false},        // the notice names the lower case
      {"\x1bq", false},    // Alt-q: an extended key whose scan code is no q
      {"x\r ", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    Pty pty;
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
    term.present();
    pty.resize(20, 70);
    EXPECT_EQ(term.poll(50), std::nullopt);
    pty.send(row.bytes);
    ASSERT_TRUE(pty.arrived());
    bool threw = false;
    try {
      term.poll(100);
    } catch (const console::QuitRequested&) {
      threw = true;
    }
    EXPECT_EQ(threw, row.leaves);
    EXPECT_EQ(term.left_while_too_small(), row.leaves);
  }
}

TEST_F(TerminalTest, RestoresTheTerminalModes) {
  Pty pty;
  termios before{};
  tcgetattr(pty.slave_fd(), &before);
  {
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
    term.present();
    termios during{};
    tcgetattr(pty.slave_fd(), &during);
    EXPECT_NE(during.c_lflag, before.c_lflag) << "no echo, no line editing while playing";
    ASSERT_TRUE(before.c_iflag & IXON);
    EXPECT_FALSE(during.c_iflag & IXON) << "Ctrl-S would stop the output";
  }
  termios after{};
  tcgetattr(pty.slave_fd(), &after);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  std::string out = pty.output();
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "back from the alternate screen";
}

TEST_F(TerminalTest, AClosedTerminalEndsTheProgram) {
  for (bool blocking : {false, true}) {
    Pty pty;
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
    term.present();
    pty.hang_up();
    if (blocking) {
      EXPECT_THROW(term.read(), console::QuitRequested);  // rather than waiting for ever
    } else {
      int empty_polls = 0;
      try {
        for (; empty_polls < 100; ++empty_polls) term.poll(50);
      } catch (const console::QuitRequested&) {
      }
      EXPECT_LE(empty_polls, 1) << "the game waited on for keys from a terminal that is gone";
    }
  }
}

TEST_F(TerminalTest, RefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* r = fdopen(fds[0], "r");
  std::FILE* w = fdopen(fds[1], "w");
  try {
    terminal::Terminal term(screen, r, w, "xterm");
    ADD_FAILURE() << "started on a pipe";
  } catch (const terminal::StartError& e) {
    EXPECT_STREQ(e.what(), "standard input and output must be a terminal");
  }
  std::fclose(r);
  std::fclose(w);

  Pty pty;
  const struct {
    const char* term;
    const char* message;
  } rows[] = {
      {"no-such-terminal", "terminal type 'no-such-terminal' has no terminfo entry"},
      {"dumb", "terminal type 'dumb' cannot place the cursor"},
      {"", "the terminal type is not known: TERM is not set"},
  };
  for (const auto& row : rows) {
    try {
      terminal::Terminal term(screen, pty.in(), pty.out(), row.term);
      ADD_FAILURE() << "started on " << row.term;
    } catch (const terminal::StartError& e) {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

TEST_F(TerminalTest, TypedUtf8UnderTheCLocale) {
  // The locale only chooses the glyphs shown; the terminal still sends UTF-8.
  std::setlocale(LC_ALL, "C");
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  pty.send("\xd0\xb6y");
  EXPECT_EQ(term.read(), Byte{0xA6});  // ж
  EXPECT_EQ(term.read(), Byte{'y'});
}

int count(std::string_view s, std::string_view part) {
  int n = 0;
  for (auto at = s.find(part); at != std::string_view::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

TEST_F(TerminalTest, MouseReportingWhileTheGameOwnsTheScreen) {
  for (bool mouse : {true, false}) {
    Pty pty;
    {
      terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color", {.mouse = mouse});
      EXPECT_EQ(pty.output().find(kMouseOn), std::string::npos) << "on before the screen was taken";
      term.present();
      std::string out = pty.output();
      auto on = out.find(kMouseOn);
      EXPECT_EQ(on != std::string::npos, mouse) << testing::PrintToString(out.substr(0, 200));
      if (mouse) {
        EXPECT_LT(out.find("\x1b[?1049h"), on) << "on before the alternate screen";
      }
    }
    std::string out = pty.output();
    auto off = out.find(kMouseOff);
    EXPECT_EQ(off != std::string::npos, mouse) << "mouse " << mouse;
    if (mouse) {
      EXPECT_LT(off, out.find("\x1b[?1049l")) << "off only after leaving the alternate screen";
    }
    EXPECT_EQ(count(out, kMouseOn), mouse ? 1 : 0);
    EXPECT_EQ(count(out, kMouseOff), mouse ? 1 : 0);
  }
}

TEST_F(TerminalTest, MouseEventsInScreenCells) {
  using console::Mouse;
  const Mouse::Kind click = Mouse::Kind::click, up = Mouse::Kind::wheel_up;
  const struct {
    const char* what;
    int lines, cols;
    std::string sent;
    std::vector<console::Input> expected;
  } rows[] = {
      {"a click", 25, 80, "\x1b[<0;12;5M\x1b[<0;12;5m", {Mouse{click, 4, 11}}},
      {"the corners", 25, 80, "\x1b[<0;1;1M\x1b[<0;80;25M", {Mouse{click, 0, 0}, Mouse{click, 24, 79}}},
      {"X10", 25, 80, "\x1b[M %%", {Mouse{click, 4, 4}}},
      {"centred", 30, 100, "\x1b[<0;22;7M", {Mouse{click, 4, 11}}},
      {"beside the screen", 30, 100, "\x1b[<0;5;7M\x1b[<0;95;7M\x1b[<0;50;1M\x1b[<0;50;30M", {}},
      {"the wheel beside the screen", 30, 100, "\x1b[<64;5;1M", {Mouse{up, 0, 0}}},
      {"the last row of 24", 24, 80, "\x1b[<0;3;24M", {Mouse{click, 23, 2}}},
      {"too small", 20, 70, "\x1b[<0;3;3M\x1b[<64;3;3M", {}},
  };
  for (const auto& r : rows) {
    Pty pty(r.lines, r.cols);
    terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
    term.present();
    pty.send(r.sent + (r.lines < 24 ? "" : "z"));
    std::vector<console::Input> got;
    if (r.lines < 24) {
      while (auto in = term.poll_input(100)) got.push_back(*in);
    } else {
      for (console::Input in = term.read_input(); in != console::Input{Byte{'z'}}; in = term.read_input())
        got.push_back(in);
    }
    EXPECT_EQ(got, r.expected) << r.what;
  }
}

TEST_F(TerminalTest, IdleWaitsSleepAndSendNothing) {
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  put(0, 0, "BEGIN ", 0x70);
  term.present();
  std::size_t mark = pty.output().size();

  long woken = waits_so_far();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(term.poll_input(0), std::nullopt);
  EXPECT_LE(waits_so_far() - woken, 1) << "a wait of 0 slept";

  auto start = Clock::now();
  woken = waits_so_far();
  EXPECT_EQ(term.poll_input(400), std::nullopt);
  EXPECT_GE(Clock::now() - start, 400ms);
  // Seconds late, not milliseconds: a deadline rounded up to whole seconds or taken in the
  // wrong unit. A loaded machine is late by far less.
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_LE(waits_so_far() - woken, 2) << "woke up while waiting";

  std::thread typist([&pty] {
    std::this_thread::sleep_for(400ms);
    pty.send("x");
  });
  woken = waits_so_far();
  EXPECT_EQ(term.read_input(), console::Input{Byte{'x'}});
  EXPECT_LE(waits_so_far() - woken, 3) << "woke up while waiting";
  typist.join();

  EXPECT_EQ(pty.output(mark), "") << "sent something with nothing changed";
}

TEST_F(TerminalTest, AContinueFromElsewhereRedrawsTheScreen) {
  // Stopped and continued by someone else, the shell may have written over the game.
  Pty pty;
  terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
  put(0, 0, "BEGIN ", 0x70);
  term.present();
  std::size_t mark = pty.output().size();
  raise(SIGCONT);
  EXPECT_EQ(term.poll_input(20), std::nullopt);
  EXPECT_NE(pty.output(mark).find("BEGIN"), std::string::npos);
}

TEST_F(TerminalTest, CtrlZGivesTheTerminalBackAndTakesItAgain) {
  // In a child of its own, which the test watches stop and then continues.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &ws);
  std::string slave = ptsname(master);
  put(0, 0, "BEGIN ", 0x70);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);  // a group the test, its parent, keeps from being orphaned: it can stop
    int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    int key = -1;
    {
      terminal::Terminal term(screen, fdopen(fd, "r"), fdopen(dup(fd), "w"), "xterm-256color");
      term.present();
      raise(SIGTSTP);  // as Ctrl-Z does
      try {
        key = term.read();
      } catch (...) {
      }
      // The time away is told to the game once, and at least as long as the test kept it.
      auto away = term.consume_time_stopped();
      if (!away || *away < 1s || term.consume_time_stopped()) key = -1;
    }
    _exit(key == 'q' ? 0 : 1);
  }

  std::string out;
  auto collect = [&] {
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 20) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
  };
  // The child's state (stopped, ended) within a few seconds, or -1.
  auto wait_child = [&](int options) {
    int status = -1;
    for (auto end = Clock::now() + 5s; Clock::now() < end;) {
      collect();
      if (waitpid(pid, &status, WNOHANG | options) == pid) return status;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  };

  int status = wait_child(WUNTRACED);
  ASSERT_TRUE(status != -1 && WIFSTOPPED(status)) << "did not stop";
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  collect();
  auto on = out.find(kMouseOn);
  ASSERT_NE(on, std::string::npos);
  auto off = out.find(kMouseOff, on);
  ASSERT_NE(off, std::string::npos) << "stopped with the mouse reporting on";
  EXPECT_NE(out.find("\x1b[?1049l", off), std::string::npos) << "stopped in the alternate screen";

  std::size_t mark = out.size();
  std::this_thread::sleep_for(1100ms);  // away for more than a second
  kill(pid, SIGCONT);
  for (auto end = Clock::now() + 5s; Clock::now() < end && out.find(kMouseOn, mark) == std::string::npos;)
    collect();
  std::string back = out.substr(mark);
  EXPECT_NE(back.find("\x1b[?1049h"), std::string::npos) << "not back in the alternate screen";
  EXPECT_NE(back.find("BEGIN"), std::string::npos) << "not drawn again";
  EXPECT_NE(back.find(kMouseOn), std::string::npos) << "the mouse stayed off";
  termios modes{};
  tcgetattr(master, &modes);
  EXPECT_FALSE(modes.c_iflag & IXON) << "flow control came back with the resume";

  ASSERT_EQ(write(master, "q", 1), 1);
  status = wait_child(0);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "no key after the resume, or the time away was not told";
  close(master);
}

using TerminalDeathTest = TerminalTest;

TEST_F(TerminalDeathTest, ASignalWakesABlockedReadAndEndsByThatSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        terminal::install_quit_handlers();
        Pty pty;
        terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
        pthread_t reader = pthread_self();
        std::thread killer([reader] {
          std::this_thread::sleep_for(100ms);
          pthread_kill(reader, SIGTERM);
        });
        killer.detach();
        try {
          term.read();
        } catch (const console::QuitRequested&) {
          term.restore();
          terminal::reraise(terminal::quit_signal());
        }
        std::exit(3);
      },
      testing::KilledBySignal(SIGTERM), "");
}

// After a program on `pty` died: the modes it found are back, and it left the alternate
// screen and the mouse reporting it had entered.
void expect_put_back(Pty& pty, const termios& before) {
  pty.start_collecting();
  termios after{};
  tcgetattr(pty.slave_fd(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  std::string out = pty.output();
  auto entered = out.find("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos) << "left the alternate screen";
  EXPECT_NE(out.find(kMouseOff, out.find(kMouseOn)), std::string::npos) << "left the mouse reporting on";
}

// Every signal that ends a program by default and is sent to end one (by a person, a power
// failure, a CPU limit, a stray kill) ends it by that signal once the terminal is back.
TEST_F(TerminalDeathTest, EverySignalSentToEndTheProgramPutsTheTerminalBackFirst) {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT, SIGPWR, SIGXCPU, SIGUSR1,  SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGIO,  SIGPIPE, SIGSTKFLT, SIGRTMIN, SIGRTMAX};
  for (int sig : signals) {
    SCOPED_TRACE(sig >= SIGRTMIN ? "a real-time signal" : strsignal(sig));
    GTEST_FLAG_SET(death_test_style, "fast");
    Pty pty;
    termios before{};
    tcgetattr(pty.slave_fd(), &before);
    pty.stop_collecting();
    EXPECT_EXIT(
        {
          terminal::install_quit_handlers();
          terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
          term.present();
          raise(sig);
          try {
            term.read();
          } catch (const console::QuitRequested&) {
            if (terminal::quit_signal() != sig) std::exit(4);
            term.restore();
            terminal::reraise(sig);
          }
          std::exit(3);
        },
        testing::KilledBySignal(sig), "");
    expect_put_back(pty, before);
  }
}

TEST_F(TerminalDeathTest, ACrashStillPutsTheTerminalBack) {
  for (int sig : {SIGABRT, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(strsignal(sig));
    // Forked, so that this side keeps the pty and sees what the dying program left on it.
    GTEST_FLAG_SET(death_test_style, "fast");
    Pty pty;
    termios before{};
    tcgetattr(pty.slave_fd(), &before);
    pty.stop_collecting();
    EXPECT_EXIT(
        {
          terminal::Terminal term(screen, pty.in(), pty.out(), "xterm-256color");
          term.present();
          raise(sig);
          std::exit(3);
        },
        testing::KilledBySignal(sig), "");
    expect_put_back(pty, before);
  }
}

}  // namespace
