// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "door/event_file.h"
#include "door_test_support.h"
#include "io/time_limit.h"
#include "platform/dos/dos_clock.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "session/session_clock.h"
#include "support/bbs_fixture.h"

namespace {

// A session whose clock fields a test sets directly: log-on at `logon` (minutes of the day),
// the clock at `now`, the allowance and the event as given.
struct ClockSetup {
    int logon = 60;
    int now_hour = 1;
    int now_minute = 30;
    std::int16_t allowed = 60;
    bool event = false;
    std::string event_time = "02:00";
    std::int16_t lead = 5;
    bool no_reduce = false;
    char mode = '-';
};

void start(const ClockSetup& c) {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, c.now_hour, c.now_minute);
    door_test::run_session({"cfg", "C:\\PCB"}, [] {});
    DoorSession& s = door_session();
    s.mode_letter = c.mode;
    s.pcbsys.set_logon_minute(static_cast<std::int16_t>(c.logon));
    s.pcbsys.set_time_allowed(c.allowed);
    s.pcbsys.set_prior_used(0);
    s.pcbsys.set_conference_add_time(0);
    s.pcbsys.set_credit_minutes(0);
    s.bbs.event_active = c.event;
    s.bbs.event_time = c.event_time;
    s.bbs.event_lead_minutes = c.lead;
    s.bbs.event_no_reduce = c.no_reduce;
}

TEST(SessionClock, EventShortensTheAllowanceOnceWithANotice) {
    // Log-on 01:00, event 02:00, lead 5, now 01:30, allowance 60.
    start({.event = true});
    EXPECT_EQ(time_left(), 30);
    EXPECT_EQ(minutes_to_event(), 25);
    EXPECT_TRUE(check_event(1));
    EXPECT_EQ(door_session().pcbsys.time_allowed(), 55);
    EXPECT_EQ(time_left(), 25);
    EXPECT_EQ(door_session().pcbsys.minutes_left(), 25);
    EXPECT_FALSE(door_session().event_warning_pending);
    EXPECT_FALSE(check_event(0));  // the event's own time has not come
}

TEST(SessionClock, NoEvent) {
    start({});
    EXPECT_EQ(minutes_to_event(), NO_EVENT);
    EXPECT_FALSE(check_event(1));
    EXPECT_FALSE(check_event(0));
    EXPECT_EQ(door_session().pcbsys.time_allowed(), 60);
}

TEST(SessionClock, AcrossMidnight) {
    struct Case {
        int logon;
        int hour;
        int minute;
        std::string event_time;
        std::int16_t used;
        std::int16_t to_event;
    };
    const Case cases[] = {
        // 00:10 after a log-on at 23:50: 20 minutes used.
        {23 * 60 + 50, 0, 10, "02:00", 20, 2 * 60 + 1440 - (1440 + 10 + 5)},
        // Log-on 23:30, event 00:30: the event is 1470, one hour after log-on.
        {23 * 60 + 30, 23, 40, "00:30", 10, 1470 - (23 * 60 + 40 + 5)},
        // A part that is not a number counts 0: "xx:30" is 00:30.
        {60, 1, 10, "xx:30", 10, 1440 + 30 - (70 + 5)},
    };
    for (const Case& c : cases) {
        start({.logon = c.logon,
               .now_hour = c.hour,
               .now_minute = c.minute,
               .event = true,
               .event_time = c.event_time});
        EXPECT_EQ(time_used(), c.used) << c.event_time;
        EXPECT_EQ(minutes_to_event(), c.to_event) << c.event_time;
    }
}

