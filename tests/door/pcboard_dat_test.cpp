// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_open_close.h"
#include "door_test_support.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "session/pcboard_dat_table.h"
#include "support/bbs_fixture.h"

namespace {

using bbs_fixture::BbsDir;

// The tests look for this with find, so it may stand anywhere in the console output; the line
// break at its end is part of the match.
constexpr std::string_view VERSION_WARNING =
    "Warning: DOOR not tested with this version of PCBoard!\r\n";

// Reads the PCBOARD.DAT of `dir` through the real reader; the exit code when it ended.
std::optional<int> read_dat_of(const BbsDir& dir) {
    // The reader takes no arguments: the directory reaches it through the session's parameters,
    // and what it reads lands in door_session() and caller_io(). std::nullopt therefore means that
    // the read ran to its end, and a number means that the session ended inside it, such as 99 for
    // a fatal error.
    return door_test::run_session({"cfg", dir.path()}, [] { read_pcboard_dat(); });
}

TEST(DatLineKinds, Flags) {
    struct Case {
        std::string_view line;
        bool on;
    };
    // Case matters: "Y" and "Yes" are on but "y" is off. An empty line is off as well, so a blank
    // setting never turns anything on.
    const Case cases[] = {{" 0", false}, {"0", false},  {"N", false}, {"", false},
                          {"-1", true},  {"Yes", true}, {"Y", true},  {"y", false}};
    for (const Case& c : cases) EXPECT_EQ(dat_flag(c.line), c.on) << "[" << c.line << "]";
}

TEST(DatLineKinds, Numbers) {
    struct Case {
        std::string_view line;
        std::int16_t value;
    };
    const Case cases[] = {
        {" 5", 5},          {"5 ", 0},    {"5", 5},         {"", 0},
        {"abc", 0},         {"-12", -12}, {"32767", 32767}, {"32768", 0},
        {"-32768", -32768}, {"\x1a", 0},  {"000000009", 9},  // only the first 9 characters count
        {"0000000091", 9},  {"12x", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dat_number(c.line), c.value) << "[" << c.line << "]";
}

TEST(DatLineKinds, ComPortFromTheFourthCharacter) {
    // The reset matters for the last case, where a line that is too short falls back on the
    // session's port, 0 after a reset. That it is still 0 after results of 1 and -1 shows that the
    // function returns the port without storing it.
    door_test::reset_all();
    EXPECT_EQ(dat_com_port("COM1"), 0);
    EXPECT_EQ(dat_com_port("COM2"), 1);
    EXPECT_EQ(dat_com_port("NONE"), -1);
    // Too short to name a port: the port stays as it was.
    EXPECT_EQ(dat_com_port("CO"), 0);
}

TEST(DatLineKinds, VersionCheckAtCharacters21And22) {
    EXPECT_TRUE(dat_version_ok("PCBoard Data File v.14.5"));
    // Twenty filler characters put "14" at indexes 20 and 21, which are characters 21 and 22
    // counted from one. The filler passes, so the words before the number are not checked.
    EXPECT_TRUE(dat_version_ok(std::string(20, 'x') + "14"));
    EXPECT_FALSE(dat_version_ok(std::string(20, 'x') + "15"));
    // Both this string and the "1" case below have 21 characters, one too few for the two digits.
    // They must fail as a wrong version does, without a read past the end.
    EXPECT_FALSE(dat_version_ok(std::string(21, 'x')));
    EXPECT_FALSE(dat_version_ok(std::string(20, 'x') + "1"));
}

TEST(DatTable, NamedLinesSitWhereTheBbsPutsThem) {
    struct Case {
        int line;
        DatRead read;
        DatKind kind;
        DatField field;
    };
    const Case cases[] = {
        {1, DatRead::SKIPPING, DatKind::TEXT, DatField::VERSION},
        {29, DatRead::PLAIN, DatKind::TEXT, DatField::USERS_PATH},
        {52, DatRead::SKIPPING, DatKind::TEXT, DatField::COM_PORT},
        {89, DatRead::PLAIN, DatKind::NUMBER, DatField::INACTIVITY_MINUTES},
        {106, DatRead::PLAIN, DatKind::TEXT, DatField::FUNCTION_KEY},
        {113, DatRead::SKIPPING, DatKind::TEXT, DatField::EVENT_TIME},
        {150, DatRead::SKIPPING, DatKind::IGNORED, DatField::NONE},
    };
    for (const Case& c : cases) {
        const DatLine& e = PCBOARD_DAT_TABLE[static_cast<std::size_t>(c.line)];
        EXPECT_EQ(e.read, c.read) << c.line;
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.field, c.field) << c.line;
    }
}

TEST(ReadPcboardDat, FillsTheSettings) {
    // Both line ends must give the same settings; a carriage return left on a line would spoil
    // texts such as the sysop's name and make numbers 0.
    for (std::string_view line_end : {"\r\n", "\n"}) {
        door_test::reset_all();
        BbsDir dir;
        // Only the lines named here differ from the fixture's own; the USERS path checked below
        // comes from the fixture.
        dir.write_pcboard_dat({{2, "THE SYSOP"},
                               {5, "-1"},
                               {52, "COM2"},
                               {57, "-1"},
                               {89, " 3"},
                               {90, "-1"},
                               {91, "3"},
                               {96, ".ARJX"},
                               {97, "F1 text"},
                               {106, "F10 text"},
                               {110, "44"},
                               {111, "1;37"},
                               {112, "-1"},
                               {113, "02:00"},
                               {114, "5"}},
                              line_end);
        EXPECT_EQ(read_dat_of(dir), std::nullopt);
        const DoorSession& s = door_session();
        EXPECT_EQ(s.bbs.sysop_name.view(), "THE SYSOP");
        EXPECT_TRUE(s.bbs.local_graphics);
        EXPECT_EQ(s.com_port, 1);
        EXPECT_TRUE(s.ignore_cts);
        EXPECT_EQ(s.bbs.inactivity_minutes, 3);
        EXPECT_TRUE(s.bbs.multi_node);
        EXPECT_EQ(s.bbs.users_path.view(), dir.path() + "/USERS");
        // The node identifier joins the caller log's name.
        EXPECT_EQ(s.bbs.caller_log_path.view(), dir.path() + "/CALLER3");
        EXPECT_EQ(s.bbs.archive_ext.view(), ".ARJ");
        EXPECT_EQ(s.bbs.function_key_texts[0].view(), "F1 text");
        EXPECT_EQ(s.bbs.function_key_texts[9].view(), "F10 text");
        EXPECT_TRUE(s.bbs.event_active);
        EXPECT_EQ(s.bbs.event_time.view(), "02:00");
        EXPECT_EQ(s.bbs.event_lead_minutes, 5);
        EXPECT_EQ(caller_io().colour_table[0].view(), "1;37;44");
        EXPECT_EQ(door_test::console_text().find("Warning"), std::string::npos);
    }
}

TEST(ReadPcboardDat, CommentLinesCountOnceWhereTheReadSkips) {
    door_test::reset_all();
    BbsDir dir;
    std::vector<std::string> lines = bbs_fixture::pcboard_dat_lines(dir.path(), {{52, "NONE"}});
    // Line 3 is read skipping: three comment lines before it do not move the numbering. A
    // comment before line 2 (a plain read) would.
    lines.insert(lines.begin() + 2, {"# one", "#two", "#"});
    lines.insert(lines.begin(), "# a comment before the version line");
    dir.write("PCBOARD.DAT", bbs_fixture::join_lines(lines));
    EXPECT_EQ(read_dat_of(dir), std::nullopt);
    EXPECT_EQ(door_session().bbs.sysop_name.view(), "TEST SYSOP");
    EXPECT_EQ(door_session().bbs.users_path.view(), dir.path() + "/USERS");
    EXPECT_EQ(door_session().com_port, -1);
    EXPECT_EQ(door_test::console_text().find("Warning"), std::string::npos);
}

TEST(ReadPcboardDat, VersionWarning) {
    const std::string cases[] = {"PCBoard Data File v.15.0", std::string(21, 'x'), ""};
    for (const std::string& version : cases) {
        door_test::reset_all();
        BbsDir dir;
        dir.write_pcboard_dat({{1, version}});
        EXPECT_EQ(read_dat_of(dir), std::nullopt);
        EXPECT_NE(door_test::console_text().find(VERSION_WARNING), std::string::npos) << version;
        EXPECT_EQ(door_session().bbs.sysop_name.view(), "TEST SYSOP");
    }
}

TEST(ReadPcboardDat, ShortFileGivesEndOfFileMarks) {
    door_test::reset_all();
    BbsDir dir;
    std::vector<std::string> lines = bbs_fixture::pcboard_dat_lines(dir.path(), {{5, "-1"}});
    lines.resize(20);
    dir.write("PCBOARD.DAT", bbs_fixture::join_lines(lines));
    EXPECT_EQ(read_dat_of(dir), std::nullopt);
    const DoorSession& s = door_session();
    EXPECT_TRUE(s.bbs.local_graphics);
    EXPECT_EQ(s.bbs.users_path.view(), "\x1a");
    EXPECT_EQ(s.bbs.node_id.view(), "\x1a");
    EXPECT_FALSE(s.bbs.event_active);
    EXPECT_EQ(s.bbs.inactivity_minutes, 0);
    EXPECT_EQ(caller_io().colour_table[0].view(), "\x1a;\x1a");
}

TEST(ReadPcboardDat, OverlongLinesAreCut) {
    door_test::reset_all();
    BbsDir dir;
    // The event time keeps seven characters, so 20 digits come back as seven.
    dir.write_pcboard_dat({{113, std::string(20, '1')}});
    EXPECT_EQ(read_dat_of(dir), std::nullopt);
    EXPECT_EQ(door_session().bbs.event_time.view(), "1111111");

    // The line reader gives 255 characters and the setting keeps 254; the rest of the line
    // is taken as the next line (line 3, a skipping read, ignored), so later lines move on.
    door_test::reset_all();
    // The same file is written again, after a reset so that nothing of the first read remains. The
    // 300 characters are read as 255 and 45.
    dir.write_pcboard_dat({{2, std::string(300, 'S')}});
    EXPECT_EQ(read_dat_of(dir), std::nullopt);
    EXPECT_EQ(door_session().bbs.sysop_name.view(), std::string(254, 'S'));
}

TEST(ReadPcboardDat, MissingFileIsFatal) {
    door_test::reset_all();
    BbsDir dir;
    InDirectory here(dir.path());  // $door.err goes there
    bbs_fixture::LocalKeyFeeder keys;
    EXPECT_EQ(read_dat_of(dir), 99);
    // The message joins the file name with a backslash, although the directory's own path has
    // forward slashes.
    const std::string expected = "Error: Can't open: " + dir.path() + "\\PCBOARD.DAT";
    EXPECT_NE(door_test::screen_text().find(expected), std::string::npos)
        << door_test::screen_text();
}

}  // namespace
