// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game_records.h"
#include "game/player_stats_file.h"
#include "game_test_env.h"
#include "support/bbs_fixture.h"
#include "util/program_end.h"

namespace {

using game_test::GameTest;
using game_test::stats_record;

// Drives the player file zorvane.usr through the calls a door session makes and checks the records
// left on disk. A visit runs find_player_record, then admit_daily_play, then update_player_record;
// the three share the record held by caller_stats(), so their order matters. Tests write the file
// beforehand, or between two of the calls, to stand for earlier visits and other nodes, and then
// read it back whole. The caller's name comes from the door session and the date from the test
// clock, both set afresh by GameTest before each test.
class StatsFileTest : public GameTest {
  protected:
    static void caller(std::string_view name) { door_session().caller_name = name; }

    // One door session: lookup, daily count and, when admitted, the update.
    static bool session(std::int16_t plays_per_day, std::uint16_t games, std::uint16_t wins,
                        std::int16_t points) {
        // Clears what the previous session left in memory, so that two calls in a row meet only
        // through the file, as two visits to the door do. A refused play returns before the
        // update, so its results are not stored.
        reset_game_records();
        find_player_record();
        if (!admit_daily_play(plays_per_day)) return false;
        update_player_record(games, wins, points);
        return true;
    }

    // Looks the caller up and expects the door to end with exit code 99, the error's prompt
    // answered at the local keyboard.
    static void expect_lookup_ends_the_door() {
        // Has to be alive while the lookup runs, because the error waits for a key before the door
        // ends.
        bbs_fixture::LocalKeyFeeder keys;
        try {
            find_player_record();
            // FAIL returns from this helper alone, so the checks after the call still run in the
            // test. It compiles only in a function that returns void.
            FAIL() << "no failure";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exit_code, 99);
        }
    }
};

// With no file present the lookup creates it with SYSOP at position 0 and appends the caller at
// position 1. Both records are stored by the lookup itself, before a play is admitted.
TEST_F(StatsFileTest, ANewSystemGetsTheSysopRecordAndTheCallerAfterIt) {
    caller("JOHN Q CALLER");
    find_player_record();
    EXPECT_EQ(caller_stats().record_number, 1u);

    std::string bytes = read_file("zorvane.usr");
    ASSERT_EQ(bytes.size(), 96u);
    // A record is 48 bytes: a length byte and 24 characters of name, eight bytes of numbers, a
    // length byte and eight characters of date, then six more bytes of numbers. The SYSOP record
    // is zero wherever its name does not reach, the date included.
    std::string sysop(48, '\0');
    sysop[0] = 5;
    sysop.replace(1, 5, "SYSOP");
    EXPECT_EQ(bytes.substr(0, 48), sysop);
    // The caller's record starts as blanks instead, so bytes 14 to 24, after the 13 characters of
    // the name, stay spaces while the numbers are zeroed. The date is already today's by the test
    // clock.
    std::string john(48, ' ');
    john[0] = 13;
    john.replace(1, 13, "JOHN Q CALLER");
    john.replace(25, 8, std::string(8, '\0'));
    john[33] = 8;
    john.replace(34, 8, "03-02-90");
    john.replace(42, 6, std::string(6, '\0'));
    EXPECT_EQ(bytes.substr(48), john);
}

// The record made for a new file is the caller's own here, so nothing is appended and the file
// stays at one record.
TEST_F(StatsFileTest, TheLocalSysopUsesTheFirstRecord) {
    caller("SYSOP");
    ASSERT_TRUE(session(3, 2, 1, 470));
    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name(), "SYSOP");
    EXPECT_EQ(records[0].games_played(), 2);
    EXPECT_EQ(records[0].games_won(), 1);
    EXPECT_EQ(records[0].points(), 470);
    EXPECT_EQ(records[0].last_date(), "03-02-90");
    EXPECT_EQ(records[0].plays_today(), 1);
    // The bytes the game does not use stay as they were (zero in the first record).
    EXPECT_EQ(records[0].bytes[20], 0);
}

