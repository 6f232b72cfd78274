// SPDX-License-Identifier: MIT
#include "io/local_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console_test_support.h"
#include "platform/console/ansi_console.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"
#include "util/local_console.h"

using console_test::attribute_at;
using console_test::row_text;

namespace {

// Drives the local PC screen and checks its cells, attributes and cursor, the keys read at the
// console and the bytes that reach the host terminal. Text goes in through screen_writer, which
// draws escapes as glyphs, or through console_out_write, which obeys them; both end up in the one
// grid that row_text and attribute_at read. Pipes stand in for the keyboard and the terminal.
// Screen, cursor, window and terminal are global state, so the fixture resets them before and
// after each test.
std::string padded(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

class LocalScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { console_test::reset_console(); }
    void TearDown() override { console_test::reset_console(); }

    // Rows 1..25 hold the letters A..Y.
    void fill_rows() {
        // Each row is reached by a cursor move instead of a line end, so filling row 25 scrolls
        // nothing.
        for (int r = 1; r <= 25; ++r) {
            local_gotoxy(1, r);
            screen_writer(std::string(1, static_cast<char>('A' + r - 1)));
        }
    }
};

TEST_F(LocalScreenTest, LineEndOnTheWindowsLastRowScrollsOnlyTheWindow) {
    fill_rows();
    set_window_bottom(23);
    local_gotoxy(5, 23);
    // LF moves down without returning to column 1, so the cursor stays in column 5. Row 1 loses
    // its A and the W of row 23 moves up to row 22.
    screen_writer("\n");
    EXPECT_EQ(row_text(1), padded("B"));
    EXPECT_EQ(row_text(22), padded("W"));
    EXPECT_EQ(row_text(23), padded(""));
    EXPECT_EQ(row_text(24), padded("X"));  // the status rows are left alone
    EXPECT_EQ(row_text(25), padded("Y"));
    EXPECT_EQ(local_wherex(), 5);
    EXPECT_EQ(local_wherey(), 23);

    // Column 80 of row 23: the glyph lands, the cursor wraps to column 1 and the window
    // scrolls.
    fill_rows();
    // The window still ends at row 23, as filling the rows does not change it.
    local_gotoxy(80, 23);
    screen_writer("!");
    // The mark was written in column 80 of row 23 and then moved up with its row, so it is found
    // in row 22.
    EXPECT_EQ(row_text(22), padded("W").substr(0, 79) + "!");
    EXPECT_EQ(row_text(23), padded(""));
    EXPECT_EQ(row_text(24), padded("X"));
    EXPECT_EQ(local_wherex(), 1);
    EXPECT_EQ(local_wherey(), 23);

    // Below the window a line end cannot leave the screen, nor scroll it.
    local_gotoxy(3, 25);
    screen_writer("\n\n");
    EXPECT_EQ(local_wherey(), 25);
    EXPECT_EQ(row_text(24), padded("X"));
}

TEST_F(LocalScreenTest, CursorControlsOfTheScreenWriter) {
    struct Case {
        int column;
        std::string_view text;
        int want_column;
    };
    // A tab goes to the next multiple of 8: column 3 goes to 8, and 8 itself goes on to 16. Column
    // 80 is the last stop, and a tab there neither wraps nor moves. A backspace stops at column 1,
    // and "ab" with two backspaces goes from 10 to 12 and back to 10.
    const Case cases[] = {
        {3, "\t", 8}, {8, "\t", 16}, {1, "\t", 8},  {79, "\t", 80},     {80, "\t", 80},
        {5, "\b", 4}, {1, "\b", 1},  {40, "\r", 1}, {10, "ab\b\b", 10},
    };
    for (const Case& c : cases) {
        local_gotoxy(c.column, 5);
        screen_writer(c.text);
        EXPECT_EQ(local_wherex(), c.want_column)
            << "from " << c.column << " " << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(local_wherey(), 5);
    }
    // Every other byte, ESC included, is its glyph in text_attribute; BEL sounds instead.
    console_test::reset_console();
    set_text_attribute(ATTR_BRIGHT);
    // Taken beforehand, so that the check is on the one bell added and not on a total.
    unsigned bells = platform::pc_screen().bells;
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // Four of the five bytes draw a glyph and BEL takes no cell, so the cursor ends in column 5,
    // whose attribute is still the normal one.
    screen_writer(std::string_view("\x1b\x01\0\a\xdb", 5));
    EXPECT_EQ(row_text(1).substr(0, 5), std::string("\x1b\x01\0\xdb ", 5));
    EXPECT_EQ(attribute_at(1, 1), ATTR_BRIGHT);
    EXPECT_EQ(attribute_at(4, 1), ATTR_BRIGHT);
    EXPECT_EQ(attribute_at(5, 1), ATTR_NORMAL);
    EXPECT_EQ(platform::pc_screen().bells, bells + 1);
    EXPECT_EQ(local_wherex(), 5);
}

TEST_F(LocalScreenTest, ClearsAndColumnMoves) {
    fill_rows();
    set_text_attribute(ATTR_STATUS);
    local_gotoxy(1, 3);
    screen_writer("abcdefgh");
    local_gotoxy(4, 3);
    local_clear_eol();
    EXPECT_EQ(row_text(3), padded("abc"));
    // Cleared cells take the current attribute, not the one they had, and the cursor stays where
    // the clearing began.
    EXPECT_EQ(attribute_at(4, 3), ATTR_STATUS);
    EXPECT_EQ(local_wherex(), 4);

    local_move_to_column(20);  // before it: spaces up to it
    EXPECT_EQ(local_wherex(), 20);
    EXPECT_EQ(row_text(3), padded("abc"));
    local_gotoxy(30, 3);
    screen_writer("x");
    local_move_to_column(20);  // beyond it: the cursor goes back, nothing is written
    EXPECT_EQ(local_wherex(), 20);
    // Three letters and 26 blanks put the x in column 30; a backward move that wrote or erased
    // would have changed this.
    EXPECT_EQ(row_text(3), padded("abc" + std::string(26, ' ') + "x"));

    set_text_attribute(ATTR_BRIGHT);
    local_clear_screen();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(r), padded(""));
    EXPECT_EQ(attribute_at(80, 25), ATTR_BRIGHT);
    EXPECT_EQ(local_wherex(), 1);
    EXPECT_EQ(local_wherey(), 1);
}

