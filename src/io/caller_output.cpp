// SPDX-License-Identifier: MIT
#include "io/caller_output.h"

#include <algorithm>
#include <array>
#include <vector>

#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "io/sysop_keys.h"
#include "platform/console/ansi_console.h"
#include "platform/console/console_offer.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"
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

// What a local copy depends on besides the local screen, as it was when the text was shown.
struct CopyFlags {
    bool status_shown = false;  // the status rows are kept free
    bool drop_bell = false;     // a BEL that starts a piece is not copied
};

CopyFlags copy_flags_now() {
    return {caller_io().status_shown, door_session().pcbsys.caller_alarm_char() != '-'};
}

void local_copy(std::string_view text, int row, CopyFlags flags) {
    if (row > LAST_WINDOW_ROW && flags.status_shown) {
        local_gotoxy(local_wherex(), LAST_WINDOW_ROW);
        local_write("\n");
    }
    if (text.front() == LF) {
        local_write("\n");
        return;
    }
    if (text.front() == BEL && flags.drop_bell) text.remove_prefix(1);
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
void copy_locally(std::string_view text, CopyFlags flags) {
    while (!text.empty()) {
        const int x = local_wherex();
        const int y = local_wherey();
        if (copied_in_pieces(text, x, y)) {
            const auto n = static_cast<std::size_t>(std::max(0, LAST_COLUMN - x));
            copy_locally(text.substr(0, n), flags);
            local_copy(text.substr(n, 1), local_wherey(), flags);
            text.remove_prefix(n + 1);
            continue;
        }
        local_copy(text, y, flags);
        return;
    }
}

// The local copy of a line and its CR LF. A line copied whole takes its CR in the same write:
// the CR moves no row, and the LF's check of the status rows, made before it moves one, puts
// the cursor back in the window as the CR's own check would have. The LF goes on its own, as
// the local screen's window scrolls on it.
void copy_line_locally(std::string_view text, std::string_view text_and_cr, CopyFlags flags) {
    const int x = local_wherex();
    const int y = local_wherey();
    const bool whole = !text.empty() && text.front() != LF && !text_and_cr.empty() &&
                       !copied_in_pieces(text, x, y);
    if (whole) {
        local_copy(text_and_cr, y, flags);
    } else {
        copy_locally(text, flags);
        local_copy("\r", local_wherey(), flags);
    }
    local_copy("\n", local_wherey(), flags);
}

// While nobody looks at the PC screen (no monitor shows it, no teletype takes its text, no
// doorspy is attached) the local copies are held back here and made only when something next
// reads or changes the screen, in the same order, with the flags they had: the screen is then
// what it would have been. Copies before one that clears the screen and stays on its first
// row are dropped once it is known that they leave nothing behind it but a rendition, which is
// kept instead; past a bound the held copies are made at once.
constexpr std::size_t HELD_COPIES_BOUND = 65536;

struct HeldCopy {
    std::size_t at = 0;  // the text's place in HeldCopies::bytes
    std::size_t size = 0;
    bool line = false;       // copied as a line: its CR follows it in bytes, then an LF
    bool cr_joined = false;  // the line's CR is copied in the same write
    CopyFlags flags;
};

struct HeldCopies {
    std::string bytes;
    std::vector<HeldCopy> copies;
    // The ANSI console's rendition and attribute where the held copies begin, when copies
    // before them were dropped.
    bool dropped = false;
    std::uint16_t rendition = 0;
    std::uint8_t attribute = 0;
    bool skimmable = false;  // the console was in the text state where the held copies begin
};

HeldCopies held_copies;

bool nobody_looks() {
    return platform::host_terminal().output_fd < 0 && !platform::console_attached() &&
           !platform::screen_has_teletype();
}

void make_held_copies() {
    HeldCopies& h = held_copies;
    if (h.dropped) {
        platform::AnsiConsole& a = platform::ansi_console();
        a.rendition = h.rendition;
        a.attribute = h.attribute;
    }
    for (const HeldCopy& c : h.copies) {
        const std::string_view text(h.bytes.data() + c.at, c.size);
        if (c.line) {
            const std::string_view text_and_cr =
                c.cr_joined ? std::string_view(h.bytes.data() + c.at, c.size + 1) : "";
            copy_line_locally(text, text_and_cr, c.flags);
        } else {
            copy_locally(text, c.flags);
        }
    }
    h.copies.clear();
    h.bytes.clear();
    h.dropped = false;
}

// A copy that clears the screen first and then keeps the cursor on the first row (a home
// sequence and fewer than 80 bytes of 32 and more): it leaves the same screen whatever the
// cursor and the cells were before it.
bool clears_and_stays_on_row_one(std::string_view text) {
    constexpr std::string_view CLEAR = "\x1b[2J";
    if (!text.starts_with(CLEAR)) return false;
    text.remove_prefix(CLEAR.size());
    for (std::string_view home : {std::string_view("\x1b[1;1H"), std::string_view("\x1b[H")}) {
        if (text.starts_with(home)) {
            text.remove_prefix(home.size());
            break;
        }
    }
    return text.size() < static_cast<std::size_t>(LAST_COLUMN) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 32; });
}

