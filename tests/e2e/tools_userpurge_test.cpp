// SPDX-License-Identifier: MIT
// userpurge run for real in a temporary directory: the dialogue, the backup and the purge.
#include <gtest/gtest.h>

#include <memory>

#include "support/full_disk.h"
#include "tools_e2e_support.h"

namespace {

using namespace tools_e2e;

// Shown before the first answer is read. The answer is echoed right behind the question, hence no
// line end here. Lines end in carriage return and line feed even in a pipe, and tests compare this
// wording byte for byte.
const std::string INTRO =
    "This program will purge your ZORVANE Users file\r\n"
    "This purge will be done base on a date that you will be prompted for.\r\n"
    "\r\n"
    "Do you want to continue? ";

// The players of the sample file, in file order.
std::vector<PlayerStats> sample_players() {
    // The purge turns a date such as 12-31-89 into the key 891231 and keeps a record whose key is
    // greater than the date typed. Here the keys are 891231, 900101, 010315 and 901231, and six
    // zero bytes for SYSOP, whose date is unset.
    return {first_sysop_record(), player("ANNE AXEL", "12-31-89"), player("BEN BOLT", "01-01-90"),
            player("CARL CRANE", "03-15-01"), player("DORA DUNN", "12-31-90")};
}

std::string file_of(const std::vector<PlayerStats>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += bytes_of(r.bytes);
    return bytes;
}

// The screen lines of the purge for records whose saved/purged verdicts are given.
std::string purge_lines(const std::vector<PlayerStats>& records, const std::vector<bool>& kept) {
    // kept needs one verdict per record, since it is read at the record's index. Name and date go
    // in as raw bytes, which fits piped output; a terminal shows glyphs instead.
    std::string s;
    for (std::size_t i = 0; i < records.size(); ++i) {
        s += "User:  " + records[i].name().str() + "    " + records[i].last_date().str() +
             (kept[i] ? " Saved \r\n" : " Purged \r\n");
    }
    return s;
}

TEST(UserpurgeRun, PurgesByDateWithBackupAndShowsTheWholeDialogue) {
    ToolDir dir;
    std::vector<PlayerStats> records = sample_players();
    // A trailing part-record is neither backed up nor kept.
    write_file(dir / "zorvane.usr", file_of(records) + "PARTIAL");

    // The first question takes a bare y or Y, and a later test shows yes aborting there, but the
    // confirmation also accepts Yes. The date line comes between them.
    Result r = run("userpurge", dir.path, "y\n891231\nYes\n");

    // Against 891231: SYSOP's zero bytes are smaller, ANNE AXEL's key is equal and so purged,
    // 900101 stays, 010315 is smaller because the year is compared as the text 01, and 901231
    // stays.
    std::vector<bool> kept = {false, false, true, false, true};
    std::string expected =
        INTRO + "y\r\n" + "\r\n\r\n\r\n\r\n" + "Enter Date to purge from as YYMMDD 891231\r\n" +
        "The date you entered was 891231\r\n" + "Is this correct  (y/N) Yes\r\n" +
        "Backing up user file..." + std::string(5, '.') + "\r\n" + "Done!!!\r\n\r\n" +
        purge_lines(records, kept);
    // The whole text is compared, so an extra dot, blank line or prompt fails here. Five records
    // give five dots.
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "zorvane.bak"), file_of(records));
    EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of({records[2], records[4]}));
    EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
}