TEST_F(StatsFileTest, AnEmptyNameIsLookedUpAsSysop) {
    caller("");
    find_player_record();
    // Record 0, alone in the file, shows that no second record with an empty name was appended.
    EXPECT_EQ(caller_stats().record_number, 0u);
    EXPECT_EQ(read_records().size(), 1u);
}

TEST_F(StatsFileTest, AnEmptyFileTakesTheCallerAtPositionZero) {
    // An existing file of no bytes is treated differently from a missing one: no SYSOP record is
    // put in front, and the caller becomes record 0. The loss of 50 points is stored with its
    // sign.
    write_file("zorvane.usr", "");
    caller("MARY SMITH");
    ASSERT_TRUE(session(3, 1, 0, -50));
    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name(), "MARY SMITH");
    EXPECT_EQ(records[0].points(), -50);
}

TEST_F(StatsFileTest, ATwentyFiveCharacterNameIsFoundAgainByItsFirst24) {
    caller("ABCDEFGHIJKLMNOPQRSTUVWXY");
    ASSERT_TRUE(session(3, 1, 1, 500));
    // The name field holds 24 characters, so the final Y was cut off when the record was stored.
    // This second lookup has to match on the cut name, or it would append another record; instead
    // 500 and 30 add up to 530 in record 1.
    ASSERT_TRUE(session(3, 1, 0, 30));
    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name(), "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(records[1].games_played(), 2);
    EXPECT_EQ(records[1].points(), 530);
    EXPECT_EQ(records[1].plays_today(), 2);
}

TEST_F(StatsFileTest, NamesMatchExactlyAndCaseSensitively) {
    // The two near misses stand ahead of the match, so a search that ignored case or trimmed the
    // trailing blank would stop at record 0 or 1.
    write_records({stats_record("john", 1, 0, 10), stats_record("JOHN ", 1, 0, 20),
                   stats_record("JOHN", 5, 1, 520)});
    caller("JOHN");
    find_player_record();
    EXPECT_EQ(caller_stats().record_number, 2u);
    EXPECT_EQ(caller_stats().record.points(), 520);
}

// A session counts once it is admitted, however it ends: one whose caller is gone before the
// update (he hung up in the middle of a game) has its play stored, and no game.
TEST_F(StatsFileTest, AnAdmittedSessionCountsWithoutItsUpdate) {
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("PAT", 4, 1, 540, "03-01-90", 3)});
    caller("PAT");
    // PAT's stored count of 3 is above the limit of 2 but belongs to 03-01-90, so the first
    // admission starts the day at 1 and the second makes it 2. Each pass resets the records in
    // memory, which leaves the file to carry the count.
    for (int i = 1; i <= 2; ++i) {
        reset_game_records();
        find_player_record();
        ASSERT_TRUE(admit_daily_play(2)) << i;
        PlayerStats pat = read_records()[1];
        EXPECT_EQ(pat.plays_today(), i);
        EXPECT_EQ(pat.last_date(), "03-02-90");
        EXPECT_EQ(pat.games_played(), 4);
        EXPECT_EQ(pat.points(), 540);
    }
    std::string before = read_file("zorvane.usr");
    reset_game_records();
    find_player_record();
    // The stored count has reached the limit of 2, so a third admission on the same date is
    // refused and the file keeps its bytes.
    EXPECT_FALSE(admit_daily_play(2));
    EXPECT_EQ(read_file("zorvane.usr"), before);
}

TEST_F(StatsFileTest, PlaysPerDayRefuseTheFourthSessionAndStartAgainNextDay) {
    caller("PAT");
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(session(3, 1, 0, 10)) << i;
    std::string before = read_file("zorvane.usr");
    EXPECT_FALSE(session(3, 1, 0, 10));
    EXPECT_EQ(read_file("zorvane.usr"), before);  // a refused session counts nothing
    EXPECT_EQ(read_records()[1].plays_today(), 3);

    // The limit holds for one date. On the 3rd the count starts again at 1, while games played
    // goes on from 3 to 4.
    platform::set_test_clock(game_test::fixed_moment(3));
    ASSERT_TRUE(session(3, 1, 0, 10));
    EXPECT_EQ(read_records()[1].plays_today(), 1);
    EXPECT_EQ(read_records()[1].last_date(), "03-03-90");
    EXPECT_EQ(read_records()[1].games_played(), 4);
}

