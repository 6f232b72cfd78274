// SPDX-License-Identifier: MIT
// Whole visits in process: the command line, door_open over a fixture BBS, some play, and
// door_close, then what the BBS finds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_open_close.h"
#include "door_test_support.h"
#include "io/caller_output.h"
#include "io/time_limit.h"
#include "platform/dos/host_environment.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "support/bbs_fixture.h"

namespace {

using bbs_fixture::BbsDir;

// Gives a fixture record as a vector, so it can be joined with other records and compared with
// what read_bytes returns. A USERS record is 400 bytes, so the second one starts at byte 400.
std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, 400>& r) {
    return {r.begin(), r.end()};
}

// Runs the visit with the current directory in the BBS directory (where $door.err and the
// debug file go), and back afterwards.
std::optional<int> visit(const BbsDir& dir, const std::vector<std::string>& params,
                         const std::function<void()>& play = {}) {
    // The guard has to be a named local: it then lives until run_session has returned, so
    // door_open, the play and door_close share one current directory. An unnamed temporary would
    // go back before the session began.
    InDirectory here(dir.path());
    return door_test::run_session(params, door_test::open_play_close(play));
}

// What the game does right after door_open: the special line-input flag is cleared.
void clear_line_mode_flag() {
    // A reference, not a copy: the change has to land in the session's own record, the one the
    // tests later find in USERS.
    BbsUserRecord& u = door_session().user;
    // The complement widens to int, hence the cast back to one byte. Other flags survive: 5 (4 and
    // 1) becomes 1.
    u.set_door_flags(
        static_cast<std::uint8_t>(u.door_flags() & ~BbsUserRecord::DOOR_FLAG_LINE_MODE));
}

TEST(DoorVisit, LocalRunRewritesUserRecordOneAndLeavesPcboardSysAlone) {
    door_test::reset_all();
    BbsDir dir;
    // The only setting given here, and the one the ansi_graphics check below depends on.
    dir.write_pcboard_dat({{5, "-1"}});
    bbs_fixture::UserFields sysop;
    sysop.door_flags = 4 | 1;
    bbs_fixture::UserFields other;
    // Makes record two differ from record one, so swapped records, or a write to the wrong one,
    // would show in the comparison.
    other.security_level = 99;
    dir.write_users({sysop, other});
    dir.write_pcboard_sys(bbs_fixture::remote_caller());
    const auto pcbsys_before = dir.read_bytes("PCBOARD.SYS");

    // The session is checked inside the play callback, when door_open has filled it and door_close
    // has not yet run.
    auto code = visit(dir, {"NONE", dir.path(), "LOCAL"}, [] {
        const DoorSession& s = door_session();
        EXPECT_EQ(s.caller_name.view(), "SYSOP");
        EXPECT_EQ(s.caller_first_name.view(), "SYSOP");
        EXPECT_EQ(s.mode_letter, 'K');
        EXPECT_TRUE(s.local_mode);
        EXPECT_TRUE(s.local_caller);
        EXPECT_TRUE(s.ansi_graphics);  // PCBOARD.DAT's local graphics switch
        EXPECT_EQ(s.security, 20);
        EXPECT_EQ(s.pcbsys.time_allowed(), 120);
        display_line("Hello from the game");
        clear_line_mode_flag();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), pcbsys_before);
    // Only the flags change in the expected record, from 5 to 1. Comparing the whole file then
    // proves that every other byte of both records was kept.
    sysop.door_flags = 1;
    std::vector<std::uint8_t> expected = bytes_of(bbs_fixture::user_record_bytes(sysop));
    const auto second = bytes_of(bbs_fixture::user_record_bytes(other));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(dir.read_bytes("USERS"), expected);
    EXPECT_FALSE(dir.exists("$door.err"));
}

// The caller is on record two here, and the session comes from PCBOARD.SYS instead of the LOCAL
// word. Unless the door changes something, the file must be written back byte for byte.
TEST(DoorVisit, LocalLogonWritesPcboardSysBackAsRead) {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, 10, 20);
    BbsDir dir;
    dir.write_pcboard_dat();
    bbs_fixture::UserFields caller;
    caller.door_flags = 4;
    dir.write_users({bbs_fixture::UserFields{}, caller});
    dir.write_pcboard_sys(bbs_fixture::local_logon());
    // The configuration asks for a serial driver, yet the session must stay local because the
    // log-on in PCBOARD.SYS is a local one.
    dir.write_config("i: the letter asks for the UART driver");
    const auto pcbsys_before = dir.read_bytes("PCBOARD.SYS");

    auto code = visit(dir, {dir.file("door.cnf"), dir.path()}, [] {
        const DoorSession& s = door_session();
        EXPECT_EQ(s.caller_name.view(), "JOHN Q CALLER");
        EXPECT_EQ(s.baud_text.view(), "Local");
        EXPECT_TRUE(s.local_caller);
        // Holds only inside the callback, while visit keeps the BBS directory current.
        EXPECT_EQ(s.home_dir, platform::current_directory());
        clear_line_mode_flag();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), pcbsys_before);
    caller.door_flags = 0;
    auto users = dir.read_bytes("USERS");
    // Must stop the test on failure: begin() + 400 would run past the end of a shorter file. Two
    // records of 400 bytes make 800.
    ASSERT_EQ(users.size(), 800u);
    EXPECT_EQ(std::vector<std::uint8_t>(users.begin() + 400, users.end()),
              bytes_of(bbs_fixture::user_record_bytes(caller)));
}