// One dot per record up to 50 records; above that 50 dots, each for a fiftieth of the file, so
// that a board of a million players still shows one short line.
TEST(UserpurgeRun, TheBackupShowsOneDotPerRecordUpToFiftyAndFiftyForMore) {
    // The counts sit around the limit, at 49, 50 and 51, and add the smallest file and two big
    // ones; 51 and 30001 do not divide by 50, so the dots cannot stand for equal numbers of
    // records.
    for (int count : {1, 49, 50, 51, 1000, 30001}) {
        SCOPED_TRACE(count);
        ToolDir dir;
        std::vector<PlayerStats> records;
        for (int i = 0; i < count; ++i) {
            records.push_back(
                player("PLAYER " + std::to_string(i), i % 3 ? "12-31-89" : "01-01-95"));
        }
        write_file(dir / "zorvane.usr", file_of(records));

        Result r = run("userpurge", dir.path, "y\n891231\ny\n");

        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::size_t dots = static_cast<std::size_t>(count < 50 ? count : 50);
        const std::string backup_line = "Is this correct  (y/N) y\r\nBacking up user file..." +
                                        std::string(dots, '.') + "\r\nDone!!!\r\n\r\n";
        const std::size_t at = r.out.find(backup_line);
        ASSERT_NE(at, std::string::npos) << r.out.substr(0, 600);
        std::vector<bool> kept;
        std::vector<PlayerStats> saved;
        for (int i = 0; i < count; ++i) {
            // Indexes divisible by 3 carry 01-01-95, key 950101, which is above 891231; the others
            // equal the date typed and go. With 51 records 17 stay.
            kept.push_back(i % 3 == 0);
            if (i % 3 == 0) saved.push_back(records[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(r.out.substr(at + backup_line.size()), purge_lines(records, kept));
        EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of(saved));
        EXPECT_EQ(read_file(dir / "zorvane.bak"), file_of(records));
    }
}

TEST(UserpurgeRun, PurgeDatesCompareAsTextByteByByte) {
    struct Case {
        const char* typed;
        const char* echoed;
        std::vector<bool> kept;  // SYSOP, 12-31-89, 01-01-90, 03-15-01, 12-31-90
    };
    // Verdicts follow from comparing characters from the left: against 010316, the key 010315 is
    // smaller at the sixth digit and is purged, while 891231 is greater at the first. ZZZ purges
    // all five because digits sort below letters.
    const Case cases[] = {
        // Shorter than six: 900101 is greater than "90", 891231 smaller.
        {"90", "90", {false, false, true, false, true}},
        // Equal counts as purged.
        {"901231", "901231", {false, false, false, false, false}},
        // Cut to six characters and echoed cut.
        {"9012319999", "901231", {false, false, false, false, false}},
        // An empty date keeps every record, the SYSOP one with its zero-byte key too.
        {"", "", {true, true, true, true, true}},
        // Six zero bytes are smaller than "000000"; years 00 on are smaller than the 1900s.
        {"000000", "000000", {false, true, true, true, true}},
        {"010316", "010316", {false, true, true, false, true}},
        // Not validated in any way.
        {"ZZZ", "ZZZ", {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ToolDir dir;
        std::vector<PlayerStats> records = sample_players();
        write_file(dir / "zorvane.usr", file_of(records));

        Result r = run("userpurge", dir.path, std::string("Y\n") + c.typed + "\ny\n");

        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find(std::string("The date you entered was ") + c.echoed + "\r\n"),
                  std::string::npos);
        EXPECT_TRUE(r.out.ends_with(purge_lines(records, c.kept))) << r.out;
        std::vector<PlayerStats> saved;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (c.kept[i]) saved.push_back(records[i]);
        }
        EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of(saved));
        EXPECT_EQ(read_file(dir / "zorvane.bak"), file_of(records));
    }
}

TEST(UserpurgeRun, AnythingButYOrCapitalYAborts) {
    struct Case {
        const char* input;
        const char* shown_after_intro;
    };
    const char* confirm =
        "\r\n\r\n\r\n\r\nEnter Date to purge from as YYMMDD 891231\r\n"
        "The date you entered was 891231\r\nIs this correct  (y/N) ";
    // Each answer misses a bare y in its own way: more letters, another letter, a trailing space,
    // no input, a byte above ASCII in front. The hex escape in the last one ends before the y,
    // which is no hex digit. An abort is a normal end with exit code 0, reached before a backup is
    // begun.
    const Case cases[] = {
        {"yes\n", "yes\r\n"},     {"n\n", "n\r\n"},
        {"y \n", "y \r\n"},       {"", "\r\n"},  // the end of input is an empty answer
        {"\xffy\n", "\xffy\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ToolDir dir;
        write_file(dir / "zorvane.usr", file_of(sample_players()));
        Result r = run("userpurge", dir.path, c.input);
        EXPECT_EQ(r.out, INTRO + c.shown_after_intro + "Aborted!!!\r\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of(sample_players()));
        EXPECT_FALSE(fs::exists(dir / "zorvane.bak"));
    }
    // Declined at the confirmation: nothing is touched either.
    for (const char* input : {"y\n891231\nN\n", "y\n891231\n", "y\n891231\n\n"}) {
        // The confirmation is declined by N, by the end of input and by an empty line. The echo
        // differs among them, so the output is checked from both ends.
        SCOPED_TRACE(input);
        ToolDir dir;
        write_file(dir / "zorvane.usr", file_of(sample_players()));
        Result r = run("userpurge", dir.path, input);
        EXPECT_TRUE(r.out.starts_with(INTRO + "y\r\n" + confirm)) << r.out;
        EXPECT_TRUE(r.out.ends_with("Aborted!!!\r\n"));
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of(sample_players()));
        EXPECT_FALSE(fs::exists(dir / "zorvane.bak"));
    }
}

TEST(UserpurgeRun, HugeAnswersAreCutAndTheRestOfTheLineIsDropped) {
    ToolDir dir;
    std::vector<PlayerStats> records = sample_players();
    write_file(dir / "zorvane.usr", file_of(records));
    // The date line holds 100006 characters, of which the first six count. If its rest stayed in
    // the input, the sevens would be read as the confirmation and the purge would abort. The Y
    // with 100000 letters behind it shows that the confirmation also accepts a very long line.
    std::string input =
        "y\n891231" + std::string(100000, '7') + "\nY" + std::string(100000, 'x') + "\n";
    Result r = run("userpurge", dir.path, input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("The date you entered was 891231\r\n"), std::string::npos);
    EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of({records[2], records[4]}));
}

// The missing file is reported after the dialogue has run to its end, so the message lands right
// behind the backup heading with no line break between. As with userconvert it does not count as a
// failure: exit code 0 and no backup.
TEST(UserpurgeRun, MissingFileIsReportedOnTheBackupLine) {
    ToolDir dir;
    Result r = run("userpurge", dir.path, "y\n891231\ny\n");
    EXPECT_TRUE(
        r.out.ends_with("Is this correct  (y/N) y\r\n"
                        "Backing up user file...Zorvane user file not found\r\n"))
        << r.out;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir / "zorvane.bak"));
}

