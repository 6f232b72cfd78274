// SPDX-License-Identifier: MIT
#include "io/caller_output.h"

#include <algorithm>
#include <array>

#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "io/sysop_keys.h"
#include "platform/console/ansi_console.h"
#include "session/caller_io_state.h"
#include "session/caller_log.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\a';
constexpr char LF = '\n';
constexpr char CTRL_K = 11;
// Below this row a text that would wrap is sent in pieces, so the local copy never wraps
// across the status rows.
constexpr int SPLIT_BELOW_ROW = 20;
constexpr int LAST_WINDOW_ROW = STATUS_WINDOW_BOTTOM;
constexpr int LAST_COLUMN = SCREEN_COLUMNS;

// While a screen file's lines are shown one after another the caller's bytes gather here and
// leave in blocks of this size: handing the line a few dozen bytes costs as much as a block.
constexpr std::size_t HELD_BLOCK = 16384;

struct HeldOutput {
    std::string bytes;
    int holders = 0;
};

HeldOutput held_output;

void release_held_output() {
    HeldOutput& held = held_output;
    if (held.bytes.empty()) return;
    // A message sent from inside the send's wait (the time limit's) gathers anew and follows.
    std::string block;
    block.swap(held.bytes);
    com_send(block);
    block.clear();
    if (held.bytes.empty()) held.bytes.swap(block);  // its room is kept for the next block
}

// Typed-ahead local keys are kept for get_key; Ctrl-K stops output; extended keys are the
// operator's.
void look_at_local_keyboard() {
    if (!local_key_glance()) return;
    // What the caller was shown goes to him before whatever the key starts.
    release_held_output();
    std::uint8_t key = local_read_key();
    if (key == 0) {
        sysop_key_pressed();
    } else if (key == CTRL_K) {
        abort_output();
    } else if (key != CARRIER_LOST_KEY) {
        caller_io().key_buffer.push_back(static_cast<char>(key));
    }
}

void local_copy(std::string_view text, int row) {
    const DoorSession& s = door_session();
    if (row > LAST_WINDOW_ROW && caller_io().status_shown) {
        local_gotoxy(local_wherex(), LAST_WINDOW_ROW);
        local_write("\n");
    }
    if (text.front() == LF) {
        local_write("\n");
        return;
    }
    if (text.front() == BEL && s.pcbsys.caller_alarm_char() != '-') text.remove_prefix(1);
    console_out_write(text);
}

// The caller's line and the capture file take each text whole; only the local copy is cut.
void send_to_caller(std::string_view text) {
    if (!door_session().local_caller) {
        HeldOutput& held = held_output;
        if (held.holders == 0) {
            com_send(text);
        } else {
            held.bytes.append(text);
            if (held.bytes.size() >= HELD_BLOCK) release_held_output();
        }
    }
    if (caller_io().file_output) debug_file_write(text);
}

// Whether a text copied locally from column x of row y is cut: below row 20 a text that would
// wrap is copied in pieces (up to column 79, the character that lands in column 80, the rest),
// so that it never wraps across the status rows.
bool copied_in_pieces(std::string_view text, int x, int y) {
    return y > SPLIT_BELOW_ROW && text.size() >= 2 &&
           static_cast<int>(text.size()) + x > LAST_COLUMN;
}

// The local copy of a text, cut as copied_in_pieces says.
void copy_locally(std::string_view text) {
    while (!text.empty()) {
        const int x = local_wherex();
        const int y = local_wherey();
        if (copied_in_pieces(text, x, y)) {
            const auto n = static_cast<std::size_t>(std::max(0, LAST_COLUMN - x));
            copy_locally(text.substr(0, n));
            local_copy(text.substr(n, 1), local_wherey());
            text.remove_prefix(n + 1);
            continue;
        }
        local_copy(text, y);
        return;
    }
}

// The local copy of a line and its CR LF. A line copied whole takes its CR in the same write:
// the CR moves no row, and the LF's check of the status rows, made before it moves one, puts
// the cursor back in the window as the CR's own check would have. The LF goes on its own, as
// the local screen's window scrolls on it.
void copy_line_locally(std::string_view text, std::string_view text_and_cr) {
    const int x = local_wherex();
    const int y = local_wherey();
    const bool whole = !text.empty() && text.front() != LF && !text_and_cr.empty() &&
                       !copied_in_pieces(text, x, y);
    if (whole) {
        local_copy(text_and_cr, y);
    } else {
        copy_locally(text);
        local_copy("\r", local_wherey());
    }
    local_copy("\n", local_wherey());
}

// The local copy goes onto the local screen or, while the display is off, onto the picture
// kept aside, which the display comes back with.
template <typename Copy>
void copy_onto_local_screen(Copy&& copy) {
    if (!com_port_state().door_echo) return;
    if (door_session().pcbsys.display_flag()) {
        copy();
        return;
    }
    platform::AsideScreenInUse aside;
    copy();
}

