// SPDX-License-Identifier: MIT
#include "platform/console/host_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/console/cp437.h"
#include "platform/console/host_keyboard.h"
#include "platform/process/host_signals.h"
#include "platform/process/host_wait.h"

namespace platform {
namespace {

// Alternate screen, no automatic wrap, plain colours, cleared.
constexpr std::string_view ENTER_FULL_SCREEN = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[2J";
// Shows the cursor again as well, because a signal can arrive after a drawing has hidden it.
constexpr std::string_view LEAVE_FULL_SCREEN = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Bounds the gathered text when a long run of glyphs brings no line end.
constexpr std::size_t TELETYPE_FLUSH_SIZE = 4096;
// A full screen is drawn from the idle wait at most this often: a long screen for the caller
// changes the picture thousands of times a second, and the operator sees it at this pace.
constexpr std::int64_t SHOWING_INTERVAL_MS = 30;

// The monotonic clock keeps the showing interval right when the system time is set.
std::int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// PC colour -> ANSI colour number.
constexpr std::array<int, 8> ANSI_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

// An fd of -1 marks a free slot; modes means something only while fd is 0 or more.
struct SavedModes {
    int fd = -1;
    termios modes{};
};
// The terminals set raw (the keyboard's, perhaps the monitor's): read by the signal handler.
std::array<SavedModes, 2> saved_modes;
// Set at the first full-screen showing and back to -1 on leaving, so the handler writes the
// leaving sequence only while there is a picture to leave.
volatile int full_screen_fd = -1;

// Keeps to tcsetattr and write, which a signal handler may call, and to plain globals. The slots
// stay filled, so resume_after_stop can still find the terminals after a stop.
void restore_in_signal() {
    for (const SavedModes& s : saved_modes) {
        if (s.fd >= 0) tcsetattr(s.fd, TCSANOW, &s.modes);
    }
    int fd = full_screen_fd;
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, LEAVE_FULL_SCREEN.data(), LEAVE_FULL_SCREEN.size());
        (void)ignored;
    }
}

// Carries on after a partial write or an interrupted one. When a non-blocking descriptor is full
// it waits up to a second for room and then gives up with false.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 1000) > 0) continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// After a failed write the host may hold only part of the picture, so the copy in shown is no
// longer trusted and the next showing draws everything.
void send(HostTerminal& t, std::string_view bytes) {
    if (bytes.empty() || t.output_fd < 0) return;
    ++t.writes;
    t.bytes_written += bytes.size();
    if (!write_all(t.output_fd, bytes)) t.shown_valid = false;
}

// Why a terminal gets plain lines instead of the full screen: one whose type says it cannot
// move the cursor (TERM unset, empty or dumb). Empty when it can.
std::string_view plain_terminal_reason() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "TERM is not set";
    if (std::string_view(term) == "dumb") return "TERM is dumb";
    return {};
}

// The notice that the console is plain lines on this terminal, once in the program's life.
void say_plain_lines_once(HostTerminal& t, std::string_view reason) {
    static bool said = false;
    if (said) return;
    said = true;
    send(t, std::string(reason) + ": the console is shown as plain lines, not full screen\r\n");
}

// The text is cleared even when the write failed, so a dead output cannot make it grow.
void flush_teletype() {
    HostTerminal& t = host_terminal();
    send(t, t.teletype_text);
    t.teletype_text.clear();
}

void teletype_glyph(std::uint8_t c) {
    HostTerminal& t = host_terminal();
    t.teletype_text += cp437_utf8(c);
    if (t.teletype_text.size() >= TELETYPE_FLUSH_SIZE) flush_teletype();
}

void teletype_line_end() {
    host_terminal().teletype_text += "\r\n";
    flush_teletype();
}

// Takes n of 0 or more. Digits come out lowest first and are appended in reverse; the do loop
// makes 0 give one digit.
void append_number(std::string& out, int n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out += digits[--len];
}

