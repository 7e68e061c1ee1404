#include "cast.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "console/utf8.h"
#include "output.h"
#include "terminal.h"

namespace terminal {

namespace {

// The PC's 16 colours in the order terminals number them (black, red, green, yellow, blue,
// magenta, cyan, white, then the bright ones): PC brown is the terminal's yellow.
constexpr const char* kPalette =
    "#000000:#aa0000:#00aa00:#aa5500:#0000aa:#aa00aa:#00aaaa:#aaaaaa:"
    "#555555:#ff5555:#55ff55:#ffff55:#5555ff:#ff55ff:#55ffff:#ffffff";

constexpr std::array<int, 6> kWatched = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGWINCH, SIGCHLD};

int g_wake[2] = {-1, -1};
volatile pid_t g_program = 0;  // in the leader: where the quit signals go on to

void pass_on(int sig) {
  if (g_program > 0) ::kill(g_program, sig);
}
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_forward = 0;

void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH)
    g_resized = 1;
  else if (sig == SIGCHLD)
    g_child = 1;
  else
    g_forward = sig;
  char b = 0;
  ssize_t ignored = ::write(g_wake[1], &b, 1);  // a full pipe wakes the loop just as well
  (void)ignored;
  errno = saved;
}

std::string json_escape(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", b);
      out += e;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The length of the UTF-8 character at `p` (of `n` bytes): 0 when it is not one, -1 when it
// may be one that is cut off.
int char_length(const unsigned char* p, std::size_t n) {
  console::Utf8Decoder utf8;
  for (std::size_t k = 0; k < n; ++k) {
    switch (utf8.take(p[k])) {
      case console::Utf8Decoder::Step::more: continue;
      case console::Utf8Decoder::Step::done: return static_cast<int>(k + 1);
      default: return 0;
    }
  }
  return -1;
}

struct Saved {
  std::array<struct sigaction, kWatched.size()> actions{};
};

// The process that owns the pseudo-terminal as its controlling terminal (setsid): the program
// runs under it in a process group of its own, so that Ctrl-Z can stop it (the kernel stops no
// process group that is orphaned, and the owner's own group is). It stops when the program stops
// and ends as the program ends.
[[noreturn]] void lead(pid_t program) {
  g_program = program;
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) ::signal(sig, pass_on);
  for (;;) {
    int st = 0;
    if (::waitpid(program, &st, WUNTRACED) != program) {
      if (errno == EINTR) continue;
      std::_Exit(1);
    }
    if (WIFSTOPPED(st)) {
      ::kill(::getpid(), SIGSTOP);
      ::kill(program, SIGCONT);
    } else if (WIFSIGNALED(st)) {
      ::signal(WTERMSIG(st), SIG_DFL);
      ::raise(WTERMSIG(st));
      std::_Exit(128 + WTERMSIG(st));
    } else {
      std::_Exit(WEXITSTATUS(st));
    }
  }
}

}  // namespace

