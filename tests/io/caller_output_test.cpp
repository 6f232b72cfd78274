// SPDX-License-Identifier: MIT
#include "io/caller_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <vector>

#include "io_test_env.h"
#include "platform/console/ansi_console.h"
#include "platform/console/console_frames.h"
#include "platform/console/host_terminal.h"

namespace {

using io_test::esc;

// Checks what the caller output calls send down the line and what their copy leaves on the local
// 25-row screen. The table tests set session flags, run one call and compare the bytes. Each call
// to sent() hands over what has gone out since the one before, so the loops call it once
// beforehand to drop leftovers. Later tests place the local cursor, display text and read back
// rows, cursor and bells. Two randomised tests produce the same output in two ways and compare the
// resulting screens: a line against its pieces, and copies held back against copies made at once.
class CallerOutputTest : public io_test::IoTest {};

TEST_F(CallerOutputTest, ColourCodesFollowAnsiAndTheOneEntryCache) {
    struct Case {
        const char* what;
        bool ansi;
        const char* entry0;
        std::function<std::string()> run;
        std::string expected;  // codes returned, joined with "|", then what was sent
    };
    const Case cases[] = {
        {"two yellows", true, "0",
         [] {
             // The first call has to be stored before the second runs, because the order of calls
             // decides which one gets the code. The second returns an empty string, as yellow is
             // already the current colour, so nothing follows the bar.
             std::string first = yellow();
             return first + "|" + yellow();
         },
         esc("[1;33m") + "|"},
        {"ANSI off gives nothing", false, "0",
         [] {
             std::string all;
             for (auto wrapper : {red, green, yellow, magenta, cyan, white, plain}) {
                 all += wrapper();
             }
             return all;
         },
         ""},
        {"plain after reset_colour with 0", true, "0",
         [] {
             reset_colour();
             return plain();
         },
         esc("[0m")},  // reset sent ESC[0m, plain returned nothing
        {"plain after reset_colour with 1;37;44", true, "1;37;44",
         [] {
             reset_colour();
             return "|" + plain();
         },
         esc("[1;37;44m") + "|" + esc("[0m")},
        {"every wrapper its own entry", true, "0",
         [] {
             std::string all;
             // Seven different colours in a row, so no call finds its own code already current and
             // each returns one. Two neighbours sharing a code would lose the second.
             for (auto wrapper : {red, green, yellow, magenta, cyan, white, plain}) {
                 all += wrapper();
             }
             return all;
         },
         esc("[1;31m") + esc("[1;32m") + esc("[1;33m") + esc("[1;35m") + esc("[1;36m") +
             esc("[1;37m") + esc("[0m")},
    };
    for (const Case& c : cases) {
        reset_caller_io();
        sent();
        door_session().ansi_graphics = c.ansi;
        // Entry 0 is what reset_colour sends: "0" gives ESC[0m, which plain then treats as its own
        // code, while "1;37;44" gives a different code, so plain still has to return ESC[0m.
        caller_io().colour_table[0] = c.entry0;
        std::string returned = c.run();
        // The sent bytes come first in the comparison and the returned string second. That is why
        // the "1;37;44" case puts its bar in front of plain(): the bar then separates the two
        // sources.
        EXPECT_EQ(sent() + returned, c.expected) << c.what;
    }
}

TEST_F(CallerOutputTest, DisplayWrappersAndScreenCodes) {
    struct Case {
        const char* what;
        bool ansi;
        std::function<void()> run;
        std::string expected;
    };
    // The flag matters only to some calls: clear_screen, clear_to_eol and goto_xy send their codes
    // even with ANSI off. Arguments narrow to a byte, so goto_xy(300, 256) sends column 300 - 256
    // = 44 and row 0, and spaces(257) sends one space. Without ANSI erase_line(4) overwrites with
    // four spaces between two carriage returns.
    const Case cases[] = {
        {"display_red without ANSI", false, [] { display_red("Hi"); }, "Hi"},
        {"display_red with ANSI", true, [] { display_red("Hi"); }, esc("[1;31mHi")},
        {"the same colour twice", true,
         [] {
             display_cyan("a");
             display_cyan("b");
         },
         esc("[1;36mab")},
        {"clear_screen without ANSI", false, [] { clear_screen(); }, esc("[2J")},
        {"clear_to_eol", false, [] { clear_to_eol(); }, esc("[K")},
        {"goto_xy names the row first", false, [] { goto_xy(25, 10); }, esc("[10;25f")},
        {"goto_xy takes bytes", false, [] { goto_xy(300, 256); }, esc("[0;44f")},
        {"new_line", false, [] { new_line(); }, "\r\n"},
        {"display_line", false, [] { display_line("ok"); }, "ok\r\n"},
        {"bell", false, [] { bell(); }, "\a"},
        {"spaces", false, [] { spaces(3); }, "   "},
        {"spaces takes a byte", false, [] { spaces(257); }, " "},
        {"erase_line without ANSI", false, [] { erase_line(4); }, "\r    \r"},
        {"erase_line with ANSI", true, [] { erase_line(4); }, "\r" + esc("[K") + esc("[0m")},
    };
    for (const Case& c : cases) {
        reset_caller_io();
        sent();
        door_session().ansi_graphics = c.ansi;
        c.run();
        EXPECT_EQ(sent(), c.expected) << c.what;
    }
}

TEST_F(CallerOutputTest, NewLineCountsLines) {
    caller_io().line_counter = 5;
    new_line();
    new_line();
    EXPECT_EQ(caller_io().line_counter, 7);
}

TEST_F(CallerOutputTest, LocalCopyFollowsDisplayAndAlarmFlags) {
    struct Case {
        const char* what;
        bool display_flag;
        bool alarm_flag;
        // Row 1 as screen_row reads it, without the blank cells after the text. The bell takes no
        // cell, so "\aHi" shows as "Hi".
        std::string row1;
        unsigned bells;
    };
    const Case cases[] = {
        {"display flag off: nothing drawn", false, false, "", 0},
        {"alarm off: the bell is not sounded locally", true, false, "Hi", 0},
        {"alarm on: the bell sounds locally", true, true, "Hi", 1},
    };
    for (const Case& c : cases) {
        reset_local_screen();
        sent();
        door_session().pcbsys.set_display_flag(c.display_flag);
        door_session().pcbsys.set_caller_alarm_flag(c.alarm_flag);
        local_gotoxy(1, 1);
        display("\aHi");
        EXPECT_EQ(sent(), "\aHi") << c.what;  // the caller always gets everything
        EXPECT_EQ(screen_row(1), c.row1) << c.what;
        EXPECT_EQ(platform::pc_screen().bells, c.bells) << c.what;
    }
}

// Only the leading line feed acts locally: the row goes from 3 to 4, the column stays at 5 and
// "rest" is not drawn. The caller still receives the whole text.
TEST_F(CallerOutputTest, ALineFeedFirstMovesTheLocalCursorOnly) {
    local_gotoxy(5, 3);
    display("\nrest");
    EXPECT_EQ(sent(), "\nrest");
    EXPECT_EQ(local_wherey(), 4);
    EXPECT_EQ(local_wherex(), 5);
    EXPECT_EQ(screen_row(4), "");
}

// Thirty different characters, so a comparison shows exactly where a text was cut and whether a
// character was lost or doubled.
const std::string THIRTY = "abcdefghijklmnopqrstuvwxyz0123";

TEST_F(CallerOutputTest, ALongTextNearTheBottomIsSplitAtColumn80) {
    local_gotoxy(70, 22);
    display(THIRTY);
    EXPECT_EQ(sent(), THIRTY);
    // From column 70 to column 80 there are 11 cells, so 11 characters stay on row 22. The other
    // 19 fill row 23 from column 1 and leave the cursor at column 20.
    EXPECT_EQ(screen_row(22), std::string(69, ' ') + THIRTY.substr(0, 11));
    EXPECT_EQ(screen_row(23), THIRTY.substr(11));
    EXPECT_EQ(local_wherey(), 23);
    EXPECT_EQ(local_wherex(), 20);
}

TEST_F(CallerOutputTest, TheSplitKeepsTheLocalCopyOffTheStatusRows) {
    const std::string status(80, 'S');
    for (int row : {24, 25}) {
        // The bios calls count rows and columns from 0 with the row first, while local_gotoxy
        // counts from 1 with the column first.
        platform::bios_set_cursor(row - 1, 0);
        platform::bios_write_string(status, 112);
    }
    set_window_bottom(STATUS_WINDOW_BOTTOM);
    caller_io().status_shown = true;
    local_gotoxy(1, 23);
    display("above");
    local_gotoxy(70, 23);
    display(THIRTY);
    EXPECT_EQ(sent(), "above" + THIRTY);
    // Wrapping on row 23, the last row of the window, scrolls the window up by one. "above"
    // therefore moves to row 22 along with the first 11 characters, and the 64 spaces fill the gap
    // between column 5 and column 70.
    EXPECT_EQ(screen_row(22), "above" + std::string(64, ' ') + THIRTY.substr(0, 11));
    EXPECT_EQ(screen_row(23), THIRTY.substr(11));
    EXPECT_EQ(screen_row(24), status);
    EXPECT_EQ(screen_row(25), status);
}

// display_line copies a line and its CR in one write where it can; the local screen must end
// as the line, the CR and the LF copied one by one leave it, on every row, with and without
// the status rows, for lines that wrap, move the cursor, ring, or start with a line feed.
TEST_F(CallerOutputTest, ALineCopiedLocallyEndsAsItsPiecesCopiedOneByOne) {
    const std::string pieces[] = {
        "plain words ", std::string(30, 'x'), "\x1b[1;33m",  "\x1b[5A", "\x1b[3B", "\a", "\n",
        "\x1b[2J",      "\x1b[1;3",           "\xdb\xdc\xdf"};
    // A fixed seed gives the same lines in every run, so a reported round can be repeated. The low
    // 8 bits are shifted away because in a generator that wraps at a power of two they repeat
    // after short periods.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Takes characters, attributes and cursor together, so a wrong colour or cursor position fails
    // even where the text agrees. Bells are not part of it.
    auto snapshot = [] {
        const platform::PcScreen& screen = platform::pc_screen();
        std::string cells;
        for (const platform::ScreenCell& c : screen.cells) {
            cells += static_cast<char>(c.character);
            cells += static_cast<char>(c.attribute);
        }
        return cells + "@" + std::to_string(screen.cursor_row) + "," +
               std::to_string(screen.cursor_column);
    };
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        // Zero to three pieces, so empty lines are tried too.
        const std::uint32_t count = next(4);
        for (std::uint32_t i = 0; i < count; ++i) line += pieces[next(std::size(pieces))];
        const bool status = next(2) == 1;
        // Columns run from 1 to 80. The row is 18 to 25 in one branch and 1 to 25 in the other.
        const int column = 1 + static_cast<int>(next(80));
        // Half of them near the status rows, where the copy is cut and moved.
        const int row = 1 + static_cast<int>(next(2) == 1 ? 17 + next(8) : next(25));
        // Draws nothing from next, so both calls set up the same screen, window and cursor. The
        // row of S is written whether or not the status rows are on, which makes text straying
        // into row 24 visible in the snapshot.
        auto start = [&] {
            reset_local_screen();
            platform::bios_set_cursor(23, 0);
            platform::bios_write_string(std::string(80, 'S'), 112);
            if (status) set_window_bottom(STATUS_WINDOW_BOTTOM);
            caller_io().status_shown = status;
            local_gotoxy(column, row);
        };
        start();
        display_line(line);
        // Must be taken before the second start, which resets the screen.
        const std::string whole = snapshot();
        start();
        display(line);
        display("\r");
        display("\n");
        EXPECT_EQ(whole, snapshot()) << "round " << round << " at " << column << "," << row;
    }
    sent();
}

