// SPDX-License-Identifier: MIT
#include "io/local_screen.h"

#include <algorithm>
#include <string>

#include "io/carrier_watch.h"
#include "io/serial_port.h"
#include "platform/console/ansi_console.h"
#include "platform/console/console_attach.h"
#include "platform/console/console_offer.h"
#include "platform/console/cp437.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"
#include "platform/line/host_line.h"
#include "platform/process/host_signals.h"
#include "platform/process/standard_streams.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/local_console.h"
#include "util/text_utils.h"

namespace {

constexpr char BEL = 7, BS = 8, TAB = 9, LF = 10, CR = 13;
constexpr int STATUS_ROW = 24;       // first row of the status line
constexpr int PAD_COLUMN = 79;       // "pad": the cursor to this column
constexpr int ACTIVITY_COLUMN = 66;  // the activity code's column on row 25
constexpr int DOOR_NAME_END = 67;    // door_name ends just before this column

// Whether standard error is the caller's line; before the line opens, judged by what either
// port's address names.
bool standard_error_reaches_caller() {
    const platform::HostLine& line = platform::host_line();
    return platform::line_is_open(line)
               ? platform::line_on_standard_stream(line, 2)
               : platform::line_address_standard_streams(caller_line_address(0))[2] ||
                     platform::line_address_standard_streams(caller_line_address(1))[2];
}

void open_place(ConsolePlace place) {
    local_screen().place = place;
    if (place == ConsolePlace::standard_error) {
        // Standard error is often the caller's own pty or socket, or the BBS's log: the
        // teletype text goes only to a terminal that is not the caller's, never reaching him as
        // a second copy of every screen nor filling a log with it.
        const bool shows = !standard_error_reaches_caller() && platform::descriptor_is_terminal(2);
        platform::host_terminal_open(shows ? 2 : -1, -1, platform::MonitorMode::teletype);
    } else if (place == ConsolePlace::offered_only) {
        platform::host_terminal_open(-1, -1, platform::MonitorMode::teletype);
    } else {
        platform::host_terminal_open(1, 0, platform::MonitorMode::automatic);
    }
}

// A remote caller's console is drawn only on a terminal: standard output that is a pipe or a
// file (a BBS's log) gets nothing once the caller's line is open. A caller at the console
// sees his visit wherever standard output goes.
void show_only_on_a_terminal() {
    // Stops the drawing only when every condition for it holds; a console already without output
    // (output_fd below 0) is left as it is.
    const platform::HostTerminal& t = platform::host_terminal();
    if (local_screen().place != ConsolePlace::standard_streams || door_session().local_caller ||
        !platform::line_is_open(platform::host_line()) || t.output_fd < 0 || t.output_is_terminal)
        return;
    platform::host_terminal_stop_showing();
}

// The status line's own writes: through screen_writer, but never into column 80 of row 25,
// where a glyph would wrap and scroll the whole screen up.
void status_write(std::string_view text) {
    if (local_wherey() == SCREEN_ROWS) {
        // With the cursor at column 70 there is room for 10 characters, which fill columns 70 to
        // 79; at column 80 the room is 0 and nothing is written.
        int room = std::max(0, SCREEN_COLUMNS - local_wherex());
        text = text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
    }
    screen_writer(text);
}

void status_line_end() {
    screen_writer("\r\n");
}
// Fills with spaces in the current attribute through column 78 and leaves the cursor on 79; text
// that has already run past 79 only has the cursor moved back.
void status_pad() {
    local_move_to_column(PAD_COLUMN);
}

// Starts a row with the node's id in bright, or one space on a single-node system. Leaves
// ATTR_STATUS set for what follows.
void node_mark() {
    const BbsSettings& bbs = door_session().bbs;
    if (bbs.multi_node) {
        set_text_attribute(ATTR_BRIGHT);
        status_write(bbs.node_id);
        status_write(" ");
        set_text_attribute(ATTR_STATUS);
    } else {
        status_write(" ");
    }
}

// YYMMDD shown as MM-DD-YY.
std::string date_mm_dd_yy(std::string_view yymmdd) {
    // "991231" becomes "12-31-99". A shorter date is padded to six characters first, since substr
    // throws when it starts beyond the end of the string.
    std::string d(yymmdd.substr(0, 6));
    d.resize(6, ' ');
    return d.substr(2, 2) + "-" + d.substr(4, 2) + "-" + d.substr(0, 2);
}

// Every key the operator has, PgUp and PgDn (the areas and the caller's details) among them,
// and F1, which like any key without an action brings the normal line back.
void draw_key_help() {
    status_write(" Alt- N=Next X=Exit F=FileOut I=FileIn P=PrtOn M=Nodes ");
    status_write("\x18\x19");
    status_write("=+/-5min F1=Back v");
    status_write(DOOR_VERSION);
    status_pad();
    status_line_end();
    status_write(" F3=Print F4=Page F5=Shell F7=Alarm F8=Logoff F9=Display F10=Chat PgUp/Dn=Info ");
}

// Phone numbers and expiry date go on row 24, the two comments on row 25, where status_write cuts
// whatever would reach column 80.
void draw_caller_details() {
    const BbsUserRecord& user = door_session().user;
    node_mark();
    status_write(" ");
    status_write(user.business_phone());
    status_write(" /  ");
    status_write(user.home_phone());
    status_write("  E/D: ");
    status_write(user.expiry_date());
    status_pad();
    status_line_end();
    status_write("  C1: ");
    status_write(user.comment1());
    status_write("   C2: ");
    status_write(user.comment2());
    status_pad();
}

void draw_areas() {
    node_mark();
    status_write("      M.........1.........2.........3.........4.........5.........6.........");
    status_pad();
    status_line_end();
    status_write(" Areas: ");
    // No conference memberships are loaded, so every conference shows as a space.
    for (int conference = 0; conference <= door_session().bbs.highest_conference; ++conference) {
        // The label takes 8 columns, so conference 0 stands in column 9 and conference 70 in
        // column 79; status_write drops the rest, however high the number goes.
        status_write(" ");
    }
    status_pad();
}

void draw_normal() {
    const DoorSession& s = door_session();
    const PcbSysImage& sys = s.pcbsys;
    const BbsUserRecord& user = s.user;
    const CallerIoState& io = caller_io();

    node_mark();
    status_write("(");
    status_write(s.baud_text);
    if (sys.error_corrected_flag()) status_write("G");
    status_write(") ");
    status_write(s.caller_name);
    status_write(" - ");
    status_write(user.city());
    // Right-aligns the door's name: one of 8 characters starts at column 59 and ends at 66. If the
    // city has already run past that column, the cursor goes back and the name overwrites its end.
    local_move_to_column(DOOR_NAME_END - static_cast<int>(s.door_name.size()));
    status_write(s.door_name);
    status_write(" ");
    status_write(sys.logon_time());
    set_text_attribute(ATTR_STATUS_FLAG);
    // Copied into a local because the one-character view needs an address that stays valid during
    // the write.
    const char flag = sys.sysop_next_flag();
    status_write(std::string_view(&flag, 1));
    set_text_attribute(ATTR_STATUS);
    status_write(time_text());
    status_write(" ");
    status_line_end();

    // The account figures appear only for a security level above 0; otherwise row 25 begins with
    // the flags.
    if (s.security > 0) {
        status_write(" (");
        status_write(date_mm_dd_yy(user.last_date_on()));
        status_write(")  #On=");
        status_write(int_to_text(user.times_on()));
        status_write("  Sec");
        status_write(int_to_text(user.last_conference()));
        status_write("=");
        status_write(int_to_text(s.security));
        status_write("  Up=");
        status_write(int_to_text(user.uploads()));
        status_write("/");
        status_write(kbytes_text(user.upload_bytes()));
        status_write("k  Dn=");
        status_write(int_to_text(user.downloads()));
        status_write("/");
        status_write(kbytes_text(user.download_bytes()));
        status_write("k");
    }
    // Letters inside the parentheses come from the PCBSYS flags, those after them from the door's
    // own output state, so a P can appear in both places.
    status_write("  (");
    if (sys.printer_flag()) status_write("P");
    if (sys.page_bell_flag()) status_write("B");
    if (sys.caller_alarm_flag()) status_write("A");
    status_write(")");
    if (io.printer_echo) status_write("P");
    if (io.file_output) status_write("F");
    local_move_to_column(ACTIVITY_COLUMN);
    status_write(std::string_view(&s.activity_code, 1));
    // These 13 characters follow the activity code in column 66 and end exactly at column 79.
    status_write(" (Home)=Help ");
}

}  // namespace

