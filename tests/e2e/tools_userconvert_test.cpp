// SPDX-License-Identifier: MIT
// userconvert run for real in a temporary directory: 44-byte records become 48-byte ones.
#include <gtest/gtest.h>

#include "support/full_disk.h"
#include "tools_e2e_support.h"

namespace {

using namespace tools_e2e;

// Ten old records with every field in use, unused text bytes of all kinds included.
std::vector<LegacyPlayerStats> old_players() {
    std::vector<LegacyPlayerStats> records;
    for (int i = 0; i < 10; ++i) {
        LegacyPlayerStats r;
        for (std::size_t b = 0; b < r.bytes.size(); ++b) {
            // Filler goes in before the setters run, so they overwrite their own fields and
            // whatever they leave alone differs from record to record. The sum wraps in the cast:
            // record 9 at byte 43 gives 279 + 43 = 322, stored as 66.
            r.bytes[b] = static_cast<std::uint8_t>(i * 31 + b);
        }
        r.set_name("OLD PLAYER " + std::to_string(i));
        r.set_games_played(i * 1000 + 7);
        // These values would suffer from a wrong width or sign: record 3 has -1 games won, games
        // played run from 7 to 9007, plays today from -5 to 4.
        r.set_games_won(i == 3 ? -1 : i);
        r.set_last_date(i % 2 ? "12-31-89" : "");
        r.set_plays_today(static_cast<std::int16_t>(i - 5));
        records.push_back(r);
    }
    return records;
}

std::string old_file(const std::vector<LegacyPlayerStats>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += bytes_of(r.bytes);
    return bytes;
}

// Compares field by field through the accessors of both layouts, as the two images differ in
// length. The size check comes first because with a short file the copy below would read past its
// end; its failure leaves just this function, and the calling test goes on. An old record has no
// points, so the new one must start at 0.
void expect_converted(const std::string& file, const std::vector<LegacyPlayerStats>& old) {
    ASSERT_EQ(file.size(), old.size() * PLAYER_STATS_SIZE);
    for (std::size_t i = 0; i < old.size(); ++i) {
        SCOPED_TRACE(i);
        PlayerStats r;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(i * PLAYER_STATS_SIZE),
                    PLAYER_STATS_SIZE, r.bytes.begin());
        EXPECT_EQ(r.name(), old[i].name());
        EXPECT_EQ(r.games_played(), old[i].games_played());
        EXPECT_EQ(r.games_won(), old[i].games_won());
        EXPECT_EQ(r.last_date(), old[i].last_date());
        EXPECT_EQ(r.plays_today(), old[i].plays_today());
        EXPECT_EQ(r.points(), 0);
    }
}

TEST(UserconvertRun, TenOldRecordsBecome480BytesSilentlyWithA440ByteBackup) {
    for (bool trailing_part : {false, true}) {
        SCOPED_TRACE(trailing_part);
        ToolDir dir;
        // The second pass makes 440 + 20 = 460 bytes: ten whole old records and a tail too short
        // for an eleventh. The expected backup and result are the same in both passes, so the tail
        // is added at the write and not to this string.
        std::string old = old_file(old_players());
        // A trailing part-record is neither backed up nor converted.
        write_file(dir / "zorvane.usr", old + (trailing_part ? std::string(20, 'T') : ""));
        ::chmod((dir / "zorvane.usr").c_str(), 0664);

        Result r = run("userconvert", dir.path);

        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "zorvaneu.bak"), old);
        EXPECT_EQ(fs::file_size(dir / "zorvaneu.bak"), 440u);
        expect_converted(read_file(dir / "zorvane.usr"), old_players());
        // Every node must still be able to open the new file.
        EXPECT_EQ(fs::status(dir / "zorvane.usr").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::group_write | fs::perms::others_read);
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
    }
}

TEST(UserconvertRun, MissingEmptyAndUnwritableBackup) {
    {
        ToolDir dir;
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.out, "Zorvane user file not found\r\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_FALSE(fs::exists(dir / "zorvaneu.bak"));
        EXPECT_FALSE(fs::exists(dir / "zorvane.usr"));
    }
    {
        ToolDir dir;
        write_file(dir / "zorvane.usr", "");
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "zorvaneu.bak"), "");
        EXPECT_EQ(read_file(dir / "zorvane.usr"), "");
    }
    for (bool full_disk : {false, true}) {
        SCOPED_TRACE(full_disk);
        ToolDir dir;
        std::string old = old_file(old_players());
        write_file(dir / "zorvane.usr", old);
        if (full_disk) {
            // /dev/full can be opened for writing but answers writes with no space left, while a
            // directory cannot be opened for writing at all: two stages at which a backup can
            // fail. The checks below use the start of the message and the file name, which fit
            // both.
            fs::create_symlink("/dev/full", dir / "zorvaneu.bak");
        } else {
            fs::create_directory(dir / "zorvaneu.bak");
        }
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Runtime error ")) << r.err;
        EXPECT_NE(r.err.find("zorvaneu.bak"), std::string::npos) << r.err;
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "zorvane.usr"), old);
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
    }
}

