// SPDX-License-Identifier: MIT
// The real door on a disk that fails: every failure is reported, named for what it is, and a
// caller who has gone is not waited for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "remote_line_support.h"
#include "support/full_disk.h"
#include "support/stats_records.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

std::string error_file(RemoteBbs& bbs) {
    return bbs.bbs_.exists("$door.err") ? bbs.bbs_.read("$door.err") : "";
}

// The caller goes through a visit, quitting his game at once, until the door reports a fatal
// error; then he hangs up. False when the door ended without one.
bool visit_until_fatal_error(RemoteDoor& door) {
    const std::vector<std::string> seen = {
        "Fatal Error!", "Press (Enter) to continue:", "Do you need help?  (y/N) ",
        "[R]edisplay screen or [Q]uit  ", "review the point standings? "};
    const std::vector<std::string> answers = {"", "\r", "n\r", "q\r", "n\r"};
    for (;;) {
        const int which = door.wait_for_any(seen);
        if (which < 0) return false;
        if (which == 0) break;
        door.send(answers[static_cast<std::size_t>(which)]);
    }
    door.drop();
    return true;
}

// The fatal error's pause is for a caller who reads it: one who hangs up during it has the door
// end at once, not 15 seconds later.
TEST(DiskErrors, TheFatalErrorsPauseEndsWhenTheCallerHangsUp) {
    RemoteBbs bbs;
    bbs.prepare('B');
    std::filesystem::create_directory(bbs.bbs_.file("zorvane.usr"));
    RemoteDoor door(bbs.options(Line::socket_fd));
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Fatal Error!  Returning to system...")) << door.console();
    door.drop();
    EXPECT_EQ(door.wait_exit(20000), 99) << door.console();
    EXPECT_LT(door.ms_from_drop_to_exit(), 3000);
}

// A read-only file system is named as such, not as a user's access.
TEST(DiskErrors, AReadOnlyFileSystemIsNamed) {
    RemoteBbs bbs;
    bbs.prepare('B');
    bbs.bbs_.write("zorvane.usr", "");
    ReadOnlyFile read_only(bbs.bbs_.file("zorvane.usr"));
    if (!read_only.made()) GTEST_SKIP() << "a read-only mount needs root";
    RemoteDoor door(bbs.options(Line::socket_fd));
    EXPECT_TRUE(visit_until_fatal_error(door)) << door.console();
    EXPECT_EQ(door.wait_exit(20000), 99) << door.console();
    const std::string errors = error_file(bbs);
    EXPECT_NE(errors.find("Can't open: zorvane.usr (read-only file system)"), std::string::npos)
        << errors;
}

// EIO, as a failing disk gives it, while the door reads its opening screen or its configuration,
// or flushes the directory after it replaced a file, ends the door with the failure named, as
// every other I/O error does, instead of a visit that seems to have gone well.
TEST(DiskErrors, AnIoErrorIsReported) {
    struct Case {
        const char* what;
        std::pair<std::string, std::string> failing;
        std::string named;
    };
    const Case cases[] = {
        {"reading the opening screen", {"ZV_EIO_READ", "zorvane1.scr"}, "on zorvane1.scr"},
        {"reading the configuration", {"ZV_EIO_READ", "zorvane.cfg"}, "on zorvane.cfg"},
        {"flushing the directory after a replacement",
         {"ZV_EIO_DIRECTORY_FSYNC", "1"},
         "Can't write: blt99 (1005)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteBbs bbs;
        bbs.prepare('B');
        remote_line::Options options = bbs.options(Line::socket_fd);
        options.environment = remote_line::preloaded(ZV_IO_ERROR_LIB, {c.failing});
        RemoteDoor door(options);
        EXPECT_TRUE(visit_until_fatal_error(door)) << door.console();
        EXPECT_EQ(door.wait_exit(20000), 99) << door.console();
        const std::string errors = error_file(bbs);
        EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
    }
}

// The standings only read zorvane.usr: doorleague lists a member's players from a statistics
// file on a read-only file system.
TEST(DiskErrors, TheStandingsReadAReadOnlyStatisticsFile) {
    RemoteBbs bbs;
    bbs.prepare('B');
    const std::vector<std::uint8_t> winner = stats_records::stats_file({{"ANNA", 3, 2, 500}});
    bbs.bbs_.write("zorvane.usr", std::string(winner.begin(), winner.end()));
    for (const char* folder : {"out", "in", "insec"})
        std::filesystem::create_directory(bbs.bbs_.file(folder));
    bbs.bbs_.write("league.ini",
                   "league = dice\naddress = 21:1/101\nhub = 21:1/100\n"
                   "hub_key = AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\noutbound = " +
                       bbs.bbs_.file("out") + "\ninbound = " + bbs.bbs_.file("in") +
                       "\ninbound_nonsecure = " + bbs.bbs_.file("insec") + "\n");
    std::filesystem::permissions(
        bbs.bbs_.file("league.ini"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    door_runner::DoorProcess keygen(
        {door_runner::program_path("doorleague"), {"keygen"}, bbs.bbs_.path(), {}});
    ASSERT_EQ(keygen.wait_exit(), 0) << keygen.errors();
    ReadOnlyFile read_only(bbs.bbs_.file("zorvane.usr"));
    if (!read_only.made()) GTEST_SKIP() << "a read-only mount needs root";
    door_runner::DoorProcess league(
        {door_runner::program_path("doorleague"), {"-v", "send"}, bbs.bbs_.path(), {}});
    EXPECT_EQ(league.wait_exit(), 0) << league.output() << league.errors();
    EXPECT_NE(league.output().find("1 player(s) queued for the hub"), std::string::npos)
        << league.output() << league.errors();
}

}  // namespace
