// SPDX-License-Identifier: MIT
// The local console: "the program's standard output" of the door, where the DOS error
// reports, the usage lines and the fatal-error header go. Until the local screen binds it
// (to the screen writer), it writes to the process's standard output.
#pragma once

#include <string_view>

using ConsoleSink = void (*)(std::string_view text);

// Writes the text to the local console as it stands (line ends are the caller's).
void console_write(std::string_view text);
// Writes the text followed by CR LF.
void console_write_line(std::string_view text);
// Binds the local console to a sink; nullptr restores the process's standard output.
void set_console_sink(ConsoleSink sink);
// A line that says why the program ends early: written as console_write_line does, and given
// to the report sink (the local screen binds it), which takes it to where the operator reads
// it when the console is no terminal.
void console_report_line(std::string_view text);
void set_console_report_sink(ConsoleSink sink);
