// SPDX-License-Identifier: MIT
// The DOS program-execution service on the PC console: a program run with the console handed
// over to it (the operator's DOS shell).
#pragma once

#include <string_view>

namespace platform {

// INT 21h 4B00h with an empty command tail: runs the program at the host path `program` (no
// shell parses it) and waits for it to end. The console is handed over for the run: the host
// terminal goes back to the modes it had before the door took it, the child's standard input
// is the keyboard and its standard output the monitor (standard error too on a terminal), no
// other descriptor of the door is passed on, and the signals the door ignores are the child's
// defaults again. Afterwards the door takes the terminal again and the next showing draws the
// whole picture. A full-screen picture is gone from the terminal while the program runs, so
// `notice` (plain text) is written there first. False when the program could not be started
// (nothing is reported).
bool run_program(std::string_view program, std::string_view notice = {});

// The exit status of the last program run_program started (128 + the signal when a signal
// ended it); -1 before any.
int last_program_status();

}  // namespace platform