TEST(UserconvertRun, AFileThatCannotBeWrittenStopsWithARuntimeError) {
    for (const UnwritableStatsFile& c : UNWRITABLE_STATS_FILES) {
        SCOPED_TRACE(c.what);
        ToolDir dir;
        std::string old = old_file(old_players());
        c.make(dir / "zorvane.usr", old);
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Runtime error 5 on file zorvane.usr (access denied)"))
            << r.err;
        EXPECT_NE(r.exit_code, 0);
        // Write access to zorvane.usr is settled before the backup is made, so a run that cannot
        // finish leaves no backup behind.
        EXPECT_FALSE(fs::exists(dir / "zorvaneu.bak"));
        if (fs::is_regular_file(dir / "zorvane.usr")) {
            EXPECT_EQ(read_file(dir / "zorvane.usr"), old);
        }
    }
}

TEST(UserconvertRun, ASecondRunRefusesTheConvertedFileAndKeepsBothFiles) {
    ToolDir dir;
    std::string old = old_file(old_players());
    write_file(dir / "zorvane.usr", old);
    // Fatal, because the rest means nothing unless the first run converted. Its 480 bytes are 10 *
    // 48 but leave 40 over when divided by 44, so the second run can tell the layout from the size
    // alone.
    ASSERT_EQ(run("userconvert", dir.path).exit_code, 0);
    std::string converted = read_file(dir / "zorvane.usr");

    Result r = run("userconvert", dir.path);

    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zorvane.usr is already a file of 48-byte records: nothing converted, nothing "
              "changed\r\n");
    EXPECT_EQ(read_file(dir / "zorvane.usr"), converted);
    // The backup still holds the only copy of the old records.
    EXPECT_EQ(read_file(dir / "zorvaneu.bak"), old);
    EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
}

// A current record as the game writes it: points in use, unused bytes spaces.
PlayerStats current_player(int i) {
    PlayerStats r;
    r.bytes.fill(' ');
    r.set_name("PLAYER " + std::to_string(i));
    r.set_games_played(i % 9);
    r.set_games_won(i % 3);
    r.set_last_date(i % 4 ? "11-30-95" : "01-02-03");
    r.set_plays_today(1);
    r.set_points(i * 37 % 2000);
    return r;
}

// With sysop_first the record at index 0 is the one a new file begins with, filled with zero bytes
// where the others have spaces, so the layout check meets both fillings.
std::string current_file(int count, bool sysop_first) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes +=
            bytes_of(i == 0 && sysop_first ? first_sysop_record().bytes : current_player(i).bytes);
    }
    return bytes;
}

// The length bytes of both text fields tell the layouts apart: a 48-byte file read 44 bytes at
// a time puts them on points, dates and names; a size that is a whole number of only one
// record decides at once.
TEST(UserconvertRun, AFileThatReadsOnlyAsCurrentRecordsIsRefusedUntouched) {
    struct Case {
        const char* what;
        std::string usr;
    };
    // Sizes 48, 96 and 960000 leave 4, 8 and 8 bytes over when divided by 44, so the size can
    // decide them. 528 is both 11 * 48 and 12 * 44: there the contents have to decide.
    const Case cases[] = {
        {"one current record", current_file(1, false)},
        {"a new door's SYSOP record and one player without wins or points",
         bytes_of(first_sysop_record().bytes) +
             bytes_of(player("NEW PLAYER", "12-24-26", 0, 0, 1, 0).bytes)},
        {"11 records, 528 bytes, a whole number of both", current_file(11, true)},
        {"20000 records, more than one block", current_file(20000, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolDir dir;
        write_file(dir / "zorvane.usr", c.usr);
        write_file(dir / "zorvaneu.bak", "the earlier backup");
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.starts_with("zorvane.usr is already a file of 48-byte records")) << r.err;
        EXPECT_EQ(read_file(dir / "zorvane.usr"), c.usr);
        EXPECT_EQ(read_file(dir / "zorvaneu.bak"), "the earlier backup");
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
    }
}

TEST(UserconvertRun, OldFilesWhoseSizeFitsBothLayoutsAreStillConverted) {
    struct Case {
        const char* what;
        int records;  // old records; 12 of them are 528 bytes, 24 are 1056
    };
    // Both layouts fit when the size is a multiple of 528: 12 old records take the room of 11 new
    // ones, 24 that of 22, and 13200 make 580800 bytes, or 12100 new records. A count such as 13
    // would be settled by its size and leave the check of the contents untested.
    for (const Case& c : {Case{"12 old records", 12}, Case{"24 old records", 24},
                          Case{"13200 old records, more than one block", 13200}}) {
        SCOPED_TRACE(c.what);
        std::vector<LegacyPlayerStats> records;
        for (int i = 0; i < c.records; ++i) records.push_back(old_players()[i % 10]);
        ToolDir dir;
        std::string old = old_file(records);
        ASSERT_EQ(old.size() % PLAYER_STATS_SIZE, 0u);
        write_file(dir / "zorvane.usr", old);
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "zorvaneu.bak"), old);
        expect_converted(read_file(dir / "zorvane.usr"), records);
    }
}

