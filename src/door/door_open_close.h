// SPDX-License-Identifier: MIT
// Start-up and shutdown of a door visit: the command line, the BBS files read in order, the
// LOCAL run, the closing lines of a forced log-off, and what is left for the BBS at the end.
#pragma once

#include <optional>

// The command line's options that end the program before any visit: -h and -V (usage or
// version on standard output, 0) and a bad option (one line and the usage on standard error,
// 99), all at once and without touching a file. Nothing for a run.
std::optional<int> answer_without_visit(int argc, const char* const* argv);

// Program start, before any other door or game code: every DoorSession field to its initial
// value, then the command line (argv[0] is the program; the options of door_options.h before,
// between or after the positional parameters) and COMSPEC. Never fails.
void init_door_session(int argc, const char* const* argv);

// Makes the door ready for the caller. Ends the program (ProgramEnd) on a command-line error,
// an invalid PCBOARD.SYS, a BBS file that cannot be opened or a short USERS record.
void door_open();

// Writes the caller's data back as the visit's end requires and ends with exit code 0; a
// write-back that fails ends through the fatal-error path (99) instead.
[[noreturn]] void door_close(bool show_banner);

// The internal steps.
void setup_local_run();
void apply_config_letter();
void make_macro_names();
void log_off_caller();

// The banner door_close shows when asked to.
inline constexpr const char* DOOR_BANNER = "<Jambor 3.0 - door layer of the Zorvane game>";
