// SPDX-License-Identifier: MIT
// A remote caller who is gone: he drops his line at a prompt, or the BBS hangs the door up with
// SIGHUP, SIGTERM or SIGQUIT. Every way ends the visit the same way, within a second: "Carrier Lost
// ...", the forced log-off's closing lines and caller-log entries, PCBOARD.SYS blanked from
// offset 9, the USERS record's minutes brought up to date, exit code 0. Also the warning of the
// last minutes, and a line that cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "game/player_stats_record.h"
#include "remote_line_support.h"
#include "support/stats_records.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;
using stats_records::record_of;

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

        // The console is no terminal here (pipes): it draws nothing, the log has the reason.
        EXPECT_EQ(door.console(), "") << what;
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
// door tells him, shows him the closing screen, logs it and logs him off as for a drop, and
// hangs the line up.
TEST(RemoteDrop, AnIdleCallerIsLoggedOffAtTheKeyboardTimeOut) {
    RemoteBbs bbs;
    bbs.prepare('B', /*allowed=*/60, /*minutes_ago=*/5, {{89, "1"}});
    bbs.bbs_.write("CLOSING", ";Closing screen of the BBS\r\nSee you soon\r\n");
    RemoteDoor door(bbs.options(Line::socket_fd));
    ASSERT_TRUE(reach(door, HELP_PROMPT)) << door.console();
    EXPECT_TRUE(door.wait_for("Keyboard Time Expired!", 75000)) << door.console();
    // He is still on line: the BBS's closing screen is shown to him, ';' as a space.
    EXPECT_TRUE(door.wait_for(" Closing screen of the BBS\r\nSee you soon\r\n")) << door.console();
    EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
    bbs.expect_forced_log_off("Keyboard Time Expired!", "keyboard time-out");
    EXPECT_FALSE(bbs.bbs_.exists("$door.err"));
}

