#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace terminal {

namespace {

volatile std::sig_atomic_t g_quit = 0;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_quit(int sig) { g_quit = sig; }

// The crash path may only use async-signal-safe calls: write, tcsetattr, signal, raise.
int g_crash_fd = -1;
termios g_crash_modes{};
char g_crash_bytes[256];
std::size_t g_crash_len = 0;
bool g_crash_armed[sizeof kCrashSignals / sizeof kCrashSignals[0]] = {};

void on_crash(int sig) {
  if (g_crash_fd >= 0) {
    ssize_t ignored = write(g_crash_fd, g_crash_bytes, g_crash_len);
    (void)ignored;
    tcsetattr(g_crash_fd, TCSANOW, &g_crash_modes);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_quit_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_quit;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read must come back and see the flag
  for (int sig : kQuitSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started with it ignored (nohup): keep it so
    sigaction(sig, &sa, nullptr);
  }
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
