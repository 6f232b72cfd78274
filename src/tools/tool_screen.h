// SPDX-License-Identifier: MIT
// The maintenance tools' screen: the terminal they run in. On a terminal the PC colours become
// ANSI SGR codes and the screen can be cleared; when standard output is not a terminal the
// same text goes out plain, without any escape sequence. Every line ends CR LF. What is shown
// waits in the screen's buffer until screen_flush (or an answer is read), so that a long run of
// lines goes out in a few large writes.
#pragma once

#include <string>
#include <string_view>

struct ToolScreen {
    bool terminal = false;      // standard output is a terminal: colours and clearing
    bool echo_answers = false;  // standard input is no terminal: show what was read
    std::string pending;        // shown, not yet written
};

ToolScreen& tool_screen();
// Looks at the real standard streams (program start).
void reset_tool_screen();

// The SGR sequence for a PC text colour 0..15 (7 light grey, 10 light green, ...).
std::string sgr_for_pc_colour(int colour);

void screen_clear();
void screen_set_colour(int colour);
// The program's own text, without line end.
void screen_show(std::string_view text);
// The program's own text and CR LF.
void screen_show_line(std::string_view text = {});
// Text out of a file (a player's name, a date), code page 437: on a terminal each byte is
// shown as its character in UTF-8, control bytes included, so that no byte of the file reaches
// the terminal raw; plain output carries the bytes as they stand.
void screen_show_file_text(std::string_view cp437);
// Writes what waits in the buffer to standard output.
void screen_flush();
// The bytes waiting in the buffer.
std::size_t screen_pending();
// Reads the operator's answer (after writing what waits): the typed line, of which the first 255
// bytes are kept (a DOS line holds no more). A terminal echoes what is typed; otherwise the answer
// and CR LF are shown, so that a transcript reads the same. The end of input gives an empty answer.
std::string screen_read_answer();