TEST_F(LocalScreenTest, AnExtendedKeyReadsAsZeroThenItsScanCode) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    platform::host_keyboard_open(fds[0]);
    EXPECT_FALSE(local_key_pressed());
    // ESC O P is what xterm sends for F1, whose scan code is 59. The 'a' behind it shows that the
    // sequence ends at the right byte.
    ASSERT_EQ(::write(fds[1], "\x1bOPa", 4), 4);
    ASSERT_TRUE(local_key_pressed());
    EXPECT_EQ(local_read_key(), 0);
    EXPECT_TRUE(local_key_pressed());  // the scan code is held
    EXPECT_EQ(local_read_key(), 59);
    EXPECT_EQ(local_read_key(), 'a');
    EXPECT_FALSE(local_key_pressed());
    ::close(fds[1]);
    // With the writing end closed the read meets the end of input; waiting for a key here would
    // hang.
    EXPECT_EQ(local_read_key(), 0);  // a keyboard that ended gives 0 at once
    // The keyboard lets go of the descriptor before it is closed, since its number may be given to
    // another file.
    platform::reset_host_keyboard();
    ::close(fds[0]);
}

TEST_F(LocalScreenTest, ConsoleOutGoesThroughTheAnsiConsole) {
    // Row 5, column 10 is where "hi" starts, in bright yellow on black (0x0E). The reset puts the
    // "!" in column 12 back to 0x07 and leaves the cursor in column 13.
    console_out_write("\x1b[5;10H\x1b[1;33mhi\x1b[0m!");
    EXPECT_EQ(row_text(5).substr(9, 3), "hi!");
    EXPECT_EQ(attribute_at(10, 5), 0x0E);
    EXPECT_EQ(attribute_at(12, 5), 0x07);
    EXPECT_EQ(local_wherex(), 13);
}

