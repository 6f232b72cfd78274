// A remote caller who is gone: he drops his line at a prompt, or the BBS hangs the door up with
// SIGHUP, SIGTERM or SIGQUIT. Every way ends the visit the same way, within a second: "Carrier Lost
// ...", the forced log-off's closing lines and caller-log entries, PCBOARD.SYS blanked from
// offset 9, the USERS record's minutes brought up to date, exit code 0. Also the warning of the
// last minutes, and a line that cannot be opened.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

enum class Drop { peer_close, sighup, sigterm, sigquit };

struct DropCase {
    Line line;
    char letter;
    Drop how;
    const char* prompt;  // where the caller is when he goes
};

const char* const HELP_PROMPT = "Do you need help?  (y/N) ";
const char* const MOVE_PROMPT = "[R]edisplay screen or [Q]uit  ";

const DropCase DROPS[] = {
    {Line::socket_fd, 'B', Drop::peer_close, HELP_PROMPT},
    {Line::socket_fd, 'I', Drop::peer_close, MOVE_PROMPT},
    {Line::pty_device, 'B', Drop::peer_close, MOVE_PROMPT},
    {Line::pty_device, 'I', Drop::peer_close, HELP_PROMPT},
    {Line::stdio_socket, 'B', Drop::peer_close, HELP_PROMPT},
    {Line::stdio_socket, 'I', Drop::peer_close, HELP_PROMPT},
    {Line::stdio_pty, 'B', Drop::peer_close, HELP_PROMPT},
    {Line::stdio_pty, 'I', Drop::peer_close, MOVE_PROMPT},
    {Line::socket_fd, 'B', Drop::sighup, HELP_PROMPT},
    {Line::socket_fd, 'I', Drop::sighup, MOVE_PROMPT},
    {Line::stdio_pty, 'I', Drop::sigterm, HELP_PROMPT},
    {Line::pty_device, 'B', Drop::sigterm, MOVE_PROMPT},
    {Line::socket_fd, 'I', Drop::sigquit, HELP_PROMPT},
    {Line::stdio_pty, 'B', Drop::sigquit, MOVE_PROMPT},
};

const char* how_name(Drop how) {
    switch (how) {
        case Drop::peer_close:
            return "peer close";
        case Drop::sighup:
            return "SIGHUP";
        case Drop::sigterm:
            return "SIGTERM";
        default:
            return "SIGQUIT";
    }
}

// Answers the door's prompts until the one the caller drops at.
bool reach(RemoteDoor& door, const std::string& prompt) {
    for (;;) {
        int at = door.wait_for_any({prompt, "Press (Enter) to continue:"});
        if (at < 0) return false;
        if (at == 0) return true;
        door.send("\r");
        if (prompt == MOVE_PROMPT && door.wait_for(HELP_PROMPT, 3000)) door.send("n\r");
    }
}

TEST(RemoteDrop, EveryDropEndsTheVisitTheSameWayWithinASecond) {
    for (const DropCase& c : DROPS) {
        const std::string what = std::string(remote_line::line_name(c.line)) + " mode " + c.letter +
                                 " " + how_name(c.how) + " at " + c.prompt + ": ";
        RemoteBbs bbs;
        bbs.prepare(c.letter);
        RemoteDoor door(bbs.options(c.line));
        ASSERT_TRUE(reach(door, c.prompt)) << what << door.console();
        door.settle(50);
        if (c.how == Drop::peer_close) {
            door.drop();
        } else {
            door.signal(c.how == Drop::sighup    ? SIGHUP
                        : c.how == Drop::sigterm ? SIGTERM
                                                 : SIGQUIT);
        }
        EXPECT_EQ(door.wait_exit(5000), 0) << what << door.console();
        EXPECT_LT(door.ms_from_drop_to_exit(), 1000) << what;

        // The local copy shows the closing lines the caller could no longer see.
        const std::string console = door.console();
        EXPECT_NE(console.find("Carrier Lost ..."), std::string::npos) << what << console;
        EXPECT_NE(console.find("Minutes Used: "), std::string::npos) << what;
        EXPECT_NE(console.find("Thanks for calling, JOHN!"), std::string::npos) << what;
        bbs.expect_forced_log_off("Carrier Lost ...", what);
        EXPECT_FALSE(bbs.bbs_.exists("$door.err")) << what;
    }
}