std::string json_text(std::string& bytes) {
  std::string valid;
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  while (i < bytes.size()) {
    int len = char_length(p + i, bytes.size() - i);
    if (len < 0) break;  // the rest of it comes with the next piece
    if (len == 0) {
      valid += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    valid.append(bytes, i, static_cast<std::size_t>(len));
    i += static_cast<std::size_t>(len);
  }
  bytes.erase(0, i);
  return json_escape(valid);
}

std::optional<int> run_cast(const std::string& file) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw StartError("standard input and output must be a terminal");
  std::FILE* cast = std::fopen(file.c_str(), "we");
  if (!cast) throw StartError("cannot write the cast " + file + ": " + std::strerror(errno));
  termios modes{};
  ::tcgetattr(STDIN_FILENO, &modes);
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) size = winsize{25, 80, 0, 0};

  auto fail = [&](const char* what) -> std::optional<int> {
    const int e = errno;
    std::fclose(cast);
    throw StartError(std::string(what) + ": " + std::strerror(e));
  };
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail("no pseudo-terminal for the cast");
  char name[256];
  if (::ptsname_r(master, name, sizeof name) != 0) return fail("no pseudo-terminal for the cast");
  // Held open here, so that the pseudo-terminal stays readable whatever the child does.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail("no pseudo-terminal for the cast");
  ::tcsetattr(slave, TCSANOW, &modes);
  ::ioctl(slave, TIOCSWINSZ, &size);
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("cannot start the cast");

  Saved saved;
  for (std::size_t k = 0; k < kWatched.size(); ++k) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(kWatched[k], &sa, &saved.actions[k]);
  }
  const pid_t child = ::fork();
  if (child < 0) return fail("cannot start the cast");
  if (child == 0) {
    // The program proper: its signals as it found them, the pseudo-terminal as its terminal.
    for (std::size_t k = 0; k < kWatched.size(); ++k) ::sigaction(kWatched[k], &saved.actions[k], nullptr);
    ::close(g_wake[0]);
    ::close(g_wake[1]);
    ::close(master);
    std::fclose(cast);
    ::setsid();
    const int tty = ::open(name, O_RDWR);
    if (tty < 0) std::_Exit(2);
    ::ioctl(tty, TIOCSCTTY, 0);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(tty, fd);
    if (tty > STDERR_FILENO) ::close(tty);
    ::close(slave);
    const pid_t program = ::fork();
    if (program < 0) std::_Exit(2);
    if (program > 0) lead(program);
    // The terminal's foreground from here; SIGTTOU held back, as this group is not yet it.
    ::setpgid(0, 0);
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return std::nullopt;
  }

  const auto start = std::chrono::steady_clock::now();
  std::fprintf(cast,
               "{\"version\": 2, \"width\": %d, \"height\": %d, \"timestamp\": %lld, \"env\": {\"TERM\": %s}, "
               "\"theme\": {\"fg\": \"#aaaaaa\", \"bg\": \"#000000\", \"palette\": \"%s\"}}\n",
               size.ws_col, size.ws_row, static_cast<long long>(std::time(nullptr)),
               json_escape(std::getenv("TERM") ? std::getenv("TERM") : "").c_str(), kPalette);
  termios raw = modes;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);

  std::string pending;  // output not yet in the cast: a character cut off between two reads
  bool written = true;
  auto output = [&](const char* p, std::size_t n) {
    write_all(STDOUT_FILENO, std::string_view(p, n));  // a terminal that has gone away still lets the child end
    pending.append(p, n);
    const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string text = json_text(pending);
    if (text.size() > 2 && std::fprintf(cast, "[%.6f, \"o\", %s]\n", at, text.c_str()) < 0) written = false;
  };
  auto drain = [&] {
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return;
      output(buf, static_cast<std::size_t>(n));
    }
  };

  int status = 0;
  bool input_open = true;
  for (bool running = true; running;) {
    pollfd fds[3] = {{master, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {input_open ? STDIN_FILENO : -1, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) drain();
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        write_all(master, std::string_view(buf, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_open = false;  // the terminal has gone away: so it does for the child
        ::kill(child, SIGHUP);
      }
    }
    if (!fds[1].revents) continue;
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
    if (g_resized) {
      g_resized = 0;
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) ::ioctl(master, TIOCSWINSZ, &size);
    }
    if (const int sig = g_forward) {
      g_forward = 0;
      ::kill(child, sig);
    }
    if (g_child) {
      g_child = 0;
      int st = 0;
      if (::waitpid(child, &st, WNOHANG | WUNTRACED) != child) continue;
      if (WIFSTOPPED(st)) {
        // Ctrl-Z stopped the program: so this process stops too, and the shell takes over.
        drain();
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
        ::raise(SIGTSTP);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
        ::kill(child, SIGCONT);
      } else {
        status = st;
        running = false;
      }
    }
  }
  drain();
  if (!pending.empty()) {
    pending = "\xEF\xBF\xBD";  // a character cut off for good shows as a replacement mark
    output("", 0);
  }
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
  ::close(master);
  ::close(slave);
  if (std::fclose(cast) != 0) written = false;
  if (!written) std::fprintf(stderr, "sumgrid: the cast in %s could not be written whole\n", file.c_str());
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace terminal