// ANSI positions count from 1, so row 0, column 0 becomes ESC[1;1H.
void append_cursor(std::string& out, int row, int column) {
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
}

// The low four bits are the foreground, the next three the background and the top bit blinking.
// Attribute 0x1E gives 90 + 3 and 40 + 4, so ESC[0;93;44m. The leading 0 clears a blink left by
// the previous attribute.
void append_attribute(std::string& out, std::uint8_t attribute) {
    int fore = attribute & 0x0F;
    int back = (attribute >> 4) & 0x07;
    out += "\x1b[0;";
    if (attribute & 0x80) out += "5;";
    append_number(out, (fore & 8 ? 90 : 30) + ANSI_COLOUR[static_cast<std::size_t>(fore & 7)]);
    out += ';';
    append_number(out, 40 + ANSI_COLOUR[static_cast<std::size_t>(back)]);
    out += 'm';
}

// A window larger than the PC screen is capped at 80x25; a smaller one shows the top left part.
// Off a terminal, or when the size is unknown or zero, 80x25 stands.
void query_size(HostTerminal& t) {
    t.rows = PC_ROWS;
    t.columns = PC_COLUMNS;
    winsize ws{};
    if (t.output_is_terminal && ::ioctl(t.output_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0) {
        t.rows = std::min<int>(ws.ws_row, PC_ROWS);
        t.columns = std::min<int>(ws.ws_col, PC_COLUMNS);
    }
}

bool window_is_small(const HostTerminal& t) {
    return t.rows < PC_ROWS || t.columns < PC_COLUMNS;
}

// The last row of a small window, in the status line's colours: what the window lacks.
void append_small_note(std::string& out, const HostTerminal& t) {
    std::string note = " This terminal is " + std::to_string(t.columns) + "x" +
                       std::to_string(t.rows) + ": the screen is 80x25 and is cut here ";
    note.resize(static_cast<std::size_t>(t.columns), ' ');
    append_cursor(out, t.rows - 1, 0);
    append_attribute(out, 0x70);
    out += note;
}

void present_full_screen(HostTerminal& t) {
    PcScreen& s = pc_screen();
    if (take_window_resize()) {
        query_size(t);
        t.shown_valid = false;
    }
    if (t.shown_valid && s.changes == t.shown_changes && s.bells == 0) return;
    const bool noted = t.note_when_small && window_is_small(t);
    const int cell_rows = noted ? t.rows - 1 : t.rows;

    std::string out;
    if (!t.entered) {
        out += ENTER_FULL_SCREEN;
        t.entered = true;
        full_screen_fd = t.output_fd;
    }
    if (!t.shown_valid) out += "\x1b[0m\x1b[2J";
    int at_row = -1, at_column = -1;
    int attribute = -1;
    bool drew = false;
    if (noted && !t.shown_valid) {
        out += "\x1b[?25l";
        drew = true;
        append_small_note(out, t);
    }
    for (int row = 0; row < cell_rows; ++row) {
        for (int column = 0; column < t.columns; ++column) {
            std::size_t i = static_cast<std::size_t>(row * PC_COLUMNS + column);
            const ScreenCell& cell = s.cells[i];
            if (t.shown_valid && t.shown[i] == cell) continue;
            if (!drew) {
                out += "\x1b[?25l";  // no cursor flying about while cells are drawn
                drew = true;
            }
            if (row != at_row || column != at_column) append_cursor(out, row, column);
            if (cell.attribute != attribute) {
                append_attribute(out, cell.attribute);
                attribute = cell.attribute;
            }
            out += cp437_utf8(cell.character);
            t.shown[i] = cell;
            at_row = row;
            at_column = column + 1;
        }
    }
    int row = std::min(s.cursor_row, std::max(cell_rows, 1) - 1);
    int column = std::min(s.cursor_column, t.columns - 1);
    if (drew || row != t.shown_row || column != t.shown_column) {
        append_cursor(out, row, column);
        if (drew) out += "\x1b[?25h";
    }
    if (s.bells > 0) out += '\a';
    s.bells = 0;
    t.shown_ms = now_ms();
    t.shown_valid = true;
    t.shown_row = row;
    t.shown_column = column;
    t.shown_changes = s.changes;
    send(t, out);
}

void close_at_exit() {
    host_terminal_close();
}

// With ICRNL off, Enter arrives as 13 rather than 10. VMIN 1 and VTIME 0 let a read return as soon
// as one byte is there. Output flags are left as they were.
termios raw_modes(const termios& modes) {
    termios raw = modes;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// After a stop (which put the terminals back as they were) and SIGCONT: the terminals are set
// raw again and the full screen is set up and drawn whole.
void resume_after_stop(HostTerminal& t) {
    // The slots hold the original modes, so the raw ones are worked out afresh and the originals
    // stay available for the final restore.
    for (const SavedModes& slot : saved_modes) {
        if (slot.fd < 0) continue;
        termios raw = raw_modes(slot.modes);
        tcsetattr(slot.fd, TCSANOW, &raw);
    }
    if (t.full_screen) {
        t.entered = false;
        t.shown_valid = false;
    }
    host_terminal_present();
}

// Milliseconds until the idle wait is to show the full screen; -1 when nothing waits to be
// shown (or the monitor is teletype text, which goes out as it comes).
int showing_due_in_ms() {
    HostTerminal& t = host_terminal();
    const PcScreen& s = pc_screen();
    if (!t.open || !t.full_screen) return -1;
    if (t.shown_valid && s.changes == t.shown_changes && s.bells == 0) return -1;
    const std::int64_t since = now_ms() - t.shown_ms;
    // A change 12 ms after the last showing is due in 18 ms; after 30 ms or more it is due at
    // once.
    return since >= SHOWING_INTERVAL_MS ? 0 : static_cast<int>(SHOWING_INTERVAL_MS - since);
}

}  // namespace

HostTerminal& host_terminal() {
    static HostTerminal terminal;
    return terminal;
}

void reset_host_terminal() {
    // Closing comes first, because the assignment below forgets the descriptor and the wait source
    // that closing needs.
    host_terminal_close();
    host_terminal() = HostTerminal{};
}

bool terminal_set_raw(int fd) {
    if (fd < 0 || !::isatty(fd)) return false;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    SavedModes* slot = nullptr;
    for (SavedModes& s : saved_modes) {
        // A second call for the same terminal keeps the first saved modes; saving again would
        // record the raw modes as the ones to go back to.
        if (s.fd == fd) return true;
        if (!slot && s.fd < 0) slot = &s;
    }
    if (!slot) return false;
    termios raw = raw_modes(modes);
    slot->modes = modes;
    slot->fd = fd;  // saved before the change, so a signal in between still restores
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        slot->fd = -1;
        return false;
    }
    return true;
}

