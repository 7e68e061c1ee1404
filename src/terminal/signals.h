#pragma once
// The program's own signal handlers. They only record what came (and wake a waiting poll()),
// so that the terminal is restored, suspended and resized in ordinary code.
#include <termios.h>

#include <string_view>

namespace terminal {

// The quit signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPWR, SIGXCPU, SIGUSR1, SIGUSR2, the
// timer signals, SIGIO, SIGPIPE, SIGSTKFLT and the real-time signals) only record that they
// came; the first one counts. Install before curses starts, or curses puts in handlers of its
// own that exit without the program's clean-up.
void install_quit_handlers();
// The signal that asked the program to end, or 0.
int quit_signal();
// Ends the process by `sig` with its default action, so the parent sees the right status.
[[noreturn]] void reraise(int sig);

// Readable once any handler here has run: a poll() that watches it beside the terminal cannot
// miss a signal that came just before it started waiting. -1 before any handler is installed.
int signal_fd();
// Empties it; the flags below say what came.
void drain_signal_fd();

// While the terminal is taken over: a change of window size (SIGWINCH), Ctrl-Z (SIGTSTP) and a
// continue (SIGCONT) are only recorded. Install before curses starts, so that it keeps its own
// handlers out; remove puts back what was there before.
void install_screen_handlers();
void remove_screen_handlers();
// Whether that signal came since the last call; the record of it is cleared.
bool consume_resize();
bool consume_suspend();
bool consume_continue();
// Stops the process the way Ctrl-Z does by default; returns once it is continued.
void stop_self();

// For a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS): what to write to the
// terminal and the terminal modes to put back before the process dies. Handlers go in only where nothing else
// (a sanitizer, a debugger's runtime) holds those signals.
void arm_crash_restore(int fd, const termios& modes, std::string_view reset_bytes);
void disarm_crash_restore();

}  // namespace terminal
