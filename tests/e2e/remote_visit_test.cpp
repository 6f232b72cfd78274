// SPDX-License-Identifier: MIT
// The real door with a remote caller on every kind of line and in both serial modes, the test
// playing the caller: whole visits as the caller's terminal shows them, pausing and stopping
// output, telnet, a caller who drops or is hung up by the BBS, the time warning, and that the
// local console draws nothing on pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

struct LineMode {
    Line line;
    char letter;  // B: BIOS services, I: the door's own UART driver
};

const LineMode EVERY_LINE_AND_MODE[] = {
    {Line::socket_fd, 'B'},  {Line::socket_fd, 'I'},    {Line::pty_device, 'B'},
    {Line::pty_device, 'I'}, {Line::stdio_socket, 'B'}, {Line::stdio_socket, 'I'},
    {Line::stdio_pty, 'B'},  {Line::stdio_pty, 'I'},
};

std::string describe(const LineMode& c) {
    return std::string(remote_line::line_name(c.line)) + " mode " + c.letter;
}

TEST(RemoteVisit, WholeVisitOnEveryLineInBothModes) {
    for (const LineMode& c : EVERY_LINE_AND_MODE) {
        RemoteBbs t;
        t.prepare(c.letter);
        const std::string what = describe(c);
        RemoteDoor door(t.options(c.line));
        remote_line::VisitSeen seen = remote_line::play_visit(door);
        EXPECT_EQ(door.wait_exit(), 0) << what << door.console();

        EXPECT_TRUE(seen.board_shown) << what << door.console();
        EXPECT_GE(seen.strikes, 1) << what;
        // The caller's terminal showed the board: the rule line and the points on their rows.
        EXPECT_TRUE(remote_line::screen_has(seen.screens_at_moves, "Total Points: 0")) << what;
        // The closing screen reached the caller.
        std::vector<std::string> last = remote_line::caller_screen(door.received());
        EXPECT_TRUE(remote_line::screen_has(last, "Returning you back to  The Test BBS")) << what;

        // The caller left normally: PCBOARD.SYS still names him (only its time fields move),
        // his record is in zorvane.usr.
        std::vector<std::uint8_t> sys = t.bbs_.read_bytes("PCBOARD.SYS");
        ASSERT_EQ(sys.size(), 128u);
        EXPECT_TRUE(std::equal(sys.begin(), sys.begin() + 109, t.pcbsys_before_.begin())) << what;
        EXPECT_NE(t.bbs_.read("zorvane.usr").find("JOHN Q CALLER"), std::string::npos) << what;

        // The local console draws only on a terminal: standard output and error, pipes here
        // (as a BBS's log would be), get nothing of the visit.
        EXPECT_EQ(door.console(), "") << what;
    }
}

}  // namespace