void terminal_restore(int fd) {
    for (SavedModes& s : saved_modes) {
        // Free slots also hold -1, so the test on fd keeps a call with -1 from matching them.
        if (s.fd == fd && fd >= 0) {
            tcsetattr(fd, TCSANOW, &s.modes);
            s.fd = -1;
        }
    }
}

void host_terminal_open(int output_fd, int keyboard_fd, MonitorMode mode) {
    static bool exit_hooked = false;
    HostTerminal& t = host_terminal();
    host_terminal_close();
    if (!exit_hooked) {
        exit_hooked = true;
        // Everything the exit hook uses must outlive it: statics made before the hook is
        // registered are destroyed after it runs.
        pc_screen();
        host_keyboard();
        remove_wait_source(0);
        std::atexit(close_at_exit);
    }
    set_signal_restore(restore_in_signal);

    t.open = true;
    t.output_fd = output_fd;
    t.output_is_terminal = output_fd >= 0 && ::isatty(output_fd);
    const std::string_view plain_reason = t.output_is_terminal ? plain_terminal_reason() : "";
    t.full_screen =
        output_fd >= 0 &&
        (mode == MonitorMode::full_screen ||
         (mode == MonitorMode::automatic && t.output_is_terminal && plain_reason.empty()));
    if (mode == MonitorMode::automatic && !plain_reason.empty())
        say_plain_lines_once(t, plain_reason);
    t.shown_valid = false;
    t.shown_row = t.shown_column = -1;
    t.teletype_text.clear();
    PcScreen& s = pc_screen();
    s.bells = 0;
    t.entered = false;
    if (t.full_screen) {
        query_size(t);
        s.teletype = TeletypeSink{};
    } else if (output_fd < 0) {
        // Nothing is shown anywhere: the running text is not gathered glyph by glyph either.
        s.teletype = TeletypeSink{};
    } else {
        s.teletype = TeletypeSink{teletype_glyph, teletype_line_end};
        s.teletype_row = s.cursor_row;
        s.teletype_line_used = false;
    }

    host_keyboard_open(keyboard_fd);

    WaitSource source;
    source.has_pending = [] {
        if (take_continue()) {
            resume_after_stop(host_terminal());
            return false;
        }
        // A window that changed size is drawn again whole at once, for what it now holds.
        if (take_window_resize()) {
            HostTerminal& t = host_terminal();
            if (t.full_screen) {
                query_size(t);
                t.shown_valid = false;
            }
            host_terminal_present();
            return false;
        }
        // Shows the screen before the wait sleeps, a full screen when its time has come.
        if (!host_terminal().full_screen || showing_due_in_ms() == 0) host_terminal_present();
        return false;
    };
    source.due_in_ms = showing_due_in_ms;
    t.wait_source = add_wait_source(std::move(source));
}