LocalScreenState& local_screen() {
    static LocalScreenState state;
    return state;
}

void reset_local_screen() {
    LocalScreenState& s = local_screen();
    // Both values must outlive the reset: with started cleared, the next local_screen_start would
    // open the terminal and install the signal handling a second time.
    bool started = s.started;
    ConsolePlace place = s.place;
    s = LocalScreenState{};
    s.started = started;
    s.place = place;
    platform::reset_pc_screen();
    platform::reset_ansi_console();
}

void local_screen_start(ConsolePlace place) {
    LocalScreenState& s = local_screen();
    if (s.started) return;
    s.started = true;
    set_console_sink(screen_writer);
    set_console_report_sink(local_screen_report);
    platform::install_console_signals();
    open_place(place);
}

void local_screen_move(ConsolePlace place) {
    // A console on standard error is placed anew: whether standard error is the caller's line
    // too is known once the line is open.
    if (place != local_screen().place || place == ConsolePlace::standard_error) open_place(place);
    // Needed even when the place stays the same, because the line may have opened since the last
    // call and a piped standard output must then fall silent.
    show_only_on_a_terminal();
}

std::string local_console_offer(int node, std::string_view caller_name) {
    const bool headless =
        local_screen().place != ConsolePlace::standard_streams ||
        (!platform::host_terminal().output_is_terminal && !platform::host_keyboard().terminal);
    if (!headless) return {};
    platform::console_offer_set_who(caller_name);
    std::string problem;
    if (platform::console_offer_open(platform::console_socket_name(node), problem)) return {};
    return problem;
}

