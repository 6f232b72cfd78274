// SPDX-License-Identifier: MIT
// Everything shown to the caller goes through display(): the caller's line, the debug
// capture file, the printer and the local copy, with the local keyboard looked at first.
#pragma once

#include <string>
#include <string_view>

void display(std::string_view text);
void display_char(char c);
// CR LF, one more line counted, then the carrier check.
void new_line();
void display_line(std::string_view text);

// While one lives, what display() sends the caller gathers and leaves in blocks (the local
// copy is made at once, and a local key sends what gathered first): for a file's lines shown
// one after another without waiting for the caller. The UART driver's output is not held.
class CallerOutputHeld {
  public:
    CallerOutputHeld();
    ~CallerOutputHeld();
    CallerOutputHeld(const CallerOutputHeld&) = delete;
    CallerOutputHeld& operator=(const CallerOutputHeld&) = delete;

  private:
    bool holding_ = false;
};
void bell();
// n is taken as an unsigned byte.
void spaces(int n);
// Removes the current line (a prompt and its answer): ESC[K with ANSI, else n spaces.
void erase_line(int n);
void clear_screen();
void clear_to_eol();
// Both arguments are taken as unsigned bytes; the sequence names the row first.
void goto_xy(int column, int row);

// The ANSI code for a colour index, or empty when ANSI is off or the colour is unchanged.
std::string colour_code(int index);
std::string red();
std::string green();
std::string yellow();
std::string magenta();
std::string cyan();
std::string white();
std::string plain();
void display_red(std::string_view text);
void display_green(std::string_view text);
void display_yellow(std::string_view text);
void display_magenta(std::string_view text);
void display_cyan(std::string_view text);
void display_white(std::string_view text);
// Displays the code of colour 0 (the BBS's default colour).
void reset_colour();

// Stops output at once: the transmit queue is emptied, paging marks output as stopped and
// the next key is Enter.
void abort_output();