TEST(UserpurgeRun, AFileThatCannotBeWrittenStopsWithARuntimeError) {
    for (const UnwritableStatsFile& c : UNWRITABLE_STATS_FILES) {
        SCOPED_TRACE(c.what);
        ToolDir dir;
        c.make(dir / "zorvane.usr", file_of(sample_players()));
        Result r = run("userpurge", dir.path, "y\n891231\ny\n");
        // Standard output stops at the heading without a dot or line end, because the failure
        // comes before any progress is shown; the reason goes to standard error.
        EXPECT_TRUE(r.out.ends_with("Backing up user file...")) << r.out;
        EXPECT_TRUE(r.err.starts_with("Runtime error 5 on file zorvane.usr (access denied)"))
            << r.err;
        EXPECT_NE(r.exit_code, 0);
        EXPECT_FALSE(fs::exists(dir / "zorvane.bak"));
        if (fs::is_regular_file(dir / "zorvane.usr")) {
            EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of(sample_players()));
        }
    }
}

TEST(UserpurgeRun, EmptyFileEndsAfterDoneWithBothFilesEmpty) {
    ToolDir dir;
    write_file(dir / "zorvane.usr", "");
    Result r = run("userpurge", dir.path, "y\n891231\ny\n");
    // No records mean no dots and no verdict lines, yet the heading still gets its line break and
    // Done!!! follows.
    EXPECT_TRUE(r.out.ends_with("Backing up user file...\r\nDone!!!\r\n\r\n")) << r.out;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "zorvane.usr"), "");
    EXPECT_EQ(read_file(dir / "zorvane.bak"), "");
}