void local_screen_report(std::string_view line) {
    const platform::HostTerminal& t = platform::host_terminal();
    // A full screen shows the line on the alternate screen, which goes at the end: the line
    // is written again below it then, where the operator reads it after the door.
    if (t.full_screen) {
        std::string glyphs;
        for (char c : line) glyphs += platform::cp437_utf8(static_cast<std::uint8_t>(c));
        platform::host_terminal_keep_line(glyphs);
    }
    // A console drawn on a terminal shows the line itself (and standard error may be that
    // terminal too).
    if ((t.output_fd >= 0 && t.output_is_terminal) || t.output_fd == 2 ||
        standard_error_reaches_caller())
        return;
    platform::write_standard_error(std::string(line) + "\n");
}

void local_screen_present() {
    platform::host_terminal_present();
}

void local_gotoxy(int column, int row) {
    // The BIOS call counts from 0 and takes the row first: column 1, row 1 becomes (0, 0).
    platform::bios_set_cursor(row - 1, column - 1);
}

int local_wherex() {
    return platform::bios_read_cursor().column + 1;
}

int local_wherey() {
    return platform::bios_read_cursor().row + 1;
}

void local_clear_screen() {
    // Scrolling by 0 lines blanks the whole rectangle. It covers all 25 rows whatever the window
    // bottom is, so a status line is wiped too.
    platform::bios_scroll_up(0, 0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1,
                             local_screen().text_attribute);
    local_gotoxy(1, 1);
}

void local_clear_eol() {
    platform::CursorPosition c = platform::bios_read_cursor();
    platform::bios_scroll_up(0, c.row, c.column, c.row, SCREEN_COLUMNS - 1,
                             local_screen().text_attribute);
}

void local_scroll() {
    const LocalScreenState& s = local_screen();
    // With the window bottom at 23 this moves BIOS rows 0 to 22 only, and the status line below
    // stays put.
    platform::bios_scroll_up(1, 0, 0, s.window_bottom - 1, SCREEN_COLUMNS - 1, s.text_attribute);
}

void set_window_full() {
    local_screen().window_bottom = SCREEN_ROWS;
}

void set_window_bottom(int row) {
    // Held to the range before it is narrowed to a byte: 300 gives 25, where narrowing first would
    // give 44.
    local_screen().window_bottom = static_cast<std::uint8_t>(std::clamp<int>(row, 1, SCREEN_ROWS));
}

void set_text_attribute(std::uint8_t attribute) {
    local_screen().text_attribute = attribute;
}

bool local_key_pressed() {
    // The held half is tested first because its key has already been taken from the keyboard,
    // which may report nothing waiting.
    return local_screen().held_scan_code != 0 || platform::bios_key_available();
}

bool local_key_glance() {
    return local_screen().held_scan_code != 0 || platform::bios_key_glance();
}

std::uint8_t local_read_key() {
    LocalScreenState& s = local_screen();
    if (s.held_scan_code != 0) {
        std::uint8_t scan = s.held_scan_code;
        s.held_scan_code = 0;
        return scan;
    }
    platform::BiosKey key = platform::bios_read_key();
    // Home, for example, reads as 0 and then as its scan code 71. When the scan code is 0 as well,
    // nothing is held and the next call asks the keyboard again.
    if (key.character == 0) s.held_scan_code = key.scan_code;
    return key.character;
}