namespace {

// A help screen far longer than the transmit ring and the line's buffers.
std::string long_help() {
    std::string help;
    for (int n = 0; n < 1500; ++n) help += "A line of the long help screen, longer than most\r\n";
    return help;
}

// A caller who answers a few prompts and then stops reading, in both driver modes (run side by
// side): once output has stood still for the keyboard time-out of one minute, the visit ends
// as a lost carrier, the closing lines are given up and the BBS's files are written.
TEST(RemoteDrop, ACallerWhoStopsReadingCannotHoldTheNode) {
    using namespace std::chrono;
    const char letters[] = {'B', 'I'};
    RemoteBbs bbs[2];
    std::unique_ptr<RemoteDoor> doors[2];
    steady_clock::time_point stopped[2];
    for (int i = 0; i < 2; ++i) {
        bbs[i].prepare(letters[i], /*allowed=*/60, /*minutes_ago=*/5, {{89, "1"}});
        bbs[i].bbs_.write("zorvane.hlp", long_help());
        bbs[i].bbs_.write("CLOSING", "CLOSING SCREEN FOR THE CALLER\r\n");
        remote_line::Options o = bbs[i].options(Line::socket_fd);
        o.door_send_buffer = 4096;
        doors[i] = std::make_unique<RemoteDoor>(o);
        ASSERT_TRUE(reach(*doors[i], HELP_PROMPT)) << letters[i] << doors[i]->console();
        doors[i]->send("y\r");
        stopped[i] = steady_clock::now();
    }
    for (int i = 0; i < 2; ++i) {
        RemoteDoor& door = *doors[i];
        EXPECT_EQ(door.wait_exit(90000, /*read_caller=*/false), 0) << letters[i] << door.console();
        // Held about the time-out from his last read, not twice it.
        EXPECT_LE(duration_cast<seconds>(steady_clock::now() - stopped[i]).count(), 75)
            << letters[i];
        EXPECT_EQ(door.console(), "") << letters[i] << ": the console is no terminal";
        EXPECT_EQ(door.received().find("CLOSING SCREEN"), std::string::npos) << letters[i];
        bbs[i].expect_forced_log_off("Carrier Lost ...", std::string(1, letters[i]));
        EXPECT_FALSE(bbs[i].bbs_.exists("$door.err")) << letters[i];
    }
}

// A caller who stops reading at a prompt while his terminal floods telnet requests: the door's
// replies fill his line and the idle bells find it full, yet the visit ends at the keyboard
// time-out of one minute from the moment he stopped, in both driver modes (run side by side),
// as for any caller who stops typing.
TEST(RemoteDrop, ACallerWhoStopsReadingAtAPromptIsGoneAtTheKeyboardTimeOut) {
    using namespace std::chrono;
    const char letters[] = {'B', 'I'};
    RemoteBbs bbs[2];
    std::unique_ptr<RemoteDoor> doors[2];
    steady_clock::time_point stopped[2];
    std::string requests;
    for (int i = 0; i < 2000; ++i) requests += "\xff\xfd\x18";  // DO TERMINAL-TYPE
    for (int i = 0; i < 2; ++i) {
        bbs[i].prepare(letters[i], /*allowed=*/60, /*minutes_ago=*/5, {{89, "1"}});
        remote_line::Options o = bbs[i].options(Line::socket_fd, /*telnet=*/true);
        o.door_send_buffer = 4096;
        doors[i] = std::make_unique<RemoteDoor>(o);
        ASSERT_TRUE(reach(*doors[i], HELP_PROMPT)) << letters[i] << doors[i]->console();
        stopped[i] = steady_clock::now();
    }
    long held[2] = {-1, -1};
    int codes[2] = {-1, -1};
    // He floods a burst of requests now and then and reads nothing, for at most 150 seconds.
    const auto give_up = steady_clock::now() + seconds(150);
    while (steady_clock::now() < give_up && (held[0] < 0 || held[1] < 0)) {
        for (int i = 0; i < 2; ++i) {
            if (held[i] >= 0) continue;
            doors[i]->send(requests, /*read_caller=*/false);
            doors[i]->settle(250, /*read_caller=*/false);
            if (!doors[i]->running()) {
                held[i] = duration_cast<seconds>(steady_clock::now() - stopped[i]).count();
                codes[i] = doors[i]->wait_exit(5000, false);
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(codes[i], 0) << letters[i] << doors[i]->console();
        EXPECT_GE(held[i], 55) << letters[i];
        EXPECT_LE(held[i], 75) << letters[i] << ": held beyond the time-out";
        // Which of the two ends came first depends on whether his line filled before the
        // time-out; the caller log says which.
        const bool timed_out =
            bbs[i].bbs_.read("CALLER").find("Keyboard Time Expired!") != std::string::npos;
        bbs[i].expect_forced_log_off(timed_out ? "Keyboard Time Expired!" : "Carrier Lost ...",
                                     std::string(1, letters[i]));
        EXPECT_FALSE(bbs[i].bbs_.exists("$door.err")) << letters[i];
    }
}

// A fatal error before the caller's line is open ("Error reading USER record": USERS lacks
// his record) opens the line for the fatal message; the port had carrier all along, so there
// is no grace wait and no "Carrier Lost ..." in the caller log.
TEST(RemoteDrop, AFatalErrorAtTheStartReachesTheCaller) {
    RemoteBbs bbs;
    bbs.prepare('I');
    bbs.bbs_.write_users({bbs_fixture::UserFields{}});
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave_name = ::ptsname(master);
    // Held open so that the caller's side never reads EIO before the door opens it.
    int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    door_runner::DoorProcess door({door_runner::program_path("doorgame"),
                                   {"zorvane.cfg", bbs.bbs_.path()},
                                   bbs.bbs_.path(),
                                   {{"JAMCOM1", slave_name}}});
    // Keys at the console skip the 15-second prompt after a fatal error.
    for (int i = 0; i < 100 && door.running(); ++i) {
        door.send("\r");
        door.wait_for("\x01", 100);
    }
    EXPECT_EQ(door.wait_exit(10000), 99) << door.output() << door.errors();
    std::string caller;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        caller.append(buffer, static_cast<std::size_t>(n));
    ::close(slave);
    ::close(master);
    EXPECT_NE(caller.find("Error reading USER record"), std::string::npos) << caller;
    EXPECT_NE(caller.find("Fatal Error!  Returning to system..."), std::string::npos) << caller;
    const std::string log = bbs.bbs_.read("CALLER");
    EXPECT_NE(log.find("      Error: Error reading USER record"), std::string::npos) << log;
    EXPECT_EQ(log.find("Carrier Lost"), std::string::npos) << log;
    EXPECT_EQ(bbs.bbs_.read_bytes("PCBOARD.SYS"), bbs.pcbsys_before_);
}

}  // namespace

namespace {

std::string today_mm_dd_yy() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%m-%d-%y", &local);
    return date;
}

// One visit a day: a caller who hangs up in the middle of his first game has used it. His next
// call finds the visit counted and is refused; the dropped game itself is not stored.
TEST(RemoteDrop, ACallerWhoDropsInHisFirstGameFindsThatVisitCounted) {
    for (char letter : {'B', 'I'}) {
        SCOPED_TRACE(letter);
        RemoteBbs bbs;
        bbs.prepare(letter);
        bbs.bbs_.write("zorvane.cfg", std::string(1, letter) +
                                          "\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n1\r\n");
        {
            RemoteDoor door(bbs.options(Line::socket_fd));
            ASSERT_TRUE(reach(door, MOVE_PROMPT)) << door.console();
            door.settle(50);
            door.drop();
            EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
        }
        PlayerStats after_drop = record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER");
        EXPECT_EQ(after_drop.plays_today(), 1);
        EXPECT_EQ(after_drop.last_date().str(), today_mm_dd_yy());
        EXPECT_EQ(after_drop.games_played(), 0);
        EXPECT_EQ(after_drop.points(), 0);

        // He calls again: the BBS writes his PCBOARD.SYS and USERS record anew.
        bbs.bbs_.write_bytes("PCBOARD.SYS", bbs.pcbsys_before_);
        bbs.bbs_.write_bytes("USERS", bbs.users_before_);
        RemoteDoor again(bbs.options(Line::socket_fd));
        for (int i = 0; i < 5; ++i) {
            int at = again.wait_for_any(
                {"Press (Enter) to continue:", "exceeded the number of times a user may play"});
            ASSERT_GE(at, 0) << again.console();
            if (at == 1) break;
            again.send("\r");
        }
        ASSERT_TRUE(again.wait_for("Press (Enter) to continue:")) << again.console();
        again.send("\r");
        EXPECT_EQ(again.wait_exit(5000), 0) << again.console();
        EXPECT_EQ(again.received().find("Do you need help?"), std::string::npos);
        EXPECT_EQ(record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER"), after_drop);
    }
}

}  // namespace