TEST(UserpurgeRun, UnwritableBackupStopsWithARuntimeErrorAndLosesNothing) {
    struct Case {
        const char* what;
        const char* meaning;
        void (*make)(const fs::path& bak);
    };
    const Case cases[] = {
        {"a directory", "(access denied)", [](const fs::path& bak) { fs::create_directory(bak); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolDir dir;
        c.make(dir / "zorvane.bak");
        write_file(dir / "zorvane.usr", file_of(sample_players()));
        Result r = run("userpurge", dir.path, "y\n891231\ny\n");
        EXPECT_TRUE(r.out.ends_with("Backing up user file...")) << r.out;
        EXPECT_TRUE(r.err.starts_with("Runtime error ")) << r.err;
        EXPECT_NE(r.err.find(std::string("on file zorvane.bak ") + c.meaning), std::string::npos)
            << r.err;
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of(sample_players()));
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
    }
}

// On a full disk the run stops naming the file that found no room, and zorvane.bak is either
// the earlier backup or the complete new one, never a part of either. A file of whole records
// is kept under a second name, which takes no room; one that ends in a partial record is
// copied, which finds none.
TEST(UserpurgeRun, AFullDiskLeavesTheEarlierBackupOrTheWholeNewOne) {
    std::vector<PlayerStats> records;
    for (int i = 0; i < 200; ++i) {
        records.push_back(player("PLAYER " + std::to_string(i), i % 2 ? "12-31-89" : "11-30-95"));
    }
    const std::string earlier = "the earlier backup";
    for (const char* tail : {"", "PARTIAL"}) {
        SCOPED_TRACE(tail);
        ToolDir dir;
        SmallDiskDirectory disk(dir.path.string());
        if (!disk.made()) GTEST_SKIP() << "a small disk needs root to mount";
        const std::string usr = file_of(records) + tail;
        write_file(dir / "zorvane.usr", usr);
        write_file(dir / "zorvane.bak", earlier);
        disk.fill();
        Result r = run("userpurge", dir.path, "y\n891231\ny\n");
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find("(disk full)"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "zorvane.usr"), usr);
        const std::string backup = read_file(dir / "zorvane.bak");
        EXPECT_TRUE(backup == earlier || backup == file_of(records)) << backup.size();
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.bak.").empty());
    }
}

TEST(UserpurgeRun, OnATerminalItClearsColoursAndShowsNamesAsTheirGlyphs) {
    ToolDir dir;
    // A name with code page 437 letters and an ESC byte, which must not reach the terminal raw.
    PlayerStats odd = player("Jos\x82 \x1b[2J\x9a", "01-01-99");
    write_file(dir / "zorvane.usr", bytes_of(odd.bytes));
    Running p = start("userpurge", dir.path, true);
    std::string shown;
    // Collects output until the text turns up, the program closes the terminal or 20 seconds pass.
    // It searches everything shown so far, so each wait needs a text that has not appeared
    // earlier.
    auto read_until = [&](std::string_view text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            if (!read_some(p.output, shown, 50)) break;
        }
        return shown.find(text) != std::string::npos;
    };
    ASSERT_TRUE(read_until("continue? "));
    // Enter on a terminal sends a carriage return, not a line feed. Each answer goes out after its
    // prompt has been seen, as a person would type it.
    send(p, "y\r");
    ASSERT_TRUE(read_until("YYMMDD "));
    send(p, "891231\r");
    ASSERT_TRUE(read_until("(y/N) "));
    send(p, "y\r");
    read_until(" Saved ");
    while (read_some(p.output, shown, 200)) {
    }
    EXPECT_EQ(wait_exit(p), 0);
    close_streams(p);

    // Clear, grey, clear, cyan for the heading, green for the rest.
    std::string start = "\x1b[2J\x1b[H\x1b[0;37m\x1b[2J\x1b[H\x1b[0;1;36mThis program will purge";
    EXPECT_TRUE(shown.starts_with(start)) << shown;
    EXPECT_NE(shown.find("\x1b[0;1;32mDo you want to continue? "), std::string::npos);
    // Bytes 0x82, 0x1b and 0x9a appear as UTF-8 for e acute, a left arrow and U umlaut. With the
    // arrow in place of ESC, the [2J behind it is plain text and clears nothing. The key 990101 is
    // above 891231, so the record is saved.
    EXPECT_NE(shown.find("User:  Jos\xc3\xa9 \xe2\x86\x90[2J\xc3\x9c    01-01-99 Saved "),
              std::string::npos)
        << shown;
    EXPECT_EQ(read_file(dir / "zorvane.usr"), bytes_of(odd.bytes));
}