void screen_writer(std::string_view text) {
    const LocalScreenState& s = local_screen();
    platform::CursorPosition c = platform::bios_read_cursor();
    int x = c.column + 1;
    int y = c.row + 1;
    for (char ch : text) {
        switch (ch) {
            case BEL:
                console_out_write(std::string_view(&ch, 1));
                break;
            case BS:
                // Only moves the cursor: the character there stays, and column 1 is the limit.
                if (x > 1) --x;
                break;
            // From column 1, (1 + 8) & 248 gives 8, and from column 8 it gives 16. From column 80
            // it gives 88, which the minimum holds at 80.
            case TAB:
                // Tab stops every 8 columns; the last one is column 80.
                x = std::min((x + 8) & 248, static_cast<int>(SCREEN_COLUMNS));
                break;
            case LF:
                // Scrolls only on the window's last row. Below the window the cursor still steps
                // down, but on row 25 it stays; the column is kept in each case.
                if (y == s.window_bottom) {
                    local_scroll();
                } else if (y < SCREEN_ROWS) {
                    ++y;
                }
                break;
            case CR:
                x = 1;
                break;
            default:
                platform::bios_write_char_attr(static_cast<std::uint8_t>(ch), s.text_attribute);
                // The wrap comes at once, not with the next character, so a glyph in column 80 of
                // the window's last row scrolls immediately.
                if (x == SCREEN_COLUMNS) {
                    x = 1;
                    if (y < s.window_bottom) {
                        ++y;
                    } else {
                        local_scroll();
                    }
                } else {
                    ++x;
                }
                break;
        }
        // Moved after each character, since the glyph write takes its position from the BIOS
        // cursor and the loop tracks x and y itself.
        platform::bios_set_cursor(y - 1, x - 1);
    }
}

void local_write(std::string_view text) {
    screen_writer(text);
}

void local_write_char(char c) {
    screen_writer(std::string_view(&c, 1));
}

void local_move_to_column(int n) {
    n = std::clamp<int>(n, 1, SCREEN_COLUMNS);
    int x = local_wherex();
    if (x > n) {
        local_gotoxy(n, local_wherey());
    } else if (x < n) {
        // From column 60 to 66 this writes 6 spaces, in columns 60 to 65, painted in the current
        // attribute. Column 80 is not written even for n = 80, so the line cannot wrap.
        screen_writer(std::string(static_cast<std::size_t>(n - x), ' '));
    }
}

void console_out_write(std::string_view text) {
    platform::ansi_console_write(text);
}

void status_line(int type) {
    caller_io().status_shown = true;
    // Comes before the cursor is read, because a lost carrier can show a message that moves it.
    check_carrier();
    int column = local_wherex();
    // A cursor on row 24 or 25 is brought back to 23, or the text that follows would run into the
    // panel.
    int row = std::min(local_wherey(), static_cast<int>(STATUS_WINDOW_BOTTOM));

    // The panel is no part of the running text a teletype monitor shows.
    platform::teletype_pause(true);
    // With the window still ending at row 23, a glyph in column 80 of row 24 would scroll the text
    // above instead of going on to row 25.
    set_window_full();
    local_gotoxy(1, STATUS_ROW);
    set_text_attribute(ATTR_STATUS);
    if (!door_session().pcbsys.display_flag()) {
        // The local screen stays blank while the display is off.
        set_text_attribute(ATTR_BRIGHT);
        local_clear_screen();
        // The old position belonged to text that is now wiped, so the cursor stays at the top
        // left.
        column = 1;
        row = 1;
    } else {
        switch (type) {
            case STATUS_KEY_HELP:
                draw_key_help();
                break;
            case STATUS_AREAS:
                draw_areas();
                break;
            case STATUS_CALLER:
                draw_caller_details();
                break;
            default:
                draw_normal();
                break;
        }
    }
    // The attribute in force before the call is not restored: text after a status line is bright.
    set_text_attribute(ATTR_BRIGHT);
    set_window_bottom(STATUS_WINDOW_BOTTOM);
    local_gotoxy(column, row);
    platform::teletype_pause(false);
}

void set_local_display(bool on) {
    PcbSysImage& sys = door_session().pcbsys;
    if (sys.display_flag() == on) return;
    if (on) {
        platform::aside_screen_bring_back();
    } else {
        platform::aside_screen_take();
    }
    sys.set_display_flag(on);
}

void status_open() {
    set_text_attribute(ATTR_BRIGHT);
    // Must run before the window shrinks: in a full window the line feeds scroll text on the last
    // two rows up, leaving those rows free for the panel.
    if (local_wherey() > STATUS_WINDOW_BOTTOM) screen_writer("\r\n\r\n");
    set_window_bottom(STATUS_WINDOW_BOTTOM);
    local_gotoxy(1, STATUS_WINDOW_BOTTOM);
    status_line(STATUS_NORMAL);
}

void status_close() {
    // Widens the window first, then blanks both rows in the current attribute. The cursor ends at
    // the start of row 23, just above the freed rows, where text goes on.
    set_window_full();
    local_gotoxy(1, SCREEN_ROWS);
    local_clear_eol();
    local_gotoxy(1, STATUS_ROW);
    local_clear_eol();
    local_gotoxy(1, STATUS_WINDOW_BOTTOM);
    caller_io().status_shown = false;
}