// Follows a time-limit log-off through the files it touches: PCBOARD.SYS is blanked, CALLER gets
// the entries and the caller's USERS record gets the new day's figures.
TEST(DoorVisit, ForcedLogOffBlanksPcboardSysAndLogsTheVisit) {
    door_test::reset_all();
    // Log-on 23:50 with 10 minutes allowed; the door checks the limit at 00:10 next day.
    door_test::set_clock(2024, 3, 2, 23, 50);
    BbsDir dir;
    dir.write_pcboard_dat({{78, "-1"}});
    bbs_fixture::UserFields caller;
    caller.last_date_on = "240302";
    // These minutes belong to the day before, so they must not carry over: the record ends at 10 -
    // 2 = 8, not 38.
    caller.minutes_today = 30;
    dir.write_users({bbs_fixture::UserFields{}, caller});
    bbs_fixture::SysCaller sys = bbs_fixture::local_logon();
    // The log-on is held twice, as minutes since midnight (1430) and as text, and the two must
    // agree.
    sys.logon_minute = 23 * 60 + 50;
    sys.logon_time = "23:50";
    sys.time_allowed = 10;
    sys.credit_minutes = 2;
    dir.write_pcboard_sys(sys);
    const auto pcbsys_before = dir.read_bytes("PCBOARD.SYS");

    auto code = visit(dir, {"NONE", dir.path()}, [] {
        // In milliseconds: 1,200,000 is 20 minutes, twice the time allowed, and takes the clock
        // past midnight to 00:10.
        platform::advance_test_clock(20 * 60 * 1000);
        check_time_limit();
        EXPECT_TRUE(door_session().disconnect_flag);
    });
    // A forced log-off is still an orderly end, so the exit code is 0 and not the 99 of a fatal
    // error.
    EXPECT_EQ(code, 0);

    // Bytes 0 to 8 as they stood, with the sysop-next flag set to X, then 119 spaces.
    std::vector<std::uint8_t> expected(pcbsys_before.begin(), pcbsys_before.begin() + 9);
    expected[8] = 'X';
    expected.resize(128, ' ');
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), expected);

    const std::string stars(62, '*');
    // Log entries have a fixed width: the text is padded to 62 characters and CR LF makes it 64
    // bytes.
    auto entry = [](std::string text) {
        text.resize(62, ' ');
        return text + "\r\n";
    };
    // The log is compared whole, which fixes the order of the entries and rules out extra ones.
    EXPECT_EQ(dir.read("CALLER"),
              entry("      Time Limit Exceeded!") + entry("      Minutes Used: 20") +
                  entry("03-03-24 (00:10)  JOHN Q CALLER Off Abnormally") + entry(stars));

    // A new day: last_date_on today, and only the 10 minutes after midnight less the 2
    // credited ones; the log-on time of PCBOARD.SYS.
    auto users = dir.read_bytes("USERS");
    ASSERT_EQ(users.size(), 800u);
    BbsUserRecord after;
    std::copy(users.begin() + 400, users.end(), after.bytes.begin());
    EXPECT_EQ(after.last_date_on().view(), "240303");
    EXPECT_EQ(after.last_time_on().view(), "23:50");
    EXPECT_EQ(after.minutes_today(), 8);
}

// Raises the disconnect flag by hand, with no time limit involved, and runs with G: the entry must
// read Off Automatically where the time-limit visit reads Off Abnormally. Node 3 shows in the
// log's file name and in the entry.
TEST(DoorVisit, AutomaticModeAndNodeInTheLogOffEntry) {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, 12, 0);
    BbsDir dir;
    dir.write_pcboard_dat({{90, "-1"}, {91, "3"}});
    dir.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
    dir.write_pcboard_sys(bbs_fixture::local_logon());
    auto code =
        visit(dir, {"NONE", dir.path(), "G"}, [] { door_session().disconnect_flag = true; });
    EXPECT_EQ(code, 0);
    EXPECT_NE(dir.read("CALLER3").find("03-02-24 (12:00) (3) JOHN Q CALLER Off Automatically"),
              std::string::npos);
}

