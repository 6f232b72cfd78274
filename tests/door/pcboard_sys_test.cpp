// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include <string>
#include <vector>

#include "door/pcboard_sys.h"
#include "door_test_support.h"
#include "session/door_session.h"
#include "support/bbs_fixture.h"

namespace {

using bbs_fixture::BbsDir;

// The image is a fixed array and the fixture reads files as vectors; gtest can compare the two
// only when both have the same type.
std::vector<std::uint8_t> to_vector(const std::array<std::uint8_t, 128>& b) {
    return {b.begin(), b.end()};
}

std::optional<int> read_sys_of(const BbsDir& dir, const std::string& mode = "") {
    std::vector<std::string> params{"cfg", dir.path()};
    // An empty mode adds no parameter at all, which is how the door is started without a mode; an
    // empty third parameter would be a different command line.
    if (!mode.empty()) params.push_back(mode);
    return door_test::run_session(params, [] { read_pcboard_sys(); });
}

TEST(ReadPcboardSys, TakesTheCallerFields) {
    door_test::reset_all();
    BbsDir dir;
    bbs_fixture::SysCaller c = bbs_fixture::remote_caller();
    c.language_ext = ".SPA";
    dir.write_pcboard_sys(c);
    EXPECT_EQ(read_sys_of(dir), std::nullopt);
    const DoorSession& s = door_session();
    // The image is kept byte for byte as it was in the file, and the numbers below are decoded
    // from it on request. Bytes that no accessor covers thus survive until the write-back.
    EXPECT_EQ(to_vector(s.pcbsys.bytes), dir.read_bytes("PCBOARD.SYS"));
    EXPECT_FALSE(s.local_caller);
    EXPECT_EQ(s.baud_text.view(), "2400");
    EXPECT_TRUE(s.ansi_graphics);
    EXPECT_EQ(s.caller_first_name.view(), "JOHN");
    EXPECT_EQ(s.language.view(), ".SPA");
    EXPECT_EQ(s.pcbsys.user_record_number(), 2);
    EXPECT_EQ(s.pcbsys.time_allowed(), 60);
    // The full name is taken later, with the USERS record.
    EXPECT_TRUE(s.caller_name.empty());
}

TEST(ReadPcboardSys, ShortFileKeepsTheStartValues) {
    door_test::reset_all();
    BbsDir dir;
    auto full = bbs_fixture::pcboard_sys_bytes(bbs_fixture::remote_caller());
    // 18 bytes: the connect speed stays "Local", so the caller counts as local; the name and
    // the record number are still blank, which makes the record invalid.
    dir.write_bytes("PCBOARD.SYS", std::vector<std::uint8_t>(full.begin(), full.begin() + 18));
    // An invalid record ends the session with code 0, not with the 99 of a missing file. The
    // checks below still work because the session's fields stay readable after it has ended, and
    // they show that the caller was classed as local before the record was refused.
    EXPECT_EQ(read_sys_of(dir, "K"), 0);
    EXPECT_TRUE(door_session().local_caller);
    EXPECT_EQ(door_session().pcbsys.connect_speed().view(), "Local");
}

TEST(ReadPcboardSys, MissingFileIsFatal) {
    door_test::reset_all();
    BbsDir dir;
    InDirectory here(dir.path());  // $door.err goes there
    bbs_fixture::LocalKeyFeeder keys;
    EXPECT_EQ(read_sys_of(dir), 99);
    EXPECT_NE(door_test::screen_text().find("Error: Can't open: " + dir.path() + "\\PCBOARD.SYS"),
              std::string::npos);
}

TEST(PcboardSysCheck, InvalidRecords) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::string bytes;
        bool invalid;
    };
    // Offset 23 is the two-byte record number and offset 84 the start of the name. The "-1" case
    // stores the characters '-' and '1', not the bytes FF FF. The zero case needs the explicit
    // length, since a plain literal would end at its first zero byte and patch nothing. The high
    // byte guards the comparison with a space: as a signed char, 0x8E is negative and would count
    // as a control byte.
    const Case cases[] = {
        {"record number of two spaces", 23, "  ", true},
        {"record number -1", 23, "-1", true},
        {"name beginning with a space", 84, " X", true},
        {"name beginning with a control byte", 84, "\x01X", true},
        {"record number 0 passes here", 23, std::string("\0\0", 2), false},
        {"name with a high byte", 84, "\x8eX", false},
    };
    for (const Case& c : cases) {
        PcbSysImage image;
        image.bytes = bbs_fixture::pcboard_sys_bytes(bbs_fixture::remote_caller());
        // Only these bytes change in a record that is otherwise valid, so a refusal can have no
        // other cause.
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            image.bytes[c.offset + i] = static_cast<std::uint8_t>(c.bytes[i]);
        EXPECT_EQ(pcboard_sys_invalid(image), c.invalid) << c.what;
    }
}