TEST(UserpurgeRun, PlainOutputCarriesTheRecordBytesAsTheyStand) {
    ToolDir dir;
    PlayerStats odd = player("Jos\x82", "01-01-99");
    write_file(dir / "zorvane.usr", bytes_of(odd.bytes));
    Result r = run("userpurge", dir.path, "y\n891231\ny\n");
    EXPECT_TRUE(r.out.ends_with("User:  Jos\x82    01-01-99 Saved \r\n")) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(UserpurgeRun, WaitsForTheDoorsLockOnTheFile) {
    ToolDir dir;
    std::vector<PlayerStats> records = sample_players();
    write_file(dir / "zorvane.usr", file_of(records));
    // Not inherited: the program must not hold the door's open file (and its lock) itself.
    int door = ::open((dir / "zorvane.usr").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(door, 0);
    struct flock lock {};
    lock.l_type = F_RDLCK;  // the standings read under a shared lock
    lock.l_whence = SEEK_SET;
    // A shared lock is enough to hold the purge back, which shows that the tool asks for an
    // exclusive one. The lock belongs to the open file description, so the close below ends it.
    ASSERT_EQ(::fcntl(door, F_OFD_SETLK, &lock), 0);

    Running p = start("userpurge", dir.path);
    send(p, "y\n891231\ny\n");
    std::string shown;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline) read_some(p.output, shown, 20);
    // The dialogue needs no lock: by now the three answers are used and the program stands at the
    // backup heading, before the backup exists.
    EXPECT_TRUE(still_running(p));
    EXPECT_TRUE(shown.ends_with("Backing up user file...")) << shown;
    EXPECT_FALSE(fs::exists(dir / "zorvane.bak"));

    ::close(door);  // releases the lock
    while (read_some(p.output, shown, 100)) {
    }
    EXPECT_EQ(wait_exit(p), 0);
    close_streams(p);
    EXPECT_EQ(read_file(dir / "zorvane.usr"), file_of({records[2], records[4]}));
}

TEST(UserpurgeRun, KilledDuringTheRewriteLeavesTheOldFileWholeAndNoTemporary) {
    // Enough records that the purge is still writing when its screen output backs up.
    std::string old;
    for (int i = 0; i < 100000; ++i) {
        // Odd players carry the typed date and are purged, even ones stay, so a finished new file
        // would be exactly half the old 4800000 bytes. The size check at the end relies on that.
        old +=
            bytes_of(player("PLAYER " + std::to_string(i), i % 2 ? "12-31-89" : "01-01-95").bytes);
    }
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        ToolDir dir;
        write_file(dir / "zorvane.usr", old);

        Running p = start("userpurge", dir.path);
        send(p, "y\n891231\ny\n");
        std::string shown;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto users_seen = [&] {
            std::size_t n = 0;
            for (std::size_t at = shown.find("User:  "); at != std::string::npos;
                 at = shown.find("User:  ", at + 1))
                ++n;
            return n;
        };
        // Read into the purge and then stop reading: the tool blocks on its full output pipe
        // between two records of the new file.
        while (users_seen() < 200 && std::chrono::steady_clock::now() < deadline) {
            if (!read_some(p.output, shown, 50)) break;
        }
        ASSERT_GE(users_seen(), 200u);
        // Gives the tool time to fill the pipe. A verdict line is some 40 bytes and a Linux pipe
        // holds 65536 by default, so it stalls after a few thousand lines at most, far from
        // 100000.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(still_running(p));
        ::kill(p.pid, sig);
        // This holds for the signals that can be caught too: the tool removes its temporary and
        // still ends by the signal.
        EXPECT_EQ(wait_exit(p), -1);  // ended by the signal, not by an exit of its own
        close_streams(p);

        EXPECT_EQ(read_file(dir / "zorvane.usr"), old);
        EXPECT_EQ(read_file(dir / "zorvane.bak"), old);
        auto leftovers = files_starting_with(dir.path, "zorvane.usr.");
        if (sig != SIGKILL) {
            EXPECT_TRUE(leftovers.empty());
            continue;
        }
        // Only a kill that cannot be caught leaves the unfinished new file behind.
        ASSERT_EQ(leftovers.size(), 1u);
        EXPECT_GT(fs::file_size(dir / leftovers[0]), 0u);
        EXPECT_LT(fs::file_size(dir / leftovers[0]), old.size() / 2);
    }
}

