// The real door with a remote caller on every kind of line and in both serial modes, the test
// playing the caller: whole visits as the caller's terminal shows them, pausing and stopping
// output, telnet, a caller who drops or is hung up by the BBS, the time warning, and where the
// local console goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "remote_line_support.h"
#include "support/bbs_fixture.h"

namespace {

using bbs_fixture::BbsDir;
using remote_line::Line;
using remote_line::RemoteDoor;

constexpr std::size_t MINUTES_TODAY = 183;

std::int16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

int minutes_now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// A BBS with a remote caller who logged on `minutes_ago` minutes ago with `allowed` minutes,
// the door's screens, and a configuration whose first letter chooses the serial mode.
struct RemoteBbs {
    void prepare(char driver_letter, int allowed = 60, int minutes_ago = 5,
                 const std::map<int, std::string>& dat = {}) {
        bbs_fixture::SysCaller caller = bbs_fixture::remote_caller();
        caller.port_speed = "2400";  // a modem at the line's speed: no drain wait at hang-up
        int logon = (minutes_now() - minutes_ago + 1440) % 1440;
        caller.logon_minute = static_cast<std::int16_t>(logon);
        char hhmm[8];
        std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", logon / 60, logon % 60);
        caller.logon_time = hhmm;
        caller.time_allowed = static_cast<std::int16_t>(allowed);
        bbs_.write_pcboard_sys(caller);
        bbs_.write_pcboard_dat(dat);
        bbs_fixture::UserFields user;
        user.minutes_today = 7;
        bbs_.write_users({bbs_fixture::UserFields{}, user});
        bbs_.write(
            "zorvane.cfg",
            std::string(1, driver_letter) + "\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n9\r\n");
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            std::filesystem::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen,
                                       bbs_.file(screen));
        }
        pcbsys_before_ = bbs_.read_bytes("PCBOARD.SYS");
        users_before_ = bbs_.read_bytes("USERS");
        minutes_ago_ = minutes_ago;
    }

    remote_line::Options options(Line line, bool telnet = false) {
        remote_line::Options o;
        o.line = line;
        o.telnet = telnet;
        o.args = {"zorvane.cfg", bbs_.path()};
        o.directory = bbs_.path();
        return o;
    }

    // What a forced log-off leaves: the closing entries in the caller log, PCBOARD.SYS blanked
    // from offset 9, the minutes of the visit added to the USERS record.
    void expect_forced_log_off(std::string_view reason, const std::string& what) {
        std::string log = bbs_.read("CALLER");
        EXPECT_NE(log.find(std::string("      ") + std::string(reason)), std::string::npos)
            << what << log;
        const std::string used = "      Minutes Used: ";
        std::size_t at = log.find(used);
        ASSERT_NE(at, std::string::npos) << what << log;
        int shown = std::atoi(log.c_str() + at + used.size());
        EXPECT_TRUE(shown == minutes_ago_ || shown == minutes_ago_ + 1) << what << shown;
        EXPECT_NE(log.find(" JOHN Q CALLER Off Abnormally"), std::string::npos) << what << log;
        EXPECT_NE(log.find(std::string(62, '*')), std::string::npos) << what;

        std::vector<std::uint8_t> sys = bbs_.read_bytes("PCBOARD.SYS");
        ASSERT_EQ(sys.size(), 128u);
        std::vector<std::uint8_t> want(pcbsys_before_.begin(), pcbsys_before_.begin() + 9);
        want.resize(128, ' ');
        EXPECT_EQ(sys, want) << what;

        std::vector<std::uint8_t> users = bbs_.read_bytes("USERS");
        ASSERT_EQ(users.size(), 800u);
        EXPECT_EQ(le16(users, 400 + MINUTES_TODAY), 7 + shown) << what;
    }

    BbsDir bbs_;
    std::vector<std::uint8_t> pcbsys_before_;
    std::vector<std::uint8_t> users_before_;
    int minutes_ago_ = 0;
};

struct LineMode {
    Line line;
    char letter;  // B: BIOS services, I: the door's own UART driver
};

const LineMode EVERY_LINE_AND_MODE[] = {
    {Line::socket_fd, 'B'},    {Line::socket_fd, 'I'},   {Line::pty_device, 'B'},
    {Line::pty_device, 'I'},   {Line::stdio_socket, 'B'}, {Line::stdio_socket, 'I'},
    {Line::stdio_pty, 'B'},    {Line::stdio_pty, 'I'},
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
        EXPECT_TRUE(std::equal(sys.begin(), sys.begin() + 109, t.pcbsys_before_.begin()))
            << what;
        EXPECT_NE(t.bbs_.read("zorvane.usr").find("JOHN Q CALLER"), std::string::npos) << what;

        // The local console: teletype text on standard error when the caller is on stdio,
        // on standard output otherwise; the caller's bytes never reach it raw.
        const bool stdio = c.line == Line::stdio_socket || c.line == Line::stdio_pty;
        const std::string& console = stdio ? door.console_err() : door.console_out();
        EXPECT_NE(console.find("Returning you back to"), std::string::npos) << what << console;
        EXPECT_EQ(console.find('\x1b'), std::string::npos) << what;
        if (!stdio) {
            EXPECT_EQ(door.console_err(), "") << what;
        }
    }
}

}  // namespace
