// SPDX-License-Identifier: MIT
// The real door with its wall clock stepped while a remote caller plays (the clock-step shim
// preloaded): a clock set back during the visit, as an NTP step does, is no midnight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock_step_support.h"
#include "game/player_stats_record.h"
#include "remote_line_support.h"
#include "support/stats_records.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;
using stats_records::record_of;

// The caller logs on this minute; at the opening screen the door's clock goes two minutes back,
// behind the log-on minute. The visit goes on to its normal end: no "Time Limit Exceeded!",
// the game stored, PCBOARD.SYS written back as after any visit.
TEST(ClockStep, AClockSetBackDuringAVisitIsNoMidnight) {
    if (remote_line::minutes_now() >= 1440 - 4) GTEST_SKIP() << "too close to midnight";
    SteppedClock clock;
    RemoteBbs bbs;
    bbs.prepare('B', /*allowed=*/60, /*minutes_ago=*/0);
    remote_line::Options options = bbs.options(Line::socket_fd);
    options.environment = clock.environment();
    RemoteDoor door(options);
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();

    clock.set(-120);
    // The door's key wait looks at the time limit every second.
    door.settle(2500);
    const int real_before = remote_line::minutes_now();
    door.send("\r");
    remote_line::VisitSeen seen = remote_line::play_visit(door);
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    const int real_after = remote_line::minutes_now();

    // The door's clock was two minutes behind: the standings bulletin carries its time.
    const std::string bulletin = bbs.bbs_.read("blt99");
    const std::size_t at = bulletin.find("Time: ");
    ASSERT_NE(at, std::string::npos) << bulletin;
    const int shown =
        std::atoi(bulletin.c_str() + at + 6) * 60 + std::atoi(bulletin.c_str() + at + 9);
    EXPECT_TRUE(shown == (real_before - 2 + 1440) % 1440 || shown == (real_after - 2 + 1440) % 1440)
        << "the door's clock was not stepped: " << bulletin.substr(at, 11);

    EXPECT_TRUE(seen.board_shown) << door.console();
    EXPECT_EQ(door.console().find("Time Limit Exceeded!"), std::string::npos) << door.console();
    EXPECT_EQ(door.console().find("Minutes Used"), std::string::npos) << door.console();
    std::vector<std::string> last = remote_line::caller_screen(door.received());
    EXPECT_TRUE(remote_line::screen_has(last, "Returning you back to  The Test BBS"));
    PlayerStats john = record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER");
    EXPECT_EQ(john.games_played(), 1);
    EXPECT_EQ(john.plays_today(), 1);
    // The caller left normally: PCBOARD.SYS still names him, only its time fields move.
    std::vector<std::uint8_t> sys = bbs.bbs_.read_bytes("PCBOARD.SYS");
    ASSERT_EQ(sys.size(), 128u);
    EXPECT_TRUE(std::equal(sys.begin(), sys.begin() + 109, bbs.pcbsys_before_.begin()));
}

// The visit's time runs on a clock that never steps. The door's clock starts at second 50 of
// the minute after the caller's log-on minute; at the opening screen it is stepped two hours.
// Forward, a caller with an hour left plays on to his normal end; back, a caller with two
// minutes is still logged off when they are up, ten seconds in.
TEST(ClockStep, AStepNeitherShortensNorLengthensTheVisit) {
    struct Case {
        const char* what;
        long step;
        int allowed;
        bool logged_off;
    };
    const Case cases[] = {
        {"two hours forward", 7200, 60, false},
        {"two hours back", -7200, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const remote_line::ClockBeforeAMinute clock = remote_line::clock_before_a_minute(10);
        if (!clock.usable) GTEST_SKIP() << "at midnight";
        SteppedClock stepped;
        stepped.set(static_cast<double>(clock.step));
        RemoteBbs bbs;
        bbs.prepare('B', c.allowed, clock.minutes_ago);
        remote_line::Options options = bbs.options(Line::socket_fd);
        options.environment = stepped.environment();
        RemoteDoor door(options);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        stepped.set(static_cast<double>(clock.step + c.step));
        if (c.logged_off) {
            EXPECT_TRUE(door.wait_for("Time Limit Exceeded!", 30000)) << door.console();
            EXPECT_EQ(door.wait_exit(), 0) << door.console();
            EXPECT_NE(bbs.bbs_.read("CALLER").find("Minutes Used: 2"), std::string::npos)
                << bbs.bbs_.read("CALLER");
            continue;
        }
        door.settle(1500);  // the key wait looks at the time limit every second
        door.send("\r");
        remote_line::VisitSeen seen = remote_line::play_visit(door);
        EXPECT_EQ(door.wait_exit(), 0) << door.console();
        EXPECT_TRUE(seen.board_shown) << door.console();
        EXPECT_EQ(door.console().find("Time Limit Exceeded!"), std::string::npos) << door.console();
        EXPECT_EQ(record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER").games_played(), 1);
    }
}

}  // namespace
