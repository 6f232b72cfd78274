// SPDX-License-Identifier: MIT
// The caller's character set end to end: whole visits of the real door with the caller on a
// socket, read through a UTF-8 terminal of the xterm family (pyte) in utf8 and through the DOS
// ANSI terminal in cp437, and the auto choice against terminals that answer as a UTF-8 one, as
// a single-byte one, or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

const std::string FULL_BLOCK_UTF8 = "\xe2\x96\x88";  // U+2588, code page 437's 219

std::string share_file(const char* name) {
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(std::string_view in, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = in.find(what); at != std::string_view::npos; at = in.find(what, at + 1))
        ++n;
    return n;
}

std::string decode_utf8(std::string_view in) {
    return remote_line::cp437_from_utf8(in);
}

// A cell's text on a row of UTF-8 (columns counted from 1).
std::string cells(const std::string& row, int column, int count) {
    std::size_t at = 0;
    auto skip = [&](int n) {
        for (; n > 0 && at < row.size(); --n) {
            ++at;
            while (at < row.size() && (static_cast<std::uint8_t>(row[at]) & 0xC0) == 0x80) ++at;
        }
    };
    skip(column - 1);
    std::size_t from = at;
    skip(count);
    return row.substr(from, at - from);
}

remote_line::Options with_charset(RemoteBbs& t, const char* charset) {
    remote_line::Options o = t.options(Line::socket_fd);
    o.args.insert(o.args.begin(), {"--charset", charset});
    return o;
}

TEST(CallerCharsetVisit, Utf8VisitDrawsGlyphsInPlaceOnAnXtermTerminal) {
    RemoteBbs t;
    t.prepare('I');
    RemoteDoor door(with_charset(t, "utf8"));
    remote_line::VisitSeen seen = remote_line::play_visit(door, decode_utf8);
    ASSERT_EQ(door.wait_exit(), 0) << door.console();
    ASSERT_TRUE(seen.board_shown) << door.console();

    const std::string& bytes = door.received();
    int faults = 0;
    remote_line::cp437_from_utf8(bytes, &faults);
    EXPECT_EQ(faults, 0) << "every byte above 127 is a glyph's UTF-8";
    // Every erase of the display is followed by the cursor going home.
    EXPECT_GT(count_of(bytes, "\x1b[2J"), 2u);
    EXPECT_EQ(count_of(bytes, "\x1b[2J"), count_of(bytes, "\x1b[2J\x1b[H"));

    // The opening screen: the logo as its glyphs where the file puts them.
    const std::string opening = bytes.substr(0, bytes.find("Press (Enter) to continue:"));
    std::vector<std::string> logo =
        remote_line::utf8_rows(remote_line::caller_screen(share_file("zorvane1.scr")));
    std::vector<std::string> shown = remote_line::xterm_screen(opening);
    ASSERT_EQ(shown.size(), 25u);
    ASSERT_NE(logo[1].find(FULL_BLOCK_UTF8), std::string::npos);
    for (std::size_t r = 0; r < 12; ++r) EXPECT_EQ(shown[r], logo[r]) << "row " << r + 1;

    // The board at the first move: the nine numbers on rows 2 to 4 as zorvane2.scr draws them,
    // the die frames on rows 10 to 16 at columns 25 and 45, pips inside, the lines below.
    std::vector<std::string> board = remote_line::xterm_screen(seen.received_at_first_move);
    ASSERT_EQ(board.size(), 25u);
    std::vector<std::string> numbers =
        remote_line::utf8_rows(remote_line::caller_screen(share_file("zorvane2.scr")));
    for (std::size_t r = 1; r <= 3; ++r) EXPECT_EQ(board[r], numbers[r]) << "row " << r + 1;
    for (int column : {25, 45}) {
        EXPECT_EQ(cells(board[9], column, 13), "┌───────────┐") << column;
        for (std::size_t r = 10; r <= 14; ++r) {
            EXPECT_EQ(cells(board[r], column, 1), "│") << column << " row " << r + 1;
            EXPECT_EQ(cells(board[r], column + 12, 1), "│") << column << " row " << r + 1;
        }
        EXPECT_EQ(cells(board[15], column, 13), "└───────────┘") << column;
        std::string inside;
        for (std::size_t r = 10; r <= 14; ++r) inside += cells(board[r], column + 1, 11);
        EXPECT_NE(inside.find("█"), std::string::npos) << "pips of the die at " << column;
    }
    EXPECT_EQ(cells(board[12], 68, 5), "Left ");
    EXPECT_NE(board[17].find("Total Points: 0"), std::string::npos) << board[17];
    EXPECT_EQ(board[20].rfind("Enter the number to Strike out", 0), 0u) << board[20];
    EXPECT_EQ(board[21].rfind("You lose if you can't", 0), 0u) << board[21];
    // And everything where a BBS terminal would have it from the same bytes in code page 437.
    EXPECT_EQ(board, remote_line::utf8_rows(remote_line::caller_screen(
                         remote_line::cp437_from_utf8(seen.received_at_first_move))));

    std::vector<std::string> last = remote_line::xterm_screen(bytes);
    EXPECT_TRUE(remote_line::screen_has(last, "Returning you back to  The Test BBS"));

    // The console, a pipe and no terminal, is drawn nothing.
    EXPECT_EQ(door.console(), "");
}