TEST(ReadPcboardSys, InvalidRecordEndsWithCodeZeroAndDeletesTheBatchInSomeModes) {
    struct Case {
        std::string mode;
        bool batch_deleted;
    };
    // Started without a mode, or in N or R, the door removes the batch file; in G and K it must
    // leave it alone. The exit code is 0 either way, so the file is the only difference.
    const Case cases[] = {{"", true}, {"N", true}, {"R", true}, {"G", false}, {"K", false}};
    for (const Case& c : cases) {
        door_test::reset_all();
        BbsDir dir;
        bbs_fixture::SysCaller caller = bbs_fixture::remote_caller();
        // A blank name is what makes this record invalid; the record number stays good.
        caller.full_name = "";
        dir.write_pcboard_sys(caller);
        dir.write("$DOOR.BAT", "door\r\n");
        // Kept for comparison, since leaving on an invalid record must not write PCBOARD.SYS back,
        // neither whole nor blanked.
        const auto before = dir.read_bytes("PCBOARD.SYS");
        EXPECT_EQ(read_sys_of(dir, c.mode), 0) << c.mode;
        EXPECT_NE(door_test::console_text().find("User not logged in or Invalid PCBOARD.SYS!\r\n"),
                  std::string::npos);
        EXPECT_EQ(dir.exists("$DOOR.BAT"), !c.batch_deleted) << c.mode;
        EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), before);
    }
}

TEST(WritePcboardSys, WholeOrBlankedFromOffset9) {
    door_test::reset_all();
    BbsDir dir;
    // The empty session only hands over the parameters, from which write_pcboard_sys later knows
    // the directory. The image is filled afterwards, straight in the session.
    door_test::run_session({"cfg", dir.path()}, [] {});
    PcbSysImage& image = door_session().pcbsys;
    image.bytes = bbs_fixture::pcboard_sys_bytes(bbs_fixture::remote_caller());
    // Copied before either write, so that the expected bytes cannot follow a change to the image.
    const auto as_read = to_vector(image.bytes);

    write_pcboard_sys(false);
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), as_read);

    write_pcboard_sys(true);
    // Nine bytes, offsets 0 to 8, stay as they were; the resize adds 119 spaces to reach 128. The
    // file keeps its full length.
    std::vector<std::uint8_t> blanked(as_read.begin(), as_read.begin() + 9);
    blanked.resize(128, ' ');
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), blanked);
}

// A door stopped at any moment of the write-back leaves the BBS the old file or the new one:
// the new one is renamed over the old (a new inode), with the old one's permission bits.
TEST(WritePcboardSys, TheNewFileIsRenamedOverTheOldWithItsPermissions) {
    door_test::reset_all();
    BbsDir dir;
    dir.write_pcboard_sys(bbs_fixture::remote_caller());
    const std::string path = dir.file("PCBOARD.SYS");
    ::chmod(path.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    door_test::run_session({"cfg", dir.path()}, [] {});
    door_session().pcbsys.bytes = bbs_fixture::pcboard_sys_bytes(bbs_fixture::remote_caller());
    // Without a changed value the old and new contents would be equal, and the comparison of bytes
    // below could not tell whether anything had been written.
    door_session().pcbsys.set_time_allowed(7);

    write_pcboard_sys(false);

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Writing into the existing file would keep its inode, so a different number shows that
    // another file took its place.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.read_bytes("PCBOARD.SYS"), to_vector(door_session().pcbsys.bytes));
    // PCBOARD.SYS must be the only entry left; a temporary file forgotten after the rename would
    // make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Real failures of the write: a device (a link to /dev/full) and a directory in the file's
// place. Each is fatal with the reason, never the exit code 0 of a door whose files were
// written.
TEST(WritePcboardSys, AFailedWriteIsFatalWithTheReason) {
    for (const std::string what : {"full disk", "directory"}) {
        door_test::reset_all();
        BbsDir dir;
        InDirectory here(dir.path());  // $door.err goes there
        if (what == "directory") {
            // The inner directory keeps PCBOARD.SYS from being empty, so a simple remove cannot
            // clear it out of the way either.
            std::filesystem::create_directories(dir.file("PCBOARD.SYS") + "/inside");
        } else {
            // Each write to /dev/full fails with "no space left". This works only while the writer
            // follows the link: a new file renamed over the link itself would succeed.
            std::filesystem::create_symlink("/dev/full", dir.file("PCBOARD.SYS"));
        }
        bbs_fixture::LocalKeyFeeder keys;
        auto code = door_test::run_session({"cfg", dir.path()}, [] { write_pcboard_sys(false); });
        EXPECT_EQ(code, 99) << what;
        // The text stops at the opening bracket because the reason after it comes from the system
        // and differs between the two cases.
        EXPECT_NE(
            door_test::screen_text().find("Error: Can't write: " + dir.path() + "\\PCBOARD.SYS ("),
            std::string::npos)
            << what << door_test::screen_text();
    }
}

}  // namespace

namespace {

TEST(ReadPcboardSys, OverlongFileGivesItsFirst128Bytes) {
    door_test::reset_all();
    BbsDir dir;
    auto b = bbs_fixture::pcboard_sys_bytes(bbs_fixture::remote_caller());
    std::vector<std::uint8_t> bytes(b.begin(), b.end());
    // The 172 extra bytes are 'Z', so any that got into the image would show. A file that is too
    // long is no error, and the read returns normally.
    bytes.resize(300, 'Z');
    dir.write_bytes("PCBOARD.SYS", bytes);
    EXPECT_EQ(read_sys_of(dir), std::nullopt);
    EXPECT_EQ(to_vector(door_session().pcbsys.bytes),
              std::vector<std::uint8_t>(b.begin(), b.end()));
}

}  // namespace