TEST_F(CallerOutputTest, LocalKeysSeenDuringOutput) {
    // Each display looks at one waiting key.
    type_local("x");
    // An empty text sends nothing but still looks at the keyboard, which keeps the final check on
    // sent() meaningful.
    display("");
    EXPECT_EQ(caller_io().key_buffer, "x");

    type_local("\xE3");
    // Byte 0xE3 is 227. It is taken from the keyboard but not added to the buffer, where it would
    // read as a lost carrier.
    display("");
    EXPECT_EQ(caller_io().key_buffer, "x") << "227 is reserved for carrier loss";

    type_local("\x1bOP");  // F1: an operator's key, acted on and not kept
    display("");
    EXPECT_EQ(caller_io().key_buffer, "x");
    // The function key arrives as three bytes, and none of them may be left behind to be read as
    // ordinary keys.
    EXPECT_FALSE(local_key_pressed());
    EXPECT_EQ(sent(), "");
}

TEST_F(CallerOutputTest, LocalCtrlKStopsOutput) {
    ByteRing& tx = com_port_state().tx;
    // The ring, the key buffer and the line counter are filled beforehand so that the stop has
    // something to replace. Afterwards the ring is empty with both positions back at 1, and the
    // buffer holds a single carriage return instead of "abc".
    for (char c : std::string("queued")) ring_store(tx, static_cast<std::uint8_t>(c));
    caller_io().key_buffer = "abc";
    caller_io().line_counter = 7;
    type_local("\x0b");
    display("more");
    EXPECT_EQ(tx.count, 0);
    EXPECT_EQ(tx.read_position, 1);
    EXPECT_EQ(tx.write_position, 1);
    EXPECT_EQ(caller_io().line_counter, ABORT_LINES);
    EXPECT_EQ(caller_io().key_buffer, "\r");
    EXPECT_EQ(sent(), "more");  // the text of that call itself still goes out
}

}  // namespace

