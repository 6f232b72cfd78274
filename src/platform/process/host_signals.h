// SPDX-License-Identifier: MIT
// The console's signals. SIGHUP, SIGTERM and SIGQUIT (what a BBS sends to end a door) and
// every other signal that ends a process restore the terminal's modes and then end the
// program as the signal would, unless the caller's line has claimed the first three (it then
// only marks the line hung up and the door ends its visit itself, saving the caller's files).
// SIGINT is ignored (a terminal in raw mode gives Ctrl-C as a key anyway), SIGPIPE is ignored
// (a closed monitor or line is seen as a failed write), SIGWINCH makes the monitor draw again.
// SIGTSTP puts the terminal back and stops the program, as full-screen programs do; once it is
// continued the terminal is set raw and drawn again.
#pragma once

namespace platform {

// Installs the handlers; calling it again does nothing.
void install_console_signals();

// Runs in the signal handler for SIGHUP, SIGTERM and SIGQUIT instead of ending the program; it must
// only do what a signal handler may (set a flag). nullptr gives the signals back.
using HangupHook = void (*)(int signal_number);
void set_hangup_hook(HangupHook hook);

// What the handler runs before a signal ends the program: puts the terminal back, using only
// calls a signal handler may make.
using SignalRestore = void (*)();
void set_signal_restore(SignalRestore restore);
// The same for the caller's line: puts a tty line's modes back.
void set_line_signal_restore(SignalRestore restore);
// The same for the console's socket: removes it from the door directory.
void set_socket_signal_cleanup(SignalRestore cleanup);

// True once after the host terminal's window changed size.
bool take_window_resize();
// True once after the program was continued (SIGCONT), as after a stop (SIGTSTP, which
// first puts the terminal back as it was): the terminal is then to be set and drawn again.
bool take_continue();

}  // namespace platform
