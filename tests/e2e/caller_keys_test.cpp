// SPDX-License-Identifier: MIT
// The caller's keys as his line brings them: a flood larger than the receive ring, a byte 227
// with a key behind it, and what a terminal of today sends for its keys and answers (cursor
// and function keys, cursor reports, device attributes) next to a lone ESC.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

const char* const ENTER_PROMPT = "Press (Enter) to continue:";
const char* const HELP_PROMPT = "Do you need help?  (y/N) ";

// A flood far beyond the 3000-byte receive ring, then a line: in BIOS mode nothing of
// what follows the flood is lost, since the flood waits on the line until the ring has room.
TEST(CallerKeys, AFloodLargerThanTheReceiveRingLosesNothingInBiosMode) {
    RemoteBbs bbs;
    bbs.prepare('B');
    RemoteDoor door(bbs.options(Line::socket_fd));
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.console();
    door.send(std::string(5000, '\n') + "abc12345xyz");
    EXPECT_TRUE(door.wait_for("abc12345xyz", 10000)) << door.last_span();
    door.send("\r");
    EXPECT_TRUE(door.wait_for(HELP_PROMPT)) << door.console();
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0);
}

// In BIOS mode a byte 227 from the caller is no key; the keys right behind it in the same
// packet are acted on at once, not when the key wait next wakes (the idle marks are seconds
// apart).
TEST(CallerKeys, KeysBehindAByte227AreActedOnAtOnce) {
    using namespace std::chrono;
    for (const char* keys : {"x\xE3\r", "\xE3\xE3\r"}) {
        RemoteBbs bbs;
        bbs.prepare('B');
        RemoteDoor door(bbs.options(Line::socket_fd));
        ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.console();
        door.settle(3000);  // past the wait's mark at 2 seconds: the next is at 30
        const auto sent = steady_clock::now();
        door.send(keys);
        ASSERT_TRUE(door.wait_for(HELP_PROMPT, 40000)) << door.console();
        const auto took = duration_cast<milliseconds>(steady_clock::now() - sent).count();
        EXPECT_LT(took, 1000) << std::string(keys).size() << " keys";
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0);
    }
}

const char* const MOVE_PROMPT = "[R]edisplay screen or [Q]uit  ";

// Answers the door's prompts until the board's first move prompt.
bool reach_first_move(RemoteDoor& door) {
    for (int step = 0; step < 10; ++step) {
        const int prompt = door.wait_for_any(remote_line::visit_prompts());
        if (prompt < 0) return false;
        if (prompt == 4) return true;
        door.send(prompt == 0 ? "y\r" : prompt == 2 ? "n\r" : "\r");
    }
    return false;
}

// What the board shows on the caller's screen: the points so far and what is left of the roll.
struct BoardSeen {
    int points = -1;
    int left = -1;
};

BoardSeen board_seen(const RemoteDoor& door) {
    BoardSeen seen;
    for (const std::string& row : remote_line::caller_screen(door.received())) {
        std::size_t at = row.find("Total Points: ");
        if (at != std::string::npos) seen.points = std::atoi(row.c_str() + at + 14);
        at = row.find("Left ");
        if (at != std::string::npos) seen.left = std::atoi(row.c_str() + at + 5);
    }
    return seen;
}

// At the board's move prompt the keys of a terminal of today (a cursor key, a late cursor
// position report, a function key, Delete) change nothing: a number typed after them is struck,
// and Enter on an empty entry asks again; the game goes on in both driver modes.
TEST(CallerKeys, KeySequencesAtTheMovePromptChangeNothing) {
    const struct {
        const char* name;
        std::string before;
    } cases[] = {
        {"cursor up", "\x1b[A"},
        {"a stray cursor report", "\x1b[3;1R"},
        {"F1 and cursor left in application mode", "\x1bOP\x1bOD"},
        {"a device attributes answer", "\x1b[?62;1;6;22c"},
    };
    for (char letter : {'B', 'I'}) {
        for (const auto& c : cases) {
            const std::string what = std::string(1, letter) + " " + c.name;
            RemoteBbs bbs;
            bbs.prepare(letter);
            RemoteDoor door(bbs.options(Line::socket_fd));
            ASSERT_TRUE(reach_first_move(door)) << what << door.console();
            const BoardSeen at_start = board_seen(door);
            ASSERT_EQ(at_start.points, 0) << what;
            ASSERT_GE(at_start.left, 2) << what;

            // The sequence, then Enter: the entry is empty, so the door asks again.
            door.send(c.before + "\r");
            ASSERT_TRUE(door.wait_for(MOVE_PROMPT)) << what << door.console();
            EXPECT_EQ(board_seen(door).points, 0) << what << ": the sequence struck a number";
            EXPECT_EQ(board_seen(door).left, at_start.left) << what;

            // The sequence in the same packet as a number and Enter: the number is struck.
            door.send(c.before + "1" + c.before + "\r");
            const int next = door.wait_for_any({MOVE_PROMPT, "Press any key to continue"});
            EXPECT_EQ(next, 0) << what << ": the game ended";
            EXPECT_EQ(board_seen(door).points, 10) << what;
            door.drop();
            EXPECT_EQ(door.wait_exit(5000), 0) << what;
        }
    }
}

// A lone ESC still erases what the caller typed, once nothing follows it for a moment, and an
// ESC right before a key erases too; a device answer or a report at a prompt is never shown as
// text; Delete rubs out. The same in code page 437 and in UTF-8, where the terminal may also
// send its sequences with 8-bit controls.
TEST(CallerKeys, ALoneEscErasesAndAnswersAreNeverText) {
    for (const char* charset : {"cp437", "utf8"}) {
        RemoteBbs bbs;
        bbs.prepare('B');
        remote_line::Options o = bbs.options(Line::socket_fd);
        o.args.insert(o.args.begin(), {"--charset", charset});
        RemoteDoor door(o);
        ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << charset << door.console();
        door.send("abc");
        ASSERT_TRUE(door.wait_for("abc")) << charset;
        door.send("\x1b");
        EXPECT_TRUE(door.wait_for("\b \b\b \b\b \b", 2000)) << charset << ": the ESC waits";
        door.send(
            "de\x1b"
            "f");
        EXPECT_TRUE(door.wait_for("de\b \b\b \bf", 2000)) << charset << door.last_span();
        door.send("\x1b[?62;1;6;22c\x1b[12;40Rg\x1b[3~h");
        if (std::string(charset) == "utf8")
            door.send(
                "\xc2\x9b"
                "A\xc2\x9b"
                "5;1Ri");
        door.send("\r");
        ASSERT_TRUE(door.wait_for(HELP_PROMPT)) << charset << door.console();
        const std::string& span = door.last_span();
        EXPECT_EQ(span.rfind("g\b \bh", 0), 0u) << charset << span;
        for (const char* text : {"62;1", "12;40", "5;1", "[A", "3~"})
            EXPECT_EQ(span.find(text), std::string::npos) << charset << " " << text << span;
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0) << charset;
    }
}

}  // namespace