// The part of a visit before the first roll, whose bytes do not depend on the dice: the
// opening screen, the help question and the board up to its die boxes.
std::string before_the_dice(const std::string& bytes) {
    const std::string bottom = "\xc0" + std::string(11, '\xc4') + "\xd9";
    std::size_t first = bytes.find(bottom);
    std::size_t second = first == std::string::npos ? first : bytes.find(bottom, first + 1);
    return second == std::string::npos ? std::string() : bytes.substr(0, second + bottom.size());
}

TEST(CallerCharsetVisit, Cp437VisitSendsTodaysBytes) {
    std::string today;
    for (const char* charset : {"", "cp437"}) {
        RemoteBbs t;
        t.prepare('I');
        remote_line::Options o = *charset ? with_charset(t, charset) : t.options(Line::socket_fd);
        RemoteDoor door(o);
        remote_line::VisitSeen seen = remote_line::play_visit(door);
        ASSERT_EQ(door.wait_exit(), 0) << charset << door.console();
        EXPECT_TRUE(seen.board_shown) << charset;
        EXPECT_TRUE(remote_line::screen_has(seen.screens_at_moves, "Total Points: 0")) << charset;
        const std::string& bytes = door.received();
        // Every clear goes home, as it does on a BBS terminal by itself.
        EXPECT_GT(count_of(bytes, "\x1b[2J"), 2u) << charset;
        EXPECT_EQ(count_of(bytes, "\x1b[2J"), count_of(bytes, "\x1b[2J\x1b[H")) << charset;
        EXPECT_EQ(count_of(bytes, "\x1b[6n"), 0u) << charset;
        EXPECT_EQ(count_of(bytes, FULL_BLOCK_UTF8), 0u) << charset;
        std::string prefix = before_the_dice(bytes);
        ASSERT_FALSE(prefix.empty()) << charset;
        // The opening screen as the file has it, the cursor sent home after its clear.
        std::string opening = share_file("zorvane1.scr").substr(0, 200);
        ASSERT_EQ(opening.rfind("\x1b[2J", 0), 0u);
        opening.insert(4, "\x1b[H");
        EXPECT_NE(prefix.find(opening), std::string::npos) << charset;
        if (today.empty()) {
            today = prefix;
        } else {
            EXPECT_EQ(prefix, today) << "--charset cp437 sends what the door sends without it";
        }
    }
}

// The caller's bytes as a terminal of the xterm family shows them: UTF-8 as it is, code page
// 437 byte for byte into UTF-8, as luit converts it for such a terminal.
std::vector<std::string> xterm_rows(std::string_view bytes, bool utf8) {
    if (utf8) return remote_line::xterm_screen(bytes);
    std::string converted;
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        converted += b < 0x80 ? std::string(1, c) : std::string(platform::cp437_utf8(b));
    }
    return remote_line::xterm_screen(converted);
}

// The same bytes on a BBS terminal (which homes the cursor on a clear), in UTF-8.
std::vector<std::string> bbs_terminal_rows(std::string_view bytes, bool utf8) {
    return remote_line::utf8_rows(remote_line::caller_screen(
        utf8 ? remote_line::cp437_from_utf8(bytes) : std::string(bytes)));
}

