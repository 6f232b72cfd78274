// SPDX-License-Identifier: MIT
// The monitor: where the PC screen is shown on the host. On a terminal the 80x25 picture is
// drawn full screen (alternate screen, each cell's byte as its code page 437 glyph in UTF-8,
// attributes as 16-colour SGR, only changed cells redrawn, the cursor where the PC cursor
// is), and the terminal's modes are restored on every way out. Otherwise, and on a terminal
// whose TERM is unset or dumb (which says so once), it is teletype text: the glyphs in the
// order written, as UTF-8, with CR LF line ends and no escape sequences. Either way the host
// receives only the renderer's own bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/console/pc_screen.h"

namespace platform {

enum class MonitorMode {
    automatic,    // full screen when the output is a terminal that can draw, teletype otherwise
    full_screen,  // full screen on any descriptor (an 80x25 window is assumed off a terminal)
    teletype,
};

struct HostTerminal {
    bool open = false;
    int output_fd = -1;
    bool full_screen = false;
    bool entered = false;  // the full-screen picture was set up on the host (first showing)
    bool output_is_terminal = false;
    int rows = PC_ROWS;  // the host window, as far as it is drawn on
    int columns = PC_COLUMNS;
    // A window smaller than the picture says so on its last row, which then shows no cells.
    bool note_when_small = false;

    // What the host shows now (full screen).
    std::array<ScreenCell, PC_CELLS> shown{};
    bool shown_valid = false;
    int shown_row = -1;
    int shown_column = -1;
    std::uint64_t shown_changes = 0;
    std::int64_t shown_ms = 0;  // when the full screen was last shown (monotonic clock)

    std::string teletype_text;  // teletype glyphs not yet written
    std::string closing_lines;  // written on the terminal once the full screen is left
    std::uint64_t writes = 0;   // writes made to the host (one per showing)
    std::uint64_t bytes_written = 0;
    int wait_source = 0;
};

HostTerminal& host_terminal();
// Closes the monitor and the keyboard (restoring the terminal) and forgets the counters.
void reset_host_terminal();

// Opens the monitor on output_fd and the keyboard on keyboard_fd (-1: none). Joins the idle
// wait, which shows the screen before it sleeps. Closes a monitor already open first. A full
// screen is set up on the host at its first showing, so a monitor moved elsewhere before it
// showed anything leaves no byte behind.
void host_terminal_open(int output_fd, int keyboard_fd, MonitorMode mode = MonitorMode::automatic);
// Shows the screen a last time, restores the terminal and closes the keyboard.
void host_terminal_close();
// A line (UTF-8) for the terminal once the full screen is left at the close, where the
// operator still reads it: the alternate screen that showed it goes away then.
void host_terminal_keep_line(std::string_view line);
// Shows what changed since the last showing in one write; writes nothing when nothing
// changed. The idle wait shows a full screen by itself, at most every few tens of
// milliseconds and whenever it changed and the door goes to sleep.
void host_terminal_present();
// The next showing draws the whole picture.
void host_terminal_redraw();
// The monitor shows nothing from now on (what it had still goes out); the keyboard stays and
// the PC screen is kept as before.
void host_terminal_stop_showing();

// Sets the terminal on fd raw (no canonical input, echo, signals or flow control), saving
// its modes so that every way out (close, exit, SIGTERM, SIGHUP) puts them back. False when
// fd is no terminal.
[[nodiscard]] bool terminal_set_raw(int fd);
void terminal_restore(int fd);

}  // namespace platform