TEST_F(LocalScreenTest, StartBindsTheLocalConsoleOnceAndMoveChangesThePlace) {
    // Lines that are no standard stream: standard error is then the console's.
    ::setenv("JAMCOM1", "fd:999", 1);
    ::setenv("JAMCOM2", "fd:999", 1);
    // The start does its work just once, so the flag has to be clear for this call to count.
    local_screen().started = false;
    local_screen_start(ConsolePlace::standard_error);
    ::unsetenv("JAMCOM1");
    ::unsetenv("JAMCOM2");
    ASSERT_TRUE(platform::host_terminal().open);
    // Standard error shows the console only when it is a terminal (never a pipe or a log).
    const int shown_on = ::isatty(2) ? 2 : -1;
    EXPECT_EQ(platform::host_terminal().output_fd, shown_on);
    EXPECT_FALSE(platform::host_terminal().full_screen);
    int source = platform::host_terminal().wait_source;
    // Asks for a different place on purpose: the descriptor and the wait source must both stay as
    // the first start left them.
    local_screen_start(ConsolePlace::standard_streams);  // a second start does nothing
    EXPECT_EQ(platform::host_terminal().output_fd, shown_on);
    EXPECT_EQ(platform::host_terminal().wait_source, source);

    console_write("Hello");
    EXPECT_EQ(row_text(1).substr(0, 5), "Hello");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Moves the open console to a pipe. "Hello" was written before the move and does not turn up
    // there; the pipe gets the new line alone.
    platform::host_terminal_open(fds[1], -1, platform::MonitorMode::teletype);
    console_write_line(" again");
    local_screen_present();
    EXPECT_EQ(console_test::drain(fds[0]), " again\r\n");

    // Sink, flag and terminal are put back while the pipe is still open, so nothing is left that
    // would write to a closed descriptor.
    set_console_sink(nullptr);
    local_screen().started = false;
    platform::reset_host_terminal();
    ::close(fds[0]);
    ::close(fds[1]);
}

// No byte a caller or a file sends reaches the host raw: only the renderer's sequences and
// code page 437 glyphs in UTF-8 arrive, through console_out and screen_writer alike.
TEST_F(LocalScreenTest, HostileBytesNeverReachTheHostTerminal) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    // Holds title, clipboard and device control strings, status queries, mode switches, the same
    // controls in their 8-bit form, and sequences that are overlong or never end. Some literals
    // are split after a hex escape because a following hex digit, as in 6n, would be read as part
    // of it.
    const std::string hostile[] = {
        every_byte,
        "\x1b]0;owned title\x07",
        "\x1b]52;c;cm0gLXJmIH4=\x07",
        "\x1b]52;c;cm0gLXJmIH4=\x1b\\",
        "\x1bP+q544e\x1b\\",
        "\x1bP$q\"p\x1b\\",
        "\x9b"
        "6n\x9b"
        "2J\x9b"
        "31m",
        "\x1b[6n\x1b[c\x1b[>c\x1b[21t",
        "\x1b[?1049l\x1b[?25l\x1b"
        "c\x1b[!p",
        "\x90"
        "dcs\x9c\x9d"
        "osc\x07",
        "\x1b[" + std::string(300, '9') + "m",
        "\x1b]" + std::string(2000, 'x'),
    };
    for (platform::MonitorMode mode :
         {platform::MonitorMode::full_screen, platform::MonitorMode::teletype}) {
        console_test::reset_console();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        platform::host_terminal_open(fds[1], -1, mode);
        std::string out;
        for (const std::string& h : hostile) {
            console_out_write(h);
            local_screen_present();
            // Emptied after each step, since a pipe holds a limited amount and a full one would
            // block the writer.
            out += console_test::drain(fds[0]);
            // An unfinished sequence, such as the last entry, would otherwise swallow the start of
            // the next text sent through console_out_write.
            platform::reset_ansi_console();
            screen_writer(h);
            local_screen_present();
            out += console_test::drain(fds[0]);
        }
        // Closed before the last drain, so that whatever the closing sends is checked as well.
        platform::host_terminal_close();
        out += console_test::drain(fds[0]);
        bool full = mode == platform::MonitorMode::full_screen;
        SCOPED_TRACE(full ? "full screen" : "teletype");
        // Guards against an empty result, which the byte check below would pass without looking at
        // anything.
        EXPECT_GT(out.size(), 256u);
        console_test::expect_only_renderer_bytes(out, full);
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

}  // namespace
