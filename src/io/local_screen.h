// SPDX-License-Identifier: MIT
// The system operator's local screen: the BIOS video and keyboard services the door uses
// (1-based rows and columns), screen_writer (the driver bound to the program's standard
// output), console_out (DOS standard output through the ANSI console driver, the local copy
// of the caller's screen) and the two-row status line on rows 24 and 25.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint8_t ATTR_NORMAL = 7;         // light grey on black (start value)
inline constexpr std::uint8_t ATTR_BRIGHT = 15;        // bright white on black
inline constexpr std::uint8_t ATTR_STATUS = 112;       // black on light grey: the status line
inline constexpr std::uint8_t ATTR_STATUS_FLAG = 240;  // black on white, blinking
inline constexpr std::uint8_t SCREEN_ROWS = 25;
inline constexpr std::uint8_t SCREEN_COLUMNS = 80;
inline constexpr std::uint8_t STATUS_WINDOW_BOTTOM = 23;  // last text row under a status line

// Status-line layouts (the keys that choose them: Home, PgUp, PgDn).
inline constexpr int STATUS_NORMAL = 0;
inline constexpr int STATUS_KEY_HELP = 1;
inline constexpr int STATUS_AREAS = 2;
inline constexpr int STATUS_CALLER = 3;

// Where the operator's console lives.
enum class ConsolePlace {
    // The monitor and keyboard on standard output and input: full screen on a terminal,
    // teletype text otherwise (for a caller at the console alone); keys from a terminal or a
    // pipe.
    standard_streams,
    // Teletype text on standard error and no keyboard: the caller's line is standard input
    // or output (or error). When standard error is the caller's line too, or no terminal,
    // the text goes nowhere.
    standard_error,
    // No monitor and no keyboard here: the console is only offered to doorspy.
    offered_only,
};

struct LocalScreenState {
    std::uint8_t window_bottom = SCREEN_ROWS;   // last row of the text window (first is 1)
    std::uint8_t text_attribute = ATTR_NORMAL;  // attribute of screen_writer and the clears
    std::uint8_t held_scan_code = 0;            // second half of an extended key, 0 for none
    bool started = false;                       // local_screen_start has run
    ConsolePlace place = ConsolePlace::standard_streams;  // where the console is now
};

LocalScreenState& local_screen();
// Start values, a blank PC screen, a fresh ANSI console and no held key (tests); leaves the
// host terminal and the console binding alone.
void reset_local_screen();

// Program start: binds the local console (console_write) to screen_writer, opens the host
// terminal at the given place and installs the console's signal handling. Calling it again
// does nothing.
void local_screen_start(ConsolePlace place = ConsolePlace::standard_streams);
// Moves the console (once the caller's line is known); the picture is drawn again there. The
// console draws only on a terminal that is not the caller's: for a remote caller whose line
// is open, standard output or error that is a pipe or a file gets nothing.
void local_screen_move(ConsolePlace place);
// A console with no terminal of its own (the caller on stdio, or no terminal on 0, 1 and 2)
// offers itself to doorspy on the node's socket in the door directory, telling a "who" the
// caller's name. Nothing happens with a terminal, or when the socket cannot be made; when
// something else lies in the socket's place (a file, a directory, a symbolic link), the text
// returned says what, for the door to report (empty otherwise).
std::string local_console_offer(int node, std::string_view caller_name);

// A line for the BBS's log (the reason a door ends with an error): on standard error when no
// console is drawn on a terminal or on standard error, and standard error is not the caller's
// line.
void local_screen_report(std::string_view line);

// Shows what changed on the host terminal (it also happens before every idle wait and at
// exit).
void local_screen_present();

// INT 10h AH=2: the cursor to (column, row); values outside the screen are held at its edge.
void local_gotoxy(int column, int row);
// INT 10h AH=3: the cursor column and row.
int local_wherex();
int local_wherey();
// INT 10h AH=6 AL=0 over the whole screen in text_attribute, then the cursor home.
void local_clear_screen();
// INT 10h AH=6 AL=0 from the cursor to column 80 of its row, in text_attribute.
void local_clear_eol();
// INT 10h AH=6 AL=1 over rows 1 to window_bottom, columns 1 to 80, in text_attribute.
void local_scroll();

// window_bottom := 25.
void set_window_full();
// window_bottom := row (held to 1..25).
void set_window_bottom(int row);
void set_text_attribute(std::uint8_t attribute);

// INT 16h AH=1: a key waits, or the second half of an extended key is held.
bool local_key_pressed();
// The same for output that goes on without a wait: a keyboard just found quiet is not asked
// again for a few milliseconds.
bool local_key_glance();
// INT 16h AH=0: the held scan code if there is one; otherwise the next key's character, and
// when that is 0 its scan code is held for the next call (an extended key reads as 0, then
// its scan code). Waits for a key while the keyboard can still give one; without a keyboard
// (or after the end of a piped one) it returns 0 at once.
std::uint8_t local_read_key();

// The driver behind the program's standard output: writes the text with text_attribute in the
// window rows 1..window_bottom (BEL through console_out; BS, TAB, LF and CR move the cursor;
// every other byte is shown as its glyph). Reads the cursor once per call.
void screen_writer(std::string_view text);
void local_write(std::string_view text);
void local_write_char(char c);
// Beyond column n: the cursor to column n of its row; before it: spaces up to column n.
void local_move_to_column(int n);

// DOS standard output with the ANSI console driver: the local copy of caller output.
void console_out_write(std::string_view text);

// Draws layout `type` (STATUS_NORMAL, STATUS_KEY_HELP, STATUS_AREAS, STATUS_CALLER; any
// other value is the normal layout) on rows 24 and 25; a blank screen while the display flag
// is off.
void status_line(int type);
// The operator's display on or off. Off, the local screen goes blank at the next status-line
// redraw while the caller's text goes on onto a picture kept aside; on, that picture is the
// local screen again, so the operator sees the screen the caller has.
void set_local_display(bool on);
// Frees rows 24 and 25 for the status line and draws the normal layout.
void status_open();
// Gives rows 24 and 25 back to the text window and clears them.
void status_close();
