// SPDX-License-Identifier: MIT
// The caller log, the printer and the debug capture file: the files the door writes its
// account of the visit into.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr int LOG_ENTRY_WIDTH = 62;
// Entries and printed lines are cut to this many characters first.
inline constexpr std::size_t LOG_TEXT_LIMIT = 128;

// One 62-character entry in the caller log (and the printer when its switch is on).
void log_line(std::string_view text);
// To the printer LPTn, without its ANSI sequences.
void print_line(std::string_view text);

void open_debug_file();
void close_debug_file();
// display's copy of every text into the capture file (nothing while it is closed).
void debug_file_write(std::string_view text);
// Resets the log module's own state (closes the debug file): tests.
void reset_caller_log();