// With nobody looking at the PC screen the local copies are held back and made when the
// screen is next read; the screen, the cursor and the ANSI console must then be exactly what
// copying at once (a monitor open) leaves, at every look, for screens of clears, colours,
// cursor moves, bells, line feeds and cursor saves, cut anywhere into texts and lines, near
// the status rows and away from them.
class HeldLocalCopies : public CallerOutputTest {
  protected:
    // The defaulted comparison covers every member, so a new member is compared as soon as look()
    // fills it in.
    struct Look {
        std::string screen;
        std::uint16_t rendition = 0;
        std::uint8_t attribute = 0;
        int saved_row = 0, saved_column = 0;
        platform::AnsiState state = platform::AnsiState::text;
        unsigned bells = 0;
        bool operator==(const Look&) const = default;
    };
    static Look look() {
        Look l;
        // The screen is read first, since reading it is what makes the held copies. The console
        // state taken after it then includes them.
        l.screen = platform::screen_payload(platform::pc_screen());
        const platform::AnsiConsole& a = platform::ansi_console();
        l.rendition = a.rendition;
        l.attribute = a.attribute;
        l.saved_row = a.saved_row;
        l.saved_column = a.saved_column;
        l.state = a.state;
        l.bells = platform::pc_screen().bells;
        return l;
    }

