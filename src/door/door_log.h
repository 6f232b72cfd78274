// The caller log, the printer, fatal errors with $door.err, the exit hook and the debug
// capture file.
#pragma once

#include <exception>
#include <string>
#include <string_view>

inline constexpr int LOG_ENTRY_WIDTH = 62;
inline constexpr int FATAL_EXIT_CODE = 99;
inline constexpr std::string_view ERROR_FILE = "$door.err";

// One 62-character entry in the caller log (and the printer when its switch is on).
void log_line(std::string_view text);
// Shown in white when show is true; logged indented by six spaces.
void log_event(std::string_view text, bool show);
// To the printer LPTn, without its ANSI sequences.
void print_line(std::string_view text);
// Copies a file; a full disk removes the copy and logs "Sorry, no disk space for ".
// True when the copy completed.
bool copy_file(std::string_view from, std::string_view to);

[[noreturn]] void fatal_error(std::string_view message);
[[noreturn]] void error_exit(std::string_view message);
[[noreturn]] void cant_open();

// main()'s catch hands the exception here. A ProgramEnd passes through with its code; a
// RuntimeError or any other exception becomes fatal_error("Runtime error: ...") (99) once
// door_open has installed the hook; before that it is the ordinary end with code 99.
int exit_hook(std::exception_ptr failure);
// The report text for a run-time failure: "Runtime error: " code " PC=" SSSS ":" OOOO.
std::string runtime_error_text(int code, unsigned segment, unsigned offset);

void open_debug_file();
void close_debug_file();
// display's copy of every text into the capture file (nothing while it is closed).
void debug_file_write(std::string_view text);
// Resets the log module's own state (closes the debug file): tests.
void reset_door_log();
