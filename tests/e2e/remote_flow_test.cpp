// SPDX-License-Identifier: MIT
// The caller's hand on the flow of output and the bytes of his line: Ctrl-S and any key
// pausing and resuming a long screen, Ctrl-K stopping what is queued, a telnet line with its
// commands in the input and a 255 in the output, and floods of every byte value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

constexpr char XOFF = 19;
constexpr char CTRL_K = 11;
constexpr int HELP_LINES = 1500;

const char* const ENTER_PROMPT = "Press (Enter) to continue:";
const char* const HELP_PROMPT = "Do you need help?  (y/N) ";

std::string help_line(int n) {
    char text[80];
    std::snprintf(text, sizeof text, "Help line %04d of the long help screen, shown non-stop", n);
    return text;
}

// A help screen far longer than the rings and the line's buffers.
std::string long_help() {
    std::string help;
    for (int n = 0; n < HELP_LINES; ++n) help += help_line(n) + "\r\n";
    return help + "END OF HELP\r\n";
}

// The door's UART driver on a socket with small buffers, the caller at the start of the long
// help screen and no longer reading.
struct LongScreen {
    RemoteBbs bbs;
    std::unique_ptr<RemoteDoor> door;

    explicit LongScreen(char letter = 'I') {
        bbs.prepare(letter);
        bbs.bbs_.write("zorvane.hlp", long_help());
        remote_line::Options o = bbs.options(Line::socket_fd);
        o.door_send_buffer = 4096;
        door = std::make_unique<RemoteDoor>(o);
        EXPECT_TRUE(door->wait_for(ENTER_PROMPT)) << door->console();
        door->send("\r");
        EXPECT_TRUE(door->wait_for(HELP_PROMPT)) << door->console();
        door->send("y\r");
        door->settle(300, false);  // the line and the transmit ring fill up
    }

    // The numbers of the help lines the caller received, in order.
    std::vector<int> lines_received() const {
        std::vector<int> numbers;
        const std::string& r = door->received();
        for (std::size_t at = r.find("Help line "); at != std::string::npos;
             at = r.find("Help line ", at + 1)) {
            numbers.push_back(std::atoi(r.c_str() + at + 10));
        }
        return numbers;
    }
};

TEST(RemoteFlow, CtrlSPausesOutputAndAnyKeyResumesItAndIsLost) {
    LongScreen s;
    RemoteDoor& door = *s.door;
    ASSERT_EQ(door.received().find("END OF HELP"), std::string::npos) << "the screen is too short";
    door.send(std::string(1, XOFF));
    door.settle(200, false);  // the door sees the pause before the caller reads again
    door.settle(300);         // what was under way arrives
    const std::size_t paused_at = door.received().size();
    door.settle(400);
    EXPECT_EQ(door.received().size(), paused_at) << "output goes on while paused";
    EXPECT_EQ(door.received().find("END OF HELP"), std::string::npos);

    door.send("x");  // resumes, and is no key
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.console();
    std::vector<int> lines = s.lines_received();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(HELP_LINES)) << "a line was lost";
    for (int n = 0; n < HELP_LINES; ++n) ASSERT_EQ(lines[static_cast<std::size_t>(n)], n);
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Do you want to play (Y/n)  ")) << door.console();
    EXPECT_EQ(door.last_span().find('x'), std::string::npos) << "the resuming key was echoed";
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0);
}

TEST(RemoteFlow, CtrlKDropsTheQueuedOutputAndTheVisitGoesOn) {
    LongScreen s;
    RemoteDoor& door = *s.door;
    door.send(std::string(1, CTRL_K));
    door.settle(200, false);
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.console();
    std::vector<int> lines = s.lines_received();
    ASSERT_FALSE(lines.empty());
    int missing = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) missing += lines[i] - lines[i - 1] - 1;
    // The transmit ring holds more than 2400 bytes when it is emptied: over 30 lines of 57.
    EXPECT_GE(missing, 30) << "the queued bytes were sent after all";
    EXPECT_EQ(lines.back(), HELP_LINES - 1) << "the screen itself goes on";
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Do you want to play (Y/n)  ")) << door.console();
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0);
}