void copy_to_local_sinks(std::string_view text) {
    if (text.empty()) return;
    if (caller_io().printer_echo) print_line(text);
    copy_onto_local_screen([text] { copy_locally(text); });
}

}  // namespace

void display(std::string_view text) {
    look_at_local_keyboard();
    if (text.empty()) return;
    send_to_caller(text);
    copy_to_local_sinks(text);
}

void display_char(char c) {
    display(std::string_view(&c, 1));
}

void display_line(std::string_view text) {
    look_at_local_keyboard();
    com_wait_queued_at_most(COM_LOW_WATER);
    // The line and its CR LF reach the caller in one piece: a long screen is a send a line.
    std::array<char, 512> joined;
    if (text.size() + 2 <= joined.size()) {
        std::copy(text.begin(), text.end(), joined.begin());
        joined[text.size()] = '\r';
        joined[text.size() + 1] = '\n';
        send_to_caller(std::string_view(joined.data(), text.size() + 2));
    } else {
        send_to_caller(text);
        send_to_caller("\r\n");
    }
    // The printer and the local screen take the CR and the LF each on its own, as the
    // local screen's window scrolls on the LF alone.
    if (caller_io().printer_echo) {
        if (!text.empty()) print_line(text);
        print_line("\r");
        print_line("\n");
    }
    const std::string_view text_and_cr = text.size() + 2 <= joined.size()
                                             ? std::string_view(joined.data(), text.size() + 1)
                                             : std::string_view();
    copy_onto_local_screen([text, text_and_cr] { copy_line_locally(text, text_and_cr); });
    CallerIoState& io = caller_io();
    io.line_counter = static_cast<std::int16_t>(io.line_counter + 1);
    // Held lines have not reached the line yet: its carrier is looked at once a block leaves.
    const HeldOutput& held = held_output;
    if (held.holders == 0 || held.bytes.empty()) check_carrier();
}

void new_line() {
    display_line({});
}

CallerOutputHeld::CallerOutputHeld() {
    // The UART driver's ring takes no block at once: its output stays paced line by line.
    if (com_port_state().mode == DIRECT_MODE) return;
    holding_ = true;
    ++held_output.holders;
}

CallerOutputHeld::~CallerOutputHeld() {
    if (!holding_) return;
    if (--held_output.holders == 0) release_held_output();
}

void bell() {
    display_char(BEL);
}

void spaces(int n) {
    display(std::string(static_cast<std::uint8_t>(n), ' '));
}

void erase_line(int n) {
    if (door_session().ansi_graphics) {
        display("\r\x1b[K");
    } else {
        display("\r");
        spaces(n);
        display("\r");
    }
    reset_colour();
}

void clear_screen() {
    display("\x1b[2J");
}

void clear_to_eol() {
    display("\x1b[K");
}

void goto_xy(int column, int row) {
    std::string code(1, ESC);
    code += '[';
    code += int_to_text(static_cast<std::uint8_t>(row)).view();
    code += ';';
    code += int_to_text(static_cast<std::uint8_t>(column)).view();
    code += 'f';
    display(code);
}

std::string colour_code(int index) {
    CallerIoState& io = caller_io();
    std::string code;
    if (door_session().ansi_graphics && index >= 0 && index < static_cast<int>(COLOUR_COUNT)) {
        code = std::string(1, ESC) + "[" + io.colour_table[static_cast<std::size_t>(index)] + "m";
    }
    if (code == io.last_colour.view()) return {};
    io.last_colour = code;
    return code;
}

std::string red() {
    return colour_code(1);
}
std::string green() {
    return colour_code(2);
}
std::string yellow() {
    return colour_code(3);
}
std::string magenta() {
    return colour_code(5);
}
std::string cyan() {
    return colour_code(6);
}
std::string white() {
    return colour_code(7);
}
std::string plain() {
    return colour_code(8);
}

namespace {
// The code and the text form one text of at most 255 characters.
void display_coloured(const std::string& code, std::string_view text) {
    Text<255> joined(code);
    joined.append(text);
    display(joined);
}
}  // namespace

void display_red(std::string_view text) {
    display_coloured(red(), text);
}
void display_green(std::string_view text) {
    display_coloured(green(), text);
}
void display_yellow(std::string_view text) {
    display_coloured(yellow(), text);
}
void display_magenta(std::string_view text) {
    display_coloured(magenta(), text);
}
void display_cyan(std::string_view text) {
    display_coloured(cyan(), text);
}
void display_white(std::string_view text) {
    display_coloured(white(), text);
}

void reset_colour() {
    display(colour_code(0));
}

void abort_output() {
    com_flush_transmit();
    CallerIoState& io = caller_io();
    io.line_counter = ABORT_LINES;
    io.key_buffer = "\r";
}