TEST_F(StatsFileTest, ASessionOverMidnightWritesTheNewDateAndTheOldDaysCount) {
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("PAT", 4, 0, 40, "03-02-90", 2)});
    caller("PAT");
    find_player_record();
    ASSERT_TRUE(admit_daily_play(3));
    // The play is admitted on the 2nd, which raises the count from 2 to 3, and the update runs at
    // 0:10 on the 3rd. The update takes the date from the clock but does not restart the count.
    platform::set_test_clock(game_test::fixed_moment(3, 0, 10));
    update_player_record(1, 0, 10);
    PlayerStats pat = read_records()[1];
    EXPECT_EQ(pat.last_date(), "03-03-90");
    EXPECT_EQ(pat.plays_today(), 3);
}

TEST_F(StatsFileTest, APartialLastRecordIsAReadFailureAndNothingIsAppended) {
    PlayerStats sysop = stats_record("SYSOP", 0, 0, 0);
    std::string bytes(sysop.bytes.begin(), sysop.bytes.end());
    // One whole record and 20 stray bytes make 68, which is no multiple of 48. A record appended
    // after them would not start on a record boundary, so the lookup throws and leaves the file
    // alone.
    bytes += std::string(20, 'x');
    write_file("zorvane.usr", bytes);
    caller("NEW PLAYER");
    try {
        find_player_record();
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, RUNTIME_DISK_READ);
    }
    EXPECT_EQ(read_file("zorvane.usr"), bytes);
}

TEST_F(StatsFileTest, AFileThatCannotBeOpenedIsNeverReplaced) {
    // A directory of this name exists but cannot be opened as a file, which tells a failed open
    // apart from a missing file. Only a missing file may be created.
    std::filesystem::create_directory(dir_ / "zorvane.usr");
    caller("PAT");
    expect_lookup_ends_the_door();
    EXPECT_NE(read_file("$door.err").find("Error: Can't open: zorvane.usr (refused: a directory)"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "zorvane.usr"));
}

// A name that can be neither opened nor created (here a dangling symbolic link) ends the door
// with the reason once, instead of trying again for ever.
TEST_F(StatsFileTest, ANameThatCanNeitherBeOpenedNorCreatedIsFatal) {
    // The link exists, but its target lies in a directory that does not, so opening and creating
    // through it both fail.
    std::filesystem::create_symlink("nowhere/zorvane.usr", dir_ / "zorvane.usr");
    caller("PAT");
    expect_lookup_ends_the_door();
    EXPECT_NE(read_file("$door.err").find("Error: Can't open: zorvane.usr"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "zorvane.usr"));
}

TEST_F(StatsFileTest, RecordsOfAnyBytesAreReadAsTheyStand) {
    PlayerStats odd;
    odd.bytes.fill(0xFF);  // a name length of 255 counts as 24
    write_records({odd, stats_record("PAT", 1, 0, 10)});
    caller("PAT");
    ASSERT_TRUE(session(3, 1, 1, 500));
    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 2u);
    // The update writes the caller's record and no other, so the one filled with 0xFF comes back
    // unchanged.
    EXPECT_EQ(records[0], odd);
    EXPECT_EQ(records[1].points(), 510);
}

TEST_F(StatsFileTest, ARecordBeyondPosition65535IsUpdatedInItsOwnPlace) {
    std::vector<PlayerStats> records;
    for (int i = 0; i < 70000; ++i)
        records.push_back(stats_record("P" + std::to_string(i), 1, 0, i));
    write_records(records);
    caller("P69999");
    ASSERT_TRUE(session(3, 1, 1, 500));
    std::vector<PlayerStats> after = read_records();
    ASSERT_EQ(after.size(), 70000u);
    EXPECT_EQ(after[69999].points(), 69999 + 500);
    // A position cut to 16 bits would turn 69999 into 4463, so that record is checked to be
    // untouched as well.
    EXPECT_EQ(after[69999 - 65536], records[69999 - 65536]);
}