// A terminal that does not home the cursor on a clear (pyte, as xterm, tmux and xterm.js do)
// shows the board and the standings where a BBS terminal shows them, in both character sets,
// each drawn after a screen full of text: the help screen before the board, the closing score
// before the standings.
TEST(CallerCharsetVisit, BoardAndStandingsStandInPlaceOnATerminalThatDoesNotHomeOnAClear) {
    const std::vector<std::string> prompts = {"Do you want ANSI Graphics ? (Y/n)  ",
                                              "Press (Enter) to continue:",
                                              "Do you need help?  (y/N) ",
                                              "Do you want to play (Y/n)  ",
                                              "[R]edisplay screen or [Q]uit  ",
                                              "Press any key to continue",
                                              "Do you want to play again?  (Y/n)  ",
                                              "review the point standings? ",
                                              "More:"};
    for (bool utf8 : {false, true}) {
        const char* what = utf8 ? "utf8" : "cp437";
        RemoteBbs t;
        t.prepare('I');
        RemoteDoor door(with_charset(t, what));
        std::vector<std::string> board, standings;
        bool asked_standings = false;
        for (int step = 0; step < 40; ++step) {
            const int prompt = door.wait_for_any(prompts);
            if (prompt < 0) break;
            switch (prompt) {
                case 0:
                case 2:
                case 7:
                    asked_standings = asked_standings || prompt == 7;
                    door.send("y\r");
                    break;
                case 4:
                    if (board.empty()) board = xterm_rows(door.received(), utf8);
                    EXPECT_EQ(board, bbs_terminal_rows(door.received(), utf8)) << what;
                    door.send("q\r");
                    break;
                case 6:
                    door.send("n\r");
                    break;
                case 1:
                    if (asked_standings && standings.empty()) {
                        standings = xterm_rows(door.received(), utf8);
                        EXPECT_EQ(standings, bbs_terminal_rows(door.received(), utf8)) << what;
                    }
                    door.send("\r");
                    break;
                default:
                    door.send(prompt == 5 ? " " : "\r");
                    break;
            }
        }
        EXPECT_EQ(door.wait_exit(), 0) << what << door.console();
        ASSERT_EQ(board.size(), 25u) << what;
        ASSERT_EQ(standings.size(), 25u) << what;
        // The board's numbers on rows 2 to 4 as zorvane2.scr draws them, its points on row 18.
        std::vector<std::string> numbers =
            remote_line::utf8_rows(remote_line::caller_screen(share_file("zorvane2.scr")));
        for (std::size_t r = 1; r <= 3; ++r) EXPECT_EQ(board[r], numbers[r]) << what << r + 1;
        EXPECT_NE(board[17].find("Total Points: 0"), std::string::npos) << what << board[17];
        // The standings from the top: the date, the box and its title on row 3.
        EXPECT_NE(standings[2].find("Zorvane Statistics"), std::string::npos)
            << what << standings[2];
    }
}

enum class Terminal { utf8, single_byte, silent };

TEST(CallerCharsetVisit, AutoAsksTheTerminalOnceAndKeepsItsAnswerOutOfTheKeys) {
    using namespace std::chrono;
    const struct {
        Terminal terminal;
        bool utf8_chosen;
        const char* what;
    } cases[] = {
        {Terminal::utf8, true, "a UTF-8 terminal (pyte answers)"},
        {Terminal::single_byte, false, "a single-byte terminal"},
        {Terminal::silent, false, "a terminal that does not answer"},
    };
    for (const auto& c : cases) {
        RemoteBbs t;
        t.prepare('B');
        RemoteDoor door(with_charset(t, "auto"));
        ASSERT_TRUE(door.wait_for("\x1b[6n")) << c.what;
        const auto asked = steady_clock::now();
        std::string answer;
        if (c.terminal == Terminal::utf8) {
            answer = remote_line::xterm_answers(door.received());
            EXPECT_EQ(answer, "\x1b[1;2R") << c.what;
        } else if (c.terminal == Terminal::single_byte) {
            answer = "\x1b[1;3R";
        }
        // The caller presses Enter right behind the answer: the key counts, the answer does not.
        door.send(answer + "\r");
        ASSERT_TRUE(door.wait_for("\r  \x1b[u")) << c.what;  // the probe is erased
        const auto waited = duration_cast<milliseconds>(steady_clock::now() - asked).count();
        if (c.terminal == Terminal::silent) {
            EXPECT_GE(waited, 900) << c.what;
            EXPECT_LT(waited, 3000) << c.what;
        } else {
            EXPECT_LT(waited, 900) << c.what;
        }
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << c.what;
        // The Enter typed ahead answers it: the next question comes without another key, and
        // nothing of the answer was echoed as typed.
        ASSERT_TRUE(door.wait_for("Do you need help?  (y/N) ", 5000)) << c.what;
        EXPECT_EQ(door.last_span().find("R"), std::string::npos) << c.what << door.last_span();
        door.send("n\r");
        remote_line::VisitSeen seen = remote_line::play_visit(door);
        ASSERT_EQ(door.wait_exit(), 0) << c.what << door.console();
        EXPECT_GE(seen.strikes, 1) << c.what;

        const std::string& bytes = door.received();
        EXPECT_EQ(count_of(bytes, "\x1b[6n"), 1u) << c.what;
        EXPECT_EQ(count_of(bytes, FULL_BLOCK_UTF8) > 0, c.utf8_chosen) << c.what;
        EXPECT_EQ(bytes.find('\xdb') != std::string::npos, !c.utf8_chosen) << c.what;
        const std::vector<std::string> last =
            c.utf8_chosen ? remote_line::xterm_screen(bytes) : remote_line::caller_screen(bytes);
        EXPECT_TRUE(remote_line::screen_has(last, "Returning you back to  The Test BBS")) << c.what;
        // The operator's console is never asked.
        EXPECT_EQ(door.console().find("6n"), std::string::npos) << c.what;
    }
}

}  // namespace
