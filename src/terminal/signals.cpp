#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace terminal {

namespace {

volatile std::sig_atomic_t g_quit = 0;
volatile std::sig_atomic_t g_resize = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continue = 0;

// Every signal that ends a process by default and that a person or the system sends to end a
// program (the real-time ones too, see install_quit_handlers): the program ends by it once the
// terminal is restored, and keeps the game first unless it is SIGQUIT. The program sets no
// timer and writes to no pipe, so the timer signals and SIGPIPE can only come from a kill.
constexpr int kQuitSignals[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPIPE,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kScreenSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
// A crash: a fault of the program itself, after which nothing it holds can be trusted.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The self-pipe. It belongs to the process that made it: a forked child that installs
// handlers makes its own, or the two would wake each other.
volatile std::sig_atomic_t g_wake_write = -1;
int g_wake_read = -1;
pid_t g_wake_pid = 0;

void open_wake_pipe() {
  if (g_wake_read >= 0 && g_wake_pid == getpid()) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;  // then only the flags tell
  int old_read = g_wake_read;
  int old_write = g_wake_write;
  g_wake_write = fds[1];
  g_wake_read = fds[0];
  g_wake_pid = getpid();
  if (old_read >= 0) close(old_read);
  if (old_write >= 0) close(old_write);
}

void wake() {
  int saved = errno;  // a handler must leave errno as it found it
  if (g_wake_write >= 0) {
    char b = 0;
    ssize_t ignored = write(g_wake_write, &b, 1);  // a full pipe wakes the reader just as well
    (void)ignored;
  }
  errno = saved;
}

void on_quit(int sig) {
  if (!g_quit) g_quit = sig;  // the first one is the program's end; more change nothing
  wake();
}

void install_quit_handler(int sig, const struct sigaction& sa) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // started with it ignored (nohup): keep it so
  sigaction(sig, &sa, nullptr);
}

void on_screen(int sig) {
  if (sig == SIGWINCH) g_resize = 1;
  if (sig == SIGTSTP) g_suspend = 1;
  if (sig == SIGCONT) g_continue = 1;
  wake();
}

struct sigaction g_screen_before[std::size(kScreenSignals)];
bool g_screen_installed = false;

bool consume(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

// The crash path may only use async-signal-safe calls: write, tcsetattr, sigaction, sigprocmask,
// alarm, signal, raise.
int g_crash_fd = -1;
termios g_crash_modes{};
char g_crash_bytes[256];
std::size_t g_crash_len = 0;
bool g_crash_armed[std::size(kCrashSignals)] = {};

void on_crash_timer(int) {}

void on_crash(int sig) {
  if (g_crash_fd >= 0) {
    // A terminal that takes nothing (flow control, a reader gone) must not hold the crash up:
    // the write gives up after a second, interrupted by the alarm.
    struct sigaction sa {};
    sa.sa_handler = on_crash_timer;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    sigset_t timer;
    sigemptyset(&timer);
    sigaddset(&timer, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &timer, nullptr);
    alarm(1);
    ssize_t ignored = write(g_crash_fd, g_crash_bytes, g_crash_len);
    (void)ignored;
    alarm(0);
    tcsetattr(g_crash_fd, TCSANOW, &g_crash_modes);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_quit_handlers() {
  open_wake_pipe();
  struct sigaction sa {};
  sa.sa_handler = on_quit;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a write to a terminal that takes nothing must end with EINTR, or the
  // signal could never end the program (the self-pipe wakes the waits).
  sa.sa_flags = 0;
  for (int sig : kQuitSignals) {
    install_quit_handler(sig, sa);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_quit_handler(sig, sa);
}

int quit_signal() { return g_quit; }

void reraise(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // the default action of every quit signal ends the process; just in case
}

int signal_fd() { return g_wake_read; }

void drain_signal_fd() {
  int fd = signal_fd();
  if (fd < 0) return;
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

void install_screen_handlers() {
  open_wake_pipe();
  if (g_screen_installed) return;
  g_resize = 0;
  g_suspend = 0;
  g_continue = 0;
  struct sigaction sa {};
  sa.sa_handler = on_screen;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kScreenSignals); ++i) {
    int sig = kScreenSignals[i];
    sigaction(sig, nullptr, &g_screen_before[i]);
    // Started with Ctrl-Z ignored (no job control): it stays ignored.
    if (sig == SIGTSTP && g_screen_before[i].sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  g_screen_installed = true;
}

void remove_screen_handlers() {
  if (!g_screen_installed) return;
  for (std::size_t i = 0; i < std::size(kScreenSignals); ++i)
    sigaction(kScreenSignals[i], &g_screen_before[i], nullptr);
  g_screen_installed = false;
}

bool consume_resize() { return consume(g_resize); }
bool consume_suspend() { return consume(g_suspend); }
bool consume_continue() { return consume(g_continue); }

void stop_self() {
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set, before;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &before);
  // The shell sees the job stopped by SIGTSTP, as after any Ctrl-Z. In an orphaned process
  // group the kernel does not stop it, and this returns at once.
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

void arm_crash_restore(int fd, const termios& modes, std::string_view reset_bytes) {
  g_crash_modes = modes;
  g_crash_len = std::min(reset_bytes.size(), sizeof g_crash_bytes);
  std::copy_n(reset_bytes.data(), g_crash_len, g_crash_bytes);
  g_crash_fd = fd;
  struct sigaction sa {};
  sa.sa_handler = on_crash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = static_cast<int>(SA_RESETHAND);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction old {};
    sigaction(kCrashSignals[i], nullptr, &old);
    g_crash_armed[i] = old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO);
    if (g_crash_armed[i]) sigaction(kCrashSignals[i], &sa, nullptr);
  }
}

void disarm_crash_restore() {
  g_crash_fd = -1;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (g_crash_armed[i]) signal(kCrashSignals[i], SIG_DFL);
    g_crash_armed[i] = false;
  }
}

}  // namespace terminal