TEST_F(StatsFileTest, TheUpdateFollowsTheRecordWhenTheFileWasRewrittenMeanwhile) {
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("OLD ONE", 9, 1, 100, "01-01-89"),
                   stats_record("PAT", 4, 1, 540)});
    caller("PAT");
    find_player_record();
    ASSERT_EQ(caller_stats().record_number, 2u);
    ASSERT_TRUE(admit_daily_play(3));
    // A purge renames a new file over the old one: PAT is now at position 1.
    write_file("zorvane.new", [] {
        std::string b;
        for (const auto& r : {stats_record("SYSOP", 0, 0, 0), stats_record("PAT", 4, 1, 540),
                              stats_record("ZED", 2, 0, 20)}) {
            b.append(r.bytes.begin(), r.bytes.end());
        }
        return b;
    }());
    std::filesystem::rename(dir_ / "zorvane.new", dir_ / "zorvane.usr");
    // Position 2, remembered from the lookup, now belongs to ZED. The update has to find PAT's
    // record again and adds to what stands there: 4 + 1 games and 540 + 500 points. It leaves the
    // new position in caller_stats().
    update_player_record(1, 1, 500);
    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].name(), "PAT");
    EXPECT_EQ(records[1].games_played(), 5);
    EXPECT_EQ(records[1].points(), 1040);
    EXPECT_EQ(records[2].name(), "ZED");
    EXPECT_EQ(records[2].points(), 20);
    EXPECT_EQ(caller_stats().record_number, 1u);
}

TEST_F(StatsFileTest, TheUpdateAppendsThePlayerWhenTheRecordWasRemovedMeanwhile) {
    caller("PAT");
    find_player_record();
    ASSERT_TRUE(admit_daily_play(3));
    // The file now ends after SYSOP, so PAT's position 1 is gone. The update appends him again,
    // with the count of 1 that his admission left in memory.
    write_records({stats_record("SYSOP", 0, 0, 0)});
    update_player_record(1, 0, 20);
    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name(), "PAT");
    EXPECT_EQ(records[1].points(), 20);
    EXPECT_EQ(records[1].plays_today(), 1);
}

TEST_F(StatsFileTest, TwoSessionsOfOnePlayerAtOnceBothCount) {
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("PAT", 4, 1, 540, "03-02-90", 1)});
    caller("PAT");
    find_player_record();
    ASSERT_TRUE(admit_daily_play(3));
    EXPECT_EQ(read_records()[1].plays_today(), 2);
    // Another node's session of PAT is admitted (its count stored) and ends first, writing its
    // results.
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("PAT", 5, 1, 550, "03-02-90", 3)});
    // The results are added to the record now in the file, not to the copy from the lookup: 5 + 2
    // games, 1 + 1 won, 550 + 470 points. The older copy would give 6 games and 1010 points and
    // lose the other session's result. The count stays at 3, because this play was counted at its
    // admission.
    update_player_record(2, 1, 470);
    PlayerStats pat = read_records()[1];
    EXPECT_EQ(pat.games_played(), 7);
    EXPECT_EQ(pat.games_won(), 2);
    EXPECT_EQ(pat.points(), 1020);
    EXPECT_EQ(pat.plays_today(), 3);
}

TEST_F(StatsFileTest, ANewPlayerLandsAtTheTrueEndAfterAnotherNodesAppend) {
    caller("PAT");
    find_player_record();
    ASSERT_EQ(caller_stats().record_number, 1u);
    ASSERT_TRUE(admit_daily_play(3));
    caller("KIM");  // another node's caller, in the same file
    // caller_stats() holds one caller at a time and KIM's lookup overwrites it, so PAT's state is
    // copied out here and put back, with his name, before his update.
    CallerStats pat = caller_stats();
    find_player_record();
    EXPECT_EQ(caller_stats().record_number, 2u);
    caller("PAT");
    caller_stats() = pat;
    update_player_record(1, 0, 10);
    std::vector<PlayerStats> records = read_records();
    // PAT's record was stored by his own lookup, ahead of KIM's, so his update changes record 1 in
    // place and nobody is appended twice.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].name(), "PAT");
    EXPECT_EQ(records[1].points(), 10);
    EXPECT_EQ(records[2].name(), "KIM");
}

}  // namespace