// Below five minutes left the caller is warned at the end of a line he typed, once for each
// new minutes-left value; "minute" stands alone for the last one.
TEST(RemoteDrop, TheCallerIsWarnedOfTheLastMinutes) {
    for (char letter : {'B', 'I'}) {
        RemoteBbs bbs;
        bbs.prepare(letter, /*allowed=*/5 + 3, /*minutes_ago=*/5);
        RemoteDoor door(bbs.options(Line::socket_fd));
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << letter << door.console();
        door.send("\r");
        ASSERT_TRUE(door.wait_for("s!")) << letter << door.console();
        auto warning = [](int minutes) {
            return "\x1b[1;31mWarning: Automatic disconnect in (\x1b[1;32m" +
                   std::to_string(minutes) + "\x1b[1;31m) minutes!";
        };
        const std::string& span = door.last_span();
        bool warned = span.find(warning(3)) != std::string::npos ||
                      span.find(warning(2)) != std::string::npos;
        EXPECT_TRUE(warned) << letter << span;
        ASSERT_TRUE(door.wait_for(HELP_PROMPT)) << letter;
        door.send("n\r");
        // The same minutes left: no second warning at the next line.
        ASSERT_TRUE(door.wait_for(MOVE_PROMPT)) << letter;
        EXPECT_EQ(door.last_span().find("Warning"), std::string::npos) << letter;
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0) << letter;
    }
}

// A line named by JAMCOM1 that is not there is a fatal error naming it: exit code 99, nothing
// written back.
TEST(RemoteDrop, ALineThatCannotBeOpenedIsFatal) {
    struct Case {
        std::string address;
        std::string shown;
    };
    const Case cases[] = {
        {"/dev/no-such-line", "Can't open: /dev/no-such-line"},
        {"/dev/no-such-line,telnet", "Can't open: /dev/no-such-line"},
        {"fd:57", "Can't open: fd:57"},
    };
    for (const Case& c : cases) {
        RemoteBbs bbs;
        bbs.prepare('I');
        door_runner::DoorProcess door({door_runner::program_path("doorgame"),
                                       {"zorvane.cfg", bbs.bbs_.path()},
                                       bbs.bbs_.path(),
                                       {{"JAMCOM1", c.address}}});
        // Keys typed at the console until the door ends skip the 15-second prompt after a
        // fatal error.
        for (int i = 0; i < 100 && door.running(); ++i) {
            door.send("\r");
            door.wait_for("\x01", 100);
        }
        EXPECT_EQ(door.wait_exit(10000), 99) << c.address << door.output() << door.errors();
        EXPECT_NE(door.output().find("Error: " + c.shown), std::string::npos)
            << c.address << door.output();
        EXPECT_EQ(door.output().find("Carrier Lost"), std::string::npos) << c.address;
        EXPECT_NE(bbs.bbs_.read("$door.err").find(c.shown), std::string::npos) << c.address;
        EXPECT_EQ(bbs.bbs_.read_bytes("PCBOARD.SYS"), bbs.pcbsys_before_) << c.address;
        EXPECT_EQ(bbs.bbs_.read_bytes("USERS"), bbs.users_before_) << c.address;
    }
}

}  // namespace

// A caller who stops typing: with a keyboard time-out of one minute (PCBOARD.DAT line 89) the
// door tells him, logs it and logs him off as for a drop, and hangs the line up.
TEST(RemoteDrop, AnIdleCallerIsLoggedOffAtTheKeyboardTimeOut) {
    RemoteBbs bbs;
    bbs.prepare('B', /*allowed=*/60, /*minutes_ago=*/5, {{89, "1"}});
    RemoteDoor door(bbs.options(Line::socket_fd));
    ASSERT_TRUE(reach(door, HELP_PROMPT)) << door.console();
    EXPECT_TRUE(door.wait_for("Keyboard Time Expired!", 75000)) << door.console();
    EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
    bbs.expect_forced_log_off("Keyboard Time Expired!", "keyboard time-out");
    EXPECT_FALSE(bbs.bbs_.exists("$door.err"));
}