    // One visit's worth of output as steps: 0 shows a text, 1 a line, 2 looks at the screen,
    // 3 shows or takes away the status rows as a clearing screen file does.
    struct Step {
        int kind = 0;
        std::string text;
    };
    static std::vector<Step> random_steps(std::mt19937& rng) {
        // Some parts are incomplete on purpose. "\x1b[1;3" becomes a colour code if "m" comes next
        // and is broken off by other parts, so the parser state has to carry over from one text to
        // the next.
        static const std::vector<std::string> parts = {
            "words ", std::string(37, 'x'), "\xdb\xdc\xdf\xb0", "\x1b[1;33m", "\x1b[0m", "\x1b[m",
            "\x1b[44;37;5m", "\x1b[2A", "\x1b[3B", "\x1b[10C", "\x1b[H", "\x1b[24;70H",
            "\x1b[s", "\x1b[u", "\x1b[K", "\a", "\n", "\t", "\b", "\x1b[1;3", "m", "\x1b]0;t\a",
            "\x1b[?7h", std::string(1, '\x1b'), "\x1b[2J", "\x1b[2J\x1b[1;1H", "\x1b[2J\x1b[H"};
        const auto pick = [&](std::size_t n) {
            // Both bounds are inclusive, hence n - 1. n must be at least 1, because 0 would wrap
            // to a huge upper bound.
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
        };
        std::vector<Step> steps;
        const std::size_t count = 20 + pick(200);
        for (std::size_t i = 0; i < count; ++i) {
            Step step;
            const std::size_t kind = pick(20);
            // Out of 20 values, 0 to 6 show a text, 7 to 16 a line, 17 and 18 look, and 19
            // switches the status rows. Looks are rare so that several outputs pile up between
            // them.
            step.kind = kind < 7 ? 0 : kind < 17 ? 1 : kind < 19 ? 2 : 3;
            if (pick(4) == 0) {
                // A screen file's first line, or one that clears and writes on.
                static const std::string clears[] = {"\x1b[2J\x1b[1;1H", "\x1b[2J", "\x1b[2J\x1b[Hhi",
                                                     "\x1b[2J" + std::string(79, 'c'),
                                                     "\x1b[2J" + std::string(80, 'c')};
                step.text = clears[pick(std::size(clears))];
                if (step.kind == 0 && pick(2) == 0) {
                    // Cut anywhere, a text ends mid-sequence and the next takes the rest.
                    const std::size_t at = pick(step.text.size());
                    // The cut lies between 0 and size - 1, so the first part may be empty but the
                    // rest never is. Cutting "\x1b[2J" at 2 gives "\x1b[" and then "2J".
                    steps.push_back({0, step.text.substr(0, at)});
                    step.text.erase(0, at);
                }
            } else {
                const std::size_t n = pick(5);
                for (std::size_t j = 0; j < n; ++j) step.text += parts[pick(parts.size())];
            }
            steps.push_back(step);
        }
        return steps;
    }

