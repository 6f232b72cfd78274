#include "io/caller_output.h"

#include <algorithm>

#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "io/sysop_keys.h"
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

// Typed-ahead local keys are kept for get_key; Ctrl-K stops output; extended keys are the
// operator's.
void look_at_local_keyboard() {
    if (!local_key_glance()) return;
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

void send_to_sinks(std::string_view text, int row) {
    const DoorSession& s = door_session();
    const CallerIoState& io = caller_io();
    if (!s.local_caller) com_send(text);
    if (io.file_output) debug_file_write(text);
    if (io.printer_echo) print_line(text);
    if (s.pcbsys.display_flag() && com_port_state().door_echo) local_copy(text, row);
}

}  // namespace

void display(std::string_view text) {
    look_at_local_keyboard();
    while (!text.empty()) {
        int x = local_wherex();
        int y = local_wherey();
        if (y > SPLIT_BELOW_ROW && text.size() >= 2 &&
            static_cast<int>(text.size()) + x > LAST_COLUMN) {
            std::size_t n = static_cast<std::size_t>(std::max(0, LAST_COLUMN - x));
            display(text.substr(0, n));
            display_char(text[n]);  // the character that lands in column 80
            text.remove_prefix(n + 1);
            continue;
        }
        send_to_sinks(text, y);
        return;
    }
}

void display_char(char c) {
    display(std::string_view(&c, 1));
}

void new_line() {
    com_wait_queued_at_most(COM_LOW_WATER);
    display_char('\r');
    display_char('\n');
    CallerIoState& io = caller_io();
    io.line_counter = static_cast<std::int16_t>(io.line_counter + 1);
    check_carrier();
}

void display_line(std::string_view text) {
    display(text);
    new_line();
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
