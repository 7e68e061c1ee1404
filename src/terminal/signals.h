#pragma once
// The program's own handlers for the signals that end it, so that the terminal is restored
// before the process goes.
#include <termios.h>

#include <string_view>

namespace terminal {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only record that they came. Install before curses starts,
// or curses puts in handlers of its own that exit without the program's clean-up.
void install_quit_handlers();
// The signal that asked the program to end, or 0.
int quit_signal();
// Ends the process by `sig` with its default action, so the parent sees the right status.
[[noreturn]] void reraise(int sig);

// For a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): what to write to the terminal and the
// terminal modes to put back before the process dies. Handlers go in only where nothing else
// (a sanitizer, a debugger's runtime) holds those signals.
void arm_crash_restore(int fd, const termios& modes, std::string_view reset_bytes);
void disarm_crash_restore();

}  // namespace terminal
