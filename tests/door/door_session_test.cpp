// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/door_open_close.h"
#include "door_test_support.h"
#include "session/door_session.h"

namespace {

// Checks what init_door_session makes of the command line and the environment, and the values the
// session starts with. The tests reset the door layer, call init_door_session with an argv of
// their own and then read the one shared session record, so the reset has to come first. Paths are
// the main concern: they are joined from the system directory, cut to 50 characters and reported
// on the console when that loses something.
struct CommandLineCase {
    std::vector<std::string> params;
    std::string system_dir;
    char mode_letter;
    bool no_paging;
    std::string pcbsys_path;
};

TEST(InitDoorSession, TakesTheCommandLineApart) {
    // The mode letter is the first character of the third parameter, or '-' when that is absent or
    // empty. Paging is off for N alone. The shortening goes by length, not by content: "C:\" and
    // "PCB" have three characters and lose the last, while "LOCAL" has five and stays whole.
    const CommandLineCase cases[] = {
        {{"door.cnf", "C:\\PCB"}, "C:\\PCB", '-', false, "C:\\PCB\\PCBOARD.SYS"},
        // The drive root loses its backslash, and so does any 3-character directory.
        {{"door.cnf", "C:\\"}, "C:", '-', false, "C:\\PCBOARD.SYS"},
        {{"door.cnf", "PCB"}, "PC", '-', false, "PC\\PCBOARD.SYS"},
        {{"door.cnf", "C:\\PCB", "NG"}, "C:\\PCB", 'N', true, "C:\\PCB\\PCBOARD.SYS"},
        {{"door.cnf", "C:\\PCB", "G"}, "C:\\PCB", 'G', false, "C:\\PCB\\PCBOARD.SYS"},
        {{"door.cnf", "C:\\PCB", "LOCAL"}, "C:\\PCB", 'L', false, "C:\\PCB\\PCBOARD.SYS"},
        {{"door.cnf", "C:\\PCB", ""}, "C:\\PCB", '-', false, "C:\\PCB\\PCBOARD.SYS"},
        // cfg LOCAL: a LOCAL run whose system directory is the text LOCAL.
        {{"cfg", "LOCAL"}, "LOCAL", '-', false, "LOCAL\\PCBOARD.SYS"},
    };
    for (const CommandLineCase& c : cases) {
        // The session is one shared record, so without this a case would start from the values of
        // the case before.
        door_test::reset_all();
        std::vector<const char*> argv{"doorgame"};
        for (const std::string& p : c.params) argv.push_back(p.c_str());
        init_door_session(static_cast<int>(argv.size()), argv.data());
        const DoorSession& s = door_session();
        SCOPED_TRACE(c.params[1]);
        EXPECT_EQ(s.config_file.view(), c.params[0]);
        EXPECT_EQ(s.system_dir.view(), c.system_dir);
        EXPECT_EQ(s.mode_letter, c.mode_letter);
        EXPECT_EQ(s.no_paging, c.no_paging);
        EXPECT_EQ(s.pcbsys_path, c.pcbsys_path);
        // Built from the directory after its shortening: "C:\" gives "C:\$DOOR.BAT" with one
        // backslash.
        EXPECT_EQ(s.door_batch_path.view(), c.system_dir + "\\$DOOR.BAT");
    }
}

TEST(InitDoorSession, LongParametersAreCutTo50) {
    door_test::reset_all();
    const std::string long_dir(70, 'D');
    const char* argv[] = {"doorgame", "cfg", long_dir.c_str()};
    init_door_session(3, argv);
    // The 50 D's fill the whole length, so nothing of the 12 characters of "\PCBOARD.SYS" fits
    // behind them.
    EXPECT_EQ(door_session().system_dir.view(), std::string(50, 'D'));
    // make_path cuts the joined path to 50 as well.
    EXPECT_EQ(door_session().pcbsys_path.size(), 50u);
}

// "\$DOOR.BAT" has 10 characters, two fewer than "\PCBOARD.SYS", so it fits for longer: with 39
// D's the paths come to 49 and 51 characters, and only the second is cut. With 70, the directory
// alone takes up all 50.
TEST(InitDoorSession, WarnsOfEachPathThatLosesCharacters) {
    struct Case {
        std::string dir;
        bool pcbsys_cut;
        bool door_batch_cut;
    };
    // SYSTEM_DIR and "\PCBOARD.SYS" fill the 50 characters at 38.
    const Case cases[] = {
        {std::string(38, 'D'), false, false},
        {std::string(37, 'D') + "\\", false, false},
        {std::string(39, 'D'), true, false},
        {std::string(70, 'D'), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.size());
        door_test::reset_all();
        const char* argv[] = {"doorgame", "cfg", c.dir.c_str()};
        init_door_session(3, argv);
        const DoorSession& s = door_session();
        const std::string& console = door_test::console_text();
        // Whether the warning was found is compared with whether it was expected, so a missing
        // warning fails as well as a needless one.
        EXPECT_EQ(console.find("the path of PCBOARD.SYS is cut to " + s.pcbsys_path + "\r\n") !=
                      std::string::npos,
                  c.pcbsys_cut)
            << console;
        EXPECT_EQ(console.find("the path of $DOOR.BAT is cut to") != std::string::npos,
                  c.door_batch_cut)
            << console;
        // When PCBOARD.SYS fits, the shorter $DOOR.BAT fits too, so the console must be silent.
        if (!c.pcbsys_cut) {
            EXPECT_EQ(console, "");
        }
    }
}

// The command processor's path is run as it stands, so it is never cut.
TEST(InitDoorSession, KeepsALongComspecWhole) {
    door_test::reset_all();
    // 5 + 60 + 7 = 72 characters, well over the 50 at which the paths above are cut.
    const std::string shell = "/opt/" + std::string(60, 's') + "/bin/sh";
    ::setenv("COMSPEC", shell.c_str(), 1);
    const char* argv[] = {"doorgame", "cfg", "LOCAL"};
    // COMSPEC is read during this call, so it has to be set before and may be removed right after.
    init_door_session(3, argv);
    ::unsetenv("COMSPEC");
    EXPECT_EQ(door_session().comspec, shell);
}

TEST(InitDoorSession, StartValues) {
    door_test::reset_all();
    const char* argv[] = {"doorgame"};
    init_door_session(1, argv);
    const DoorSession& s = door_session();
    std::array<std::uint8_t, 128> expected{};
    // The PCBOARD.SYS record starts as spaces, not zeros; the user record below starts as zeros.
    expected.fill(' ');
    // Writes the characters only, with no terminator, so the spaces around them remain.
    auto put = [&expected](std::size_t off, std::string_view t) {
        for (std::size_t i = 0; i < t.size(); ++i)
            expected[off + i] = static_cast<std::uint8_t>(t[i]);
    };
    put(0, "-1");
    // Five characters at 13 reach up to 17, so "Local" at 18 follows without a gap.
    put(13, "19200");
    put(18, "Local");
    // All 128 bytes are compared, so a stray byte between the fields fails too.
    EXPECT_EQ(s.pcbsys.bytes, expected);
    EXPECT_EQ(s.user.bytes, (std::array<std::uint8_t, 400>{}));
    EXPECT_TRUE(s.local_caller);
    EXPECT_FALSE(s.disconnect_flag);
    EXPECT_TRUE(s.event_warning_pending);
    // The character '0', not the number zero.
    EXPECT_EQ(s.activity_code, '0');
    EXPECT_EQ(s.bbs.archive_ext.view(), ".ZIP");
    EXPECT_TRUE(s.bbs.caller_log_path.empty());
    EXPECT_TRUE(s.caller_name.empty());
}

}  // namespace