// A caller who pauses and never resumes, then drops: the door does not wait for him.
TEST(RemoteFlow, APauseNeverResumedStillEndsAtTheDrop) {
    LongScreen s;
    RemoteDoor& door = *s.door;
    door.send(std::string(1, XOFF));
    door.settle(300);
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
    EXPECT_LT(door.ms_from_drop_to_exit(), 1000);
    EXPECT_EQ(door.console(), "") << "the console is no terminal";
    s.bbs.expect_forced_log_off("Carrier Lost ...", "paused: ");
}

// On a telnet line the door offers to echo and to suppress go-ahead, refuses everything else
// once, takes the caller's data out of the commands around it, and doubles a 255 it sends.
TEST(RemoteFlow, TelnetLineInBothModes) {
    for (char letter : {'B', 'I'}) {
        RemoteBbs bbs;
        bbs.prepare(letter);
        std::string opening = bbs.bbs_.read("zorvane1.scr");
        bbs.bbs_.write("zorvane1.scr", "A byte \xff in the screen\r\n" + opening);
        RemoteDoor door(bbs.options(Line::socket_fd, /*telnet=*/true));
        ASSERT_TRUE(door.wait_for("\xff\xfb\x01\xff\xfb\x03")) << letter;
        EXPECT_EQ(door.received().find("\xff\xfb\x01\xff\xfb\x03"), 0u) << "the offer comes first";
        door.send("\xff\xfd\x01\xff\xfd\x03");  // DO ECHO, DO SGA: agreed, not answered
        door.send("\xff\xfb\x1f\xff\xfd\x18");  // WILL NAWS, DO TTYPE: refused
        ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << letter << door.console();
        EXPECT_NE(door.received().find("A byte \xff\xff in the screen"), std::string::npos);
        door.settle(100);
        EXPECT_NE(door.received().find("\xff\xfe\x1f"), std::string::npos) << letter;
        EXPECT_NE(door.received().find("\xff\xfc\x18"), std::string::npos) << letter;
        EXPECT_EQ(door.received().find("\xff\xfb\x1f"), std::string::npos) << letter;

        // Enter as CR NUL behind a NOP; then n, a subnegotiation and CR LF.
        door.send(std::string("\xff\xf1\r\0", 4));
        ASSERT_TRUE(door.wait_for(HELP_PROMPT)) << letter << door.console();
        door.send(std::string("n\xff\xfa\x18\x00VT100\xff\xf0\r\n", 13));
        remote_line::VisitSeen seen = remote_line::play_visit(door, remote_line::telnet_data);
        EXPECT_EQ(door.wait_exit(), 0) << letter << door.console();
        EXPECT_TRUE(seen.board_shown) << letter << "the help answer did not read as n";
        std::string data = remote_line::telnet_data(door.received());
        EXPECT_NE(data.find("A byte \xff in the screen"), std::string::npos) << letter;
    }
}

// A flood of every byte value, far more than the receive ring holds, sent while the door is
// busy and at a prompt, with half telnet commands on a telnet line: the door neither crashes
// nor hangs, and ends like any other visit at the drop (or earlier, if the flood played it to
// its end).
TEST(RemoteFlow, FloodsOfEveryByteValueNeverBreakTheDoor) {
    std::string flood;
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 256; ++b) flood += static_cast<char>((b * 7 + round) & 0xFF);
    }
    flood += "\xff\xfa\x18";  // a subnegotiation that never ends
    struct Case {
        Line line;
        char letter;
        bool telnet;
    };
    const Case cases[] = {
        {Line::socket_fd, 'B', false},
        {Line::socket_fd, 'I', false},
        {Line::pty_device, 'I', true},
        {Line::stdio_socket, 'B', true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(remote_line::line_name(c.line)) + " " + c.letter +
                                 (c.telnet ? " telnet" : "");
        RemoteBbs bbs;
        bbs.prepare(c.letter);
        RemoteDoor door(bbs.options(c.line, c.telnet));
        ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << what << door.console();
        door.send(flood);
        door.settle(400);
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0) << what << door.console();
        EXPECT_LT(door.ms_from_drop_to_exit(), 1000) << what;
        EXPECT_FALSE(bbs.bbs_.exists("$door.err")) << what;
    }
}

}  // namespace