TEST(UserpurgeRun, TheNextRunRemovesWhatAKilledRunLeftAtItsStart) {
    // Also a run that stops before it writes a new file (its backup cannot be made).
    for (bool backup_fails : {false, true}) {
        SCOPED_TRACE(backup_fails);
        ToolDir dir;
        write_file(dir / "zorvane.usr", file_of(sample_players()));
        write_file(dir / "zorvane.usr.tmp", "half a file");
        if (backup_fails) fs::create_directory(dir / "zorvane.bak");
        Result r = run("userpurge", dir.path, "y\n891231\ny\n");
        // A nonzero exit code is expected exactly when the backup fails, and in both passes the
        // leftover must be gone.
        EXPECT_EQ(r.exit_code != 0, backup_fails) << r.err;
        EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
    }
}

}  // namespace

namespace {

// Run as root in a directory others may write, the tools write no backup through a link
// another user (here uid 65534) planted: the run stops naming the backup, and the file behind
// the link (a stand-in for /etc/shadow) and zorvane.usr stay as they were.
TEST(ToolsOnASharedMachine, ABackupLinkOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs root to plant";
    struct Case {
        const char* tool;
        const char* backup;
        std::string records;
        std::string input;
    };
    // The 88 bytes are two old records and leave 40 over when divided by 48, so userconvert takes
    // the file for one to convert and goes on to its backup.
    const Case cases[] = {
        {"userpurge", "zorvane.bak", file_of(sample_players()), "y\n891231\ny\n"},
        {"userconvert", "zorvaneu.bak", std::string(88, 'R'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ToolDir dir;
        ToolDir elsewhere;
        ::chmod(dir.path.c_str(), 0777);
        const std::string shadow = (elsewhere / "shadow").string();
        write_file(shadow, "root:secret\n");
        write_file(dir / "zorvane.usr", c.records);
        const std::string link = (dir / c.backup).string();
        pid_t pid = ::fork();
        if (pid == 0) {
            // The group goes first: after setuid the process has no right to change it. The child
            // leaves by _exit so that it runs neither the destructors of the two directories nor
            // the rest of the test program.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            ::_exit(::symlink(shadow.c_str(), link.c_str()) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Fatal, since without the link the run below would be an ordinary backup.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        Result r = run(c.tool, dir.path, c.input);
        EXPECT_NE(
            r.err.find(std::string("Runtime error 5 on file ") + c.backup + " (access denied)"),
            std::string::npos)
            << r.err;
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(read_file(shadow), "root:secret\n");
        EXPECT_EQ(read_file(dir / "zorvane.usr"), c.records);
        // The link itself stays: it is neither followed nor replaced by a real file.
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

}  // namespace