// Too few parameters: the missing one named in $door.err (and on standard error, with the
// usage), exit code 99 at once, nothing on the caller's screen.
TEST(DoorVisit, TooFewParametersNameWhatIsMissing) {
    const struct {
        std::vector<std::string> params;
        const char* line;
    } cases[] = {
        {{}, " doorgame: CONFIG_FILE is missing; Invalid command parameters\r\n"},
        {{"cfg"},
         " doorgame: SYSTEM_DIR is missing (or give a drop file with -D); Invalid command "
         "parameters\r\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh state, as the failed visit before it ended early.
        door_test::reset_all();
        BbsDir dir;
        bbs_fixture::LocalKeyFeeder keys;
        EXPECT_EQ(visit(dir, c.params), 99);
        EXPECT_NE(dir.read("$door.err").find(c.line), std::string::npos) << dir.read("$door.err");
        EXPECT_EQ(door_test::console_text().find("jambor"), std::string::npos);
    }
}

// The BBS files are all in order, so the missing configuration file is the only possible cause of
// the 99. The visit must fail before it changes PCBOARD.SYS.
TEST(DoorVisit, MissingConfigurationFileIsFatal) {
    door_test::reset_all();
    BbsDir dir;
    dir.write_pcboard_dat();
    dir.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
    dir.write_pcboard_sys(bbs_fixture::local_logon());
    const auto pcbsys_before = dir.read_bytes("PCBOARD.SYS");
    bbs_fixture::LocalKeyFeeder keys;
    EXPECT_EQ(visit(dir, {dir.file("missing.cnf"), dir.path()}), 99);
    EXPECT_NE(door_test::screen_text().find("Error: Can't open: " + dir.file("missing.cnf")),
              std::string::npos);
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), pcbsys_before);
}

// At 01:30 an event at 02:00 with a margin of 5 minutes leaves 30 - 5 = 25. The log-on was at
// 01:00 with 60 minutes allowed, so 30 are used and the allowance drops to 30 + 25 = 55.
TEST(DoorVisit, EventNoticeAtTheStart) {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, 1, 30);
    platform::set_environment("JAMDEBUG", "on");
    BbsDir dir;
    dir.write_pcboard_dat({{112, "-1"}, {113, "02:00"}, {114, "5"}});
    dir.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
    bbs_fixture::SysCaller sys = bbs_fixture::local_logon();
    sys.logon_minute = 60;
    sys.time_allowed = 60;
    dir.write_pcboard_sys(sys);

    EXPECT_EQ(visit(dir, {"NONE", dir.path()}), 0);
    // The variable is process-wide and would reach later tests. It is removed before the ASSERT
    // below, which can leave the function early.
    platform::set_environment("JAMDEBUG", std::nullopt);
    const std::string captured = dir.read("DEBUG.OUT");
    // Position 0, not just found: the capture must begin with the line naming the visit.
    EXPECT_EQ(captured.find("03-02-24 01:30 (Local) JOHN Q CALLER\r\n"), 0u) << captured;
    EXPECT_NE(captured.find("Time limit reduced because an event is scheduled in 25 minutes."),
              std::string::npos)
        << captured;
    PcbSysImage after;
    auto bytes = dir.read_bytes("PCBOARD.SYS");
    ASSERT_EQ(bytes.size(), 128u);
    std::copy(bytes.begin(), bytes.end(), after.bytes.begin());
    EXPECT_EQ(after.time_allowed(), 55);
    EXPECT_EQ(after.minutes_left(), 25);
}

}  // namespace

namespace {

// The clock stands at the event's own time, so the limit check ends the visit and door_close goes
// on to run the event.
TEST(DoorVisit, ForcedLogOffAtTheEventRunsIt) {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, 2, 0);
    bbs_fixture::BbsDir dir;
    dir.write_pcboard_dat({{112, "-1"}, {113, "02:00"}, {114, "5"}});
    dir.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
    bbs_fixture::SysCaller sys = bbs_fixture::local_logon();
    sys.logon_minute = 60;
    sys.time_allowed = 60;
    dir.write_pcboard_sys(sys);
    dir.write("EVENT.SYS", "run the event\r\n");

    auto code = visit(dir, {"NONE", dir.path()}, [] {
        check_time_limit();
        EXPECT_TRUE(door_session().disconnect_flag);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(door_session().event_ran);
    // The text of EVENT.SYS must turn up in EVENT.BAT and EVENT.SYS must be gone, so the same
    // event is not found again.
    EXPECT_EQ(dir.read("EVENT.BAT"), "run the event\r\n");
    EXPECT_FALSE(dir.exists("EVENT.SYS"));
    const std::string log = dir.read("CALLER");
    const std::string stars(62, '*');
    // The text has 34 characters, and 28 blanks fill the 62 of a log line.
    const std::string event_entry = "      Scheduled Event ran at 02:00" + std::string(28, ' ');
    const auto event_at = log.find(event_entry + "\r\n" + stars + "\r\n");
    // Has to be fatal: npos is the largest position, so the order check below would pass if the
    // event entry were missing.
    ASSERT_NE(event_at, std::string::npos) << log;
    // The log-off entry and its separator come first.
    EXPECT_NE(log.find("Off Abnormally"), std::string::npos);
    EXPECT_LT(log.find("Off Abnormally"), event_at);
}

}  // namespace
