// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "door/user_record.h"
#include "door_test_support.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "support/bbs_fixture.h"

namespace {

using bbs_fixture::BbsDir;

TEST(UserExpiry, Rules) {
    struct Case {
        std::string expiry;
        bool check_expiry;
        bool expired;
    };
    // Dates are compared as YYMMDD, with 240302 as today. "000000" would sort before today, so it
    // needs its own rule to mean no expiry. "991231" counts as later than today: there is no
    // century rule that would turn it into 1999.
    const Case cases[] = {
        {"000000", true, false},   // never expires
        {"240302", true, false},   // today is not expired
        {"240301", true, true},    // the day before is
        {"240301", false, false},  // the switch is off
        {"991231", true, false},
    };
    for (const Case& c : cases) {
        BbsUserRecord r;
        r.set_expiry_date(c.expiry);
        EXPECT_EQ(user_expired(r, c.check_expiry, "240302"), c.expired) << c.expiry;
    }
}

// Reads the USERS record of the PCBOARD.SYS caller through door_open's readers.
std::optional<int> load_of(const BbsDir& dir) {
    return door_test::run_session({"cfg", dir.path()}, [] {
        // This must come first, because load_user_record opens the USERS path that PCBOARD.DAT
        // gives.
        read_pcboard_dat();
        load_user_record();
    });
}

TEST(LoadUserRecord, SecurityAndNameFromTheRecordOfTheCaller) {
    door_test::reset_all();
    // The expiry test takes today's date from this clock; the record below expired one day
    // earlier.
    door_test::set_clock(2024, 3, 2, 10, 0);
    BbsDir dir;
    dir.write_pcboard_dat({{81, "-1"}});
    bbs_fixture::UserFields expired;
    expired.expiry_date = "240301";
    expired.security_level = 50;
    expired.expired_security = 5;
    // The caller is the second of two different records, so a reader that took the first would
    // give the wrong level and bytes.
    dir.write_users({bbs_fixture::UserFields{}, expired});
    ASSERT_EQ(door_test::run_session({"cfg", dir.path()}, [] {}), std::nullopt);
    // Record numbers count from one: 2 is the record that starts at byte 400.
    door_session().pcbsys.set_user_record_number(2);
    door_session().pcbsys.set_full_name("JOHN Q CALLER");
    read_pcboard_dat();
    load_user_record();
    EXPECT_EQ(door_session().security, 5);
    EXPECT_EQ(door_session().caller_name.view(), "JOHN Q CALLER");
    // The lowered level lives only in the session. The record in memory still says 50, so a later
    // write-back does not make the expired level permanent.
    EXPECT_EQ(door_session().user.bytes, bbs_fixture::user_record_bytes(expired));
}

TEST(LoadUserRecord, RecordBeyondTheFileIsFatal) {
    // With two records in the file, 0 and 3 are the nearest numbers outside it on either side. The
    // check of PCBOARD.SYS lets 0 through, so it has to be caught here.
    for (std::int16_t record : {std::int16_t{0}, std::int16_t{3}}) {
        door_test::reset_all();
        BbsDir dir;
        InDirectory here(dir.path());  // $door.err goes there
        dir.write_pcboard_dat();
        dir.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
        bbs_fixture::LocalKeyFeeder keys;
        auto code = door_test::run_session({"cfg", dir.path()}, [record] {
            read_pcboard_dat();
            door_session().pcbsys.set_user_record_number(record);
            load_user_record();
        });
        EXPECT_EQ(code, 99) << record;
        EXPECT_NE(door_test::screen_text().find("Error: Error reading USER record"),
                  std::string::npos);
    }
}

TEST(LoadUserRecord, MissingUsersFileIsFatal) {
    door_test::reset_all();
    BbsDir dir;
    InDirectory here(dir.path());  // $door.err goes there
    dir.write_pcboard_dat();
    bbs_fixture::LocalKeyFeeder keys;
    // PCBOARD.DAT is there and only USERS is missing, so the 99 comes from load_user_record. The
    // path in the message is the one from PCBOARD.DAT, with its forward slash.
    EXPECT_EQ(load_of(dir), 99);
    EXPECT_NE(door_test::screen_text().find("Error: Can't open: " + dir.path() + "/USERS"),
              std::string::npos);
}

TEST(SaveUserRecord, HighConferenceGoesBackAsZero) {
    // 39 is the highest conference that is kept; 45 lies beyond the limit of 40 and goes back as
    // 0, both in PCBOARD.SYS and in the USERS record.
    for (std::uint8_t conference : {std::uint8_t{39}, std::uint8_t{45}}) {
        door_test::reset_all();
        BbsDir dir;
        dir.write_pcboard_dat();
        bbs_fixture::UserFields u;
        u.last_conference = conference;
        dir.write_users({u, u});
        ASSERT_EQ(door_test::run_session({"cfg", dir.path()}, [] {}), std::nullopt);
        DoorSession& s = door_session();
        read_pcboard_dat();
        s.pcbsys.set_user_record_number(2);
        s.pcbsys.set_conference(conference);
        load_user_record();
        save_user_record();
        const std::uint8_t expected = conference >= 40 ? 0 : conference;
        EXPECT_EQ(s.pcbsys.conference(), expected);
        auto users = dir.read_bytes("USERS");
        // Two records of 400 bytes: the write-back replaces a record in place and neither appends
        // to the file nor cuts it. The check also has to come before the index below.
        ASSERT_EQ(users.size(), 800u);
        EXPECT_EQ(users[400 + BbsUserRecord::LAST_CONFERENCE], expected);
        // Record 1 is untouched.
        auto first = bbs_fixture::user_record_bytes(u);
        // With conference 45 this record still holds 45, so the zero went only to the caller's own
        // record.
        EXPECT_TRUE(std::equal(first.begin(), first.end(), users.begin()));
    }
}

// Exit code 0 promises the BBS its USERS record was written back; one that cannot be is
// fatal, with the reason.
TEST(SaveUserRecord, AFailedWriteBackIsFatal) {
    door_test::reset_all();
    BbsDir dir;
    InDirectory here(dir.path());  // $door.err goes there
    dir.write_pcboard_dat();
    dir.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
    bbs_fixture::LocalKeyFeeder keys;
    auto code = door_test::run_session({"cfg", dir.path()}, [&dir] {
        read_pcboard_dat();
        door_session().pcbsys.set_user_record_number(2);
        load_user_record();
        // Removed between load and save, so that the load succeeds and only the write-back can
        // fail. The save must not create a new USERS file, which would lack the other callers'
        // records.
        std::filesystem::remove(dir.file("USERS"));
        save_user_record();
    });
    EXPECT_EQ(code, 99);
    EXPECT_NE(door_test::screen_text().find("Error: Can't write: " + dir.path() + "/USERS"),
              std::string::npos);
}

TEST(RollUserDay, NewDayStartsAtZeroMinutes) {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, 10, 0);
    door_test::run_session({"cfg", "C:\\PCB"}, [] {});
    // A reference to the session's own record, since roll_user_day takes no argument and changes
    // that record in place.
    BbsUserRecord& u = door_session().user;
    u.set_last_date_on("240302");
    u.set_minutes_today(42);
    roll_user_day();
    EXPECT_EQ(u.minutes_today(), 42);
    // The same date kept the 42 minutes; one day earlier, the date moves to 240302 and the minutes
    // go to 0. Both have to change together: with the old date left in place, the next call would
    // clear the minutes again.
    u.set_last_date_on("240301");
    roll_user_day();
    EXPECT_EQ(u.last_date_on().view(), "240302");
    EXPECT_EQ(u.minutes_today(), 0);
}

}  // namespace