// A door holds the lock; meanwhile another file is renamed over the name. The tool, granted the
// lock on the old file, notices and converts the file now under the name.
TEST(UserconvertRun, WaitsForTheLockAndFollowsAFileRenamedOverTheName) {
    ToolDir dir;
    write_file(dir / "zorvane.usr", old_file(old_players()));
    int door = ::open((dir / "zorvane.usr").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(door, 0);
    // The braces zero the struct, which matters twice: an open file description lock is refused
    // unless l_pid is 0, and a zero l_start and l_len cover the file from its start to its end,
    // however long it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(door, F_OFD_SETLK, &lock), 0);

    // start() and not run(), which would wait for the program's end while the program waits for
    // the lock. The pause gives it time to get there; no backup may exist before the lock is
    // granted.
    Running p = start("userconvert", dir.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(still_running(p));
    EXPECT_FALSE(fs::exists(dir / "zorvaneu.bak"));

    std::vector<LegacyPlayerStats> newer = old_players();
    // Three records with a changed name make the two files easy to tell apart: 132 bytes against
    // 440. The rename leaves the door's descriptor, and so its lock, on the old file until the
    // close.
    newer.resize(3);
    newer[0].set_name("RENAMED IN");
    write_file(dir / "replacement", old_file(newer));
    fs::rename(dir / "replacement", dir / "zorvane.usr");
    ::close(door);

    std::string out;
    // read_some() returns true on a timeout too, so this loop lasts until the program closes its
    // output, not until it pauses.
    while (read_some(p.output, out, 100)) {
    }
    EXPECT_EQ(wait_exit(p), 0);
    close_streams(p);
    EXPECT_EQ(read_file(dir / "zorvaneu.bak"), old_file(newer));
    expect_converted(read_file(dir / "zorvane.usr"), newer);
}

// On a full disk the run stops naming the file that found no room, and zorvaneu.bak is either
// the earlier backup or the complete new one, never a part of either.
TEST(UserconvertRun, AFullDiskLeavesTheEarlierBackupOrTheWholeNewOne) {
    LegacyPlayerStats one = old_players()[4];
    std::string old;
    for (int i = 0; i < 200; ++i) old += bytes_of(one.bytes);
    const std::string earlier = "the earlier backup";
    for (const char* tail : {"", "PART"}) {
        SCOPED_TRACE(tail);
        ToolDir dir;
        SmallDiskDirectory disk(dir.path.string());
        if (!disk.made()) GTEST_SKIP() << "a small disk needs root to mount";
        write_file(dir / "zorvane.usr", old + tail);
        write_file(dir / "zorvaneu.bak", earlier);
        disk.fill();
        Result r = run("userconvert", dir.path);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find("(disk full)"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "zorvane.usr"), old + tail);
        const std::string backup = read_file(dir / "zorvaneu.bak");
        EXPECT_TRUE(backup == earlier || backup == old) << backup.size();
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
        EXPECT_TRUE(files_starting_with(dir.path, "zorvaneu.bak.").empty());
    }
}

TEST(UserconvertRun, KilledDuringTheRewriteLeavesTheOldFileWholeAndNoTemporary) {
    LegacyPlayerStats one = old_players()[4];
    std::string old;
    for (int i = 0; i < 200000; ++i) old += bytes_of(one.bytes);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        ToolDir dir;
        write_file(dir / "zorvane.usr", old);

        Running p = start("userconvert", dir.path, false, {}, true);
        // Stop it at the system call after the new file's first records.
        const bool caught = stop_when(p, [&] {
            const auto temps = files_starting_with(dir.path, "zorvane.usr.");
            std::error_code ec;
            return temps.size() == 1 && fs::file_size(dir / temps[0], ec) > 0 && !ec;
        });
        ::kill(p.pid, sig);
        release_traced(p);
        int exit_code = wait_exit(p);
        close_streams(p);
        ASSERT_TRUE(caught) << "the conversion ended before it could be caught";
        EXPECT_EQ(exit_code, -1);  // ended by the signal, not by an exit of its own

        EXPECT_EQ(read_file(dir / "zorvane.usr"), old);
        // The backup is taken once the new file is complete, just before it takes the name.
        EXPECT_FALSE(fs::exists(dir / "zorvaneu.bak"));
        auto leftovers = files_starting_with(dir.path, "zorvane.usr.");
        if (sig != SIGKILL) {
            EXPECT_TRUE(leftovers.empty());
            continue;
        }
        // Only a kill that cannot be caught leaves the unfinished new file, and the next run
        // removes it.
        ASSERT_EQ(leftovers.size(), 1u);
        EXPECT_LT(fs::file_size(dir / leftovers[0]), 200000u * PLAYER_STATS_SIZE);
        write_file(dir / "zorvane.usr", old_file(old_players()));
        Result r = run("userconvert", dir.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
    }
}

}  // namespace