void host_terminal_close() {
    HostTerminal& t = host_terminal();
    if (!t.open) return;
    if (!t.full_screen || t.entered) host_terminal_present();
    host_keyboard_close();
    if (t.wait_source != 0) remove_wait_source(t.wait_source);
    t.wait_source = 0;
    if (t.full_screen) {
        full_screen_fd = -1;
        if (t.entered) send(t, LEAVE_FULL_SCREEN);
        t.entered = false;
        send(t, t.closing_lines);
    } else {
        flush_teletype();
    }
    t.closing_lines.clear();
    pc_screen().teletype = TeletypeSink{};
    t.open = false;
    t.full_screen = false;
    t.output_fd = -1;
}

void host_terminal_keep_line(std::string_view line) {
    HostTerminal& t = host_terminal();
    if (!t.open || !t.full_screen) return;
    t.closing_lines += line;
    t.closing_lines += "\r\n";
}

void host_terminal_present() {
    HostTerminal& t = host_terminal();
    if (!t.open) return;
    if (t.full_screen) {
        present_full_screen(t);
    } else {
        pc_screen().bells = 0;  // a teletype log has no bell
        flush_teletype();
    }
}

void host_terminal_redraw() {
    // Leaves entered alone, so the next showing clears and redraws without entering the alternate
    // screen again.
    host_terminal().shown_valid = false;
}

// The monitor stays open, with its wait source and the keyboard in place. With the sink detached
// and output_fd at -1, later text is not gathered and send returns at once.
void host_terminal_stop_showing() {
    HostTerminal& t = host_terminal();
    if (!t.open || t.output_fd < 0) return;
    host_terminal_present();
    if (t.full_screen) {
        full_screen_fd = -1;
        if (t.entered) send(t, LEAVE_FULL_SCREEN);
        t.entered = false;
    }
    pc_screen().teletype = TeletypeSink{};
    t.full_screen = false;
    t.output_is_terminal = false;
    t.output_fd = -1;
}

}  // namespace platform