    // Plays the steps from a fresh screen and returns what each look saw, plus a last one at the
    // end, so even steps without a look are compared.
    std::vector<Look> run(const std::vector<Step>& steps, bool monitor, int column, int row) {
        reset_local_screen();
        int null_fd = -1;
        if (monitor) {
            // An open monitor makes the copies happen at once, and /dev/null swallows what it
            // would draw.
            null_fd = ::open("/dev/null", O_WRONLY);
            platform::host_terminal_open(null_fd, -1, platform::MonitorMode::full_screen);
        }
        set_window_bottom(STATUS_WINDOW_BOTTOM);
        caller_io().status_shown = true;
        local_gotoxy(column, row);
        std::vector<Look> looks;
        for (const Step& step : steps) {
            switch (step.kind) {
                case 0:
                    display(step.text);
                    break;
                case 1:
                    display_line(step.text);
                    break;
                case 2:
                    looks.push_back(look());
                    break;
                default:
                    // The flag is flipped first and the window then follows its new value. Both
                    // have to change together, as the starting state above also sets them as a
                    // pair.
                    caller_io().status_shown = !caller_io().status_shown;
                    if (caller_io().status_shown) {
                        set_window_bottom(STATUS_WINDOW_BOTTOM);
                    } else {
                        set_window_full();
                    }
                    break;
            }
        }
        looks.push_back(look());
        if (monitor) {
            // The terminal is closed before its descriptor, which it uses until then. Left open,
            // it would make the next run copy at once as well, and the comparison would prove
            // nothing.
            platform::host_terminal_close();
            ::close(null_fd);
        }
        return looks;
    }
};

TEST_F(HeldLocalCopies, TheScreenIsWhatCopyingAtOnceLeavesAtEveryLook) {
    std::mt19937 rng(20270104);
    for (int round = 0; round < 1500; ++round) {
        // Steps and start position are drawn once per round and passed to both runs, so the
        // monitor is the only difference between them.
        const std::vector<Step> steps = random_steps(rng);
        const int column = 1 + static_cast<int>(rng() % 80);
        const int row = 1 + static_cast<int>(rng() % 25);
        const std::vector<Look> at_once = run(steps, true, column, row);
        const std::vector<Look> held = run(steps, false, column, row);
        // Stops before the loop indexes at_once with positions taken from held.
        ASSERT_EQ(at_once.size(), held.size());
        for (std::size_t i = 0; i < held.size(); ++i)
            ASSERT_TRUE(at_once[i] == held[i]) << "round " << round << ", look " << i;
    }
    sent();
}