// A clock stepped (an NTP step; 40 seconds back is enough to cross back over the log-on
// minute) changes no used time: the visit's time runs on a clock that never steps, so a step
// back is no midnight and gives no minutes back, and a step forward adds none, while the date
// follows the time of day. The caller is not logged off for time and the event's time has not
// come.
TEST(SessionClock, AClockSteppedChangesNoUsedTime) {
    struct Case {
        const char* what;
        int logon;
        int day, hour, minute, second;  // the clock before the step, March 1990
        std::int64_t step_ms;
        std::int16_t used_before, used_after;
    };
    const Case cases[] = {
        {"40 s back over the log-on minute", 600, 2, 10, 0, 30, -40000, 0, 0},
        {"40 s back over midnight into the log-on's day before", 0, 3, 0, 0, 20, -40000, 0, 0},
        {"40 s back later in the visit", 600, 2, 10, 30, 10, -40000, 30, 30},
        {"an hour back", 600, 2, 10, 30, 0, -3600000, 30, 30},
        {"two hours forward", 600, 2, 10, 30, 0, 7200000, 30, 30},
        {"forward over midnight", 23 * 60 + 59, 2, 23, 59, 30, 40000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({.logon = c.logon,
               .allowed = 60,
               .event = true,
               .event_time = "23:00",
               .lead = 0,
               .no_reduce = true,
               .mode = '-'});
        platform::DosDateTime at;
        at.date = {1990, 3, c.day, 0};
        at.time = {c.hour, c.minute, c.second, 0};
        platform::set_test_clock(at);
        take_logon_day();
        EXPECT_EQ(time_used(), c.used_before);
        platform::step_test_clock(c.step_ms);
        EXPECT_EQ(time_used(), c.used_after);
        // Real time still counts after the step.
        platform::advance_test_clock(60000);
        EXPECT_EQ(time_used(), c.used_after + 1);
        platform::advance_test_clock(-60000);
        EXPECT_EQ(time_left(), 60 - c.used_after);
        check_time_limit();
        EXPECT_FALSE(door_session().disconnect_flag);
        // The event at 23:00 lies ahead of every clock here.
        EXPECT_FALSE(check_event(0));
    }
}

TEST(SessionClock, NoReduceKeepsTheAllowanceButTellsTheEventTime) {
    // Now 01:56: the event (02:00) minus the lead of 5 is past.
    start({.now_minute = 56, .event = true, .no_reduce = true});
    EXPECT_TRUE(check_event(1));  // 4 minutes left reach past the -1 minutes to the event
    EXPECT_EQ(door_session().pcbsys.time_allowed(), 60);
    EXPECT_EQ(time_left(), 4);
    EXPECT_FALSE(check_event(0));
    platform::advance_test_clock(5 * 60 * 1000);  // 02:01
    EXPECT_TRUE(check_event(0));
}

TEST(SessionClock, CreditFromTheOperatorsArrows) {
    start({});
    for (int i = 0; i < 5; ++i) adjust_credit(300);
    EXPECT_EQ(door_session().pcbsys.credit_minutes(), 25);
    EXPECT_EQ(time_left(), 55);
    for (int i = 0; i < 7; ++i) adjust_credit(-300);
    EXPECT_EQ(door_session().pcbsys.credit_minutes(), -10);
    adjust_credit(59);  // truncated toward zero
    adjust_credit(-59);
    EXPECT_EQ(door_session().pcbsys.credit_minutes(), -10);
}

TEST(SessionClock, LargeAllowancesSaturateInsteadOfWrapping) {
    start({.allowed = 32767});
    door_session().pcbsys.set_conference_add_time(32767);
    door_session().pcbsys.set_prior_used(1000);
    EXPECT_EQ(time_left(), 32767);
    check_time_limit();
    EXPECT_FALSE(door_session().disconnect_flag);

    // The event still brings the time left down to the minutes to the event.
    start({.allowed = 32767, .event = true});
    door_session().pcbsys.set_conference_add_time(32767);
    EXPECT_TRUE(check_event(1));
    EXPECT_EQ(time_left(), 25);

    start({.allowed = 32767});
    for (int i = 0; i < 3; ++i) adjust_credit(32000 * 60);
    EXPECT_EQ(door_session().pcbsys.credit_minutes(), 32767);
}

// A drop file's caller without a time limit: "no limit" while more than a day is left; once a
// scheduled event cuts his time, its minutes count as for anyone.
TEST(SessionClock, NoTimeLimitUntilAnEventCutsIt) {
    start({.allowed = 32767});
    EXPECT_FALSE(time_without_limit());  // a PCBoard caller's allowance is his minutes
    door_session().no_time_limit = true;
    EXPECT_TRUE(time_without_limit());
    check_time_limit();
    EXPECT_FALSE(door_session().disconnect_flag);
    door_session().pcbsys.set_time_allowed(1470);  // 30 used: exactly a day left
    EXPECT_FALSE(time_without_limit());

    start({.allowed = 32767, .event = true});
    door_session().no_time_limit = true;
    EXPECT_TRUE(check_event(1));
    EXPECT_EQ(time_left(), 25);
    EXPECT_FALSE(time_without_limit());
}

TEST(SessionClock, TimeLimitOnlyInModesDashAndN) {
    struct Case {
        char mode;
        bool logged_off;
    };
    const Case cases[] = {{'-', true}, {'N', true}, {'K', false}, {'R', false}, {'G', false}};
    for (const Case& c : cases) {
        // 50 minutes of 30 used: 20 below zero.
        start({.logon = 60, .now_hour = 1, .now_minute = 50, .allowed = 30, .mode = c.mode});
        check_time_limit();
        EXPECT_EQ(door_session().disconnect_flag, c.logged_off) << c.mode;
    }
}

TEST(SessionClock, SampledAtMostOnceAMinute) {
    start({});
    const std::int32_t first = door_session().last_clock_sample;
    platform::advance_test_clock(30 * 1000);
    time_left();
    EXPECT_EQ(door_session().last_clock_sample, first);
    platform::advance_test_clock(31 * 1000);
    time_left();
    EXPECT_EQ(door_session().last_clock_sample, first + 61);
}

}  // namespace

namespace {

TEST(MoveEventFile, RenameOrCopyOverAnExistingBatch) {
    for (bool batch_exists : {false, true}) {
        door_test::reset_all();
        bbs_fixture::BbsDir dir;
        dir.write_pcboard_dat();
        door_test::run_session({"cfg", dir.path()}, [] { read_pcboard_dat(); });
        dir.write("EVENT.SYS", "event commands\r\n");
        if (batch_exists) dir.write("EVENT.BAT", "old\r\n");
        move_event_file(dir.file("EVENT.SYS"), dir.file("EVENT.BAT"));
        EXPECT_FALSE(dir.exists("EVENT.SYS")) << batch_exists;
        EXPECT_EQ(dir.read("EVENT.BAT"), "event commands\r\n") << batch_exists;
    }
}

}  // namespace