// Drops the held copies when all they leave past a screen clear is a rendition: no BEL, no
// saved cursor, no odd sequence, and no line feed (a piece that starts with one is copied as
// a line feed alone, and where the pieces fall depends on the cursor). The held bytes are
// what the ANSI console would read, in its order: the texts, each line's CR after it.
bool drop_held_copies() {
    HeldCopies& h = held_copies;
    if (!h.skimmable || h.bytes.find(LF) != std::string::npos) return false;
    platform::AnsiConsole a;
    a.rendition = h.rendition;
    a.attribute = h.attribute;
    if (!platform::ansi_console_skim(a, h.bytes)) return false;
    h.copies.clear();
    h.bytes.clear();
    h.dropped = true;
    h.rendition = a.rendition;
    h.attribute = a.attribute;
    return true;
}

void hold_copy(std::string_view text, bool line, bool cr_joined) {
    HeldCopies& h = held_copies;
    if (!h.copies.empty() && clears_and_stays_on_row_one(text) && !drop_held_copies())
        platform::screen_catch_up();
    if (h.copies.empty() && !h.dropped) {
        // Nothing is held back: the console is up to date.
        const platform::AnsiConsole& a = platform::ansi_console();
        h.rendition = a.rendition;
        h.attribute = a.attribute;
        h.skimmable = a.state == platform::AnsiState::text;
    }
    HeldCopy c;
    c.at = h.bytes.size();
    c.size = text.size();
    c.line = line;
    c.cr_joined = cr_joined;
    c.flags = copy_flags_now();
    h.bytes.append(text);
    if (line) h.bytes.push_back('\r');
    h.copies.push_back(c);
    platform::screen_owe_catch_up(make_held_copies);
    if (h.bytes.size() > HELD_COPIES_BOUND) platform::screen_catch_up();
}

// The local copy goes onto the local screen or, while the display is off, onto the picture
// kept aside, which the display comes back with.
// While nobody looks the copy onto the local screen is held back instead.
template <typename Copy, typename Hold>
void copy_onto_local_screen(Copy&& copy, Hold&& hold) {
    if (!com_port_state().door_echo) return;
    if (door_session().pcbsys.display_flag()) {
        if (nobody_looks()) {
            hold();
        } else {
            copy();
        }
        return;
    }
    platform::AsideScreenInUse aside;
    copy();
}

void copy_to_local_sinks(std::string_view text) {
    if (text.empty()) return;
    if (caller_io().printer_echo) print_line(text);
    copy_onto_local_screen([text] { copy_locally(text, copy_flags_now()); },
                           [text] { hold_copy(text, false, false); });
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
    copy_onto_local_screen(
        [text, text_and_cr] { copy_line_locally(text, text_and_cr, copy_flags_now()); },
        [text, text_and_cr] { hold_copy(text, true, !text_and_cr.empty()); });
    CallerIoState& io = caller_io();
    // A long file shown without pauses counts up to just below the stopped mark and stays there,
    // and non-stop output stays below every page length: only a stop ever stops output.
    if (io.line_counter >= 0 && io.line_counter < ABORT_LINES - 1) {
        io.line_counter = static_cast<std::int16_t>(io.line_counter + 1);
    }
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
