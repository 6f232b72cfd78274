// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "game/door_config.h"
#include "game_test_env.h"
#include "util/program_end.h"

namespace {

using game_test::GameTest;

struct ConfigCase {
    const char* what;
    std::vector<std::string> lines;
    const char* bbs_name;
    std::int16_t games;
    const char* bulletin;
    std::int16_t plays;
};

// Numbers are built from the digits alone: "5 games" is 5 and "-4" is 4. Zero or no digits gives
// the default, 1 game or 3 plays, and 40000 stops at 32767, the top of a 16-bit integer.
const ConfigCase CONFIG_CASES[] = {
    {"two lines only", {"B", "My BBS"}, "My BBS", 1, "blt99", 3},
    {"zero games is one", {"", "X", "", "", "", "0", "", "0"}, "X", 1, "blt99", 3},
    {"no digits is one", {"", "", "", "", "", "zero", "", "none"}, "", 1, "blt99", 3},
    {"digits among words", {"", "", "", "", "", "5 games", "", "3 per day"}, "", 5, "blt99", 3},
    {"a path for the bulletin",
     {"", "", "", "", "", "2", "D:\\BBS\\STAND", "9"},
     "",
     2,
     "D:\\BBS\\STAND",
     9},
    {"names kept untrimmed",
     {"", "  Spaced BBS  ", "", "", "", "", " b ", ""},
     "  Spaced BBS  ",
     1,
     " b ",
     3},
    {"too big for 16 bits", {"", "", "", "", "", "40000", "", "70000"}, "", 32767, "blt99", 32767},
    {"minus signs are skipped", {"", "", "", "", "", "-4", "", "-2"}, "", 4, "blt99", 2},
};

TEST(DoorConfig, LinesGiveTheValuesOrTheirDefaults) {
    for (const ConfigCase& c : CONFIG_CASES) {
        SCOPED_TRACE(c.what);
        ConfigLines lines;
        // Lines a case does not give stay as ConfigLines starts them, which must act like empty
        // ones.
        for (std::size_t i = 0; i < c.lines.size(); ++i) lines[i] = c.lines[i];
        DoorConfig config = door_config_from_lines(lines);
        EXPECT_EQ(config.bbs_name, c.bbs_name);
        EXPECT_EQ(config.games_per_session, c.games);
        EXPECT_EQ(config.bulletin_name, c.bulletin);
        EXPECT_EQ(config.plays_per_day, c.plays);
    }
}

TEST_F(GameTest, ReadDoorConfigCutsLongLinesAndIgnoresLinesBeyondTheEighth) {
    std::string long_name(300, 'N');
    write_file("door.cnf", "I\r\n" + long_name + "\r\nx\r\ny\r\nz\r\n4\r\nBULL\r\n2\r\n9\r\n9");
    door_session().config_file = "door.cnf";
    read_door_config();
    EXPECT_EQ(door_config().bbs_name, std::string(255, 'N'));
    EXPECT_EQ(door_config().games_per_session, 4);
    EXPECT_EQ(door_config().bulletin_name, "BULL");
    EXPECT_EQ(door_config().plays_per_day, 2);
}

TEST_F(GameTest, ReadDoorConfigAcceptsAMissingLastLineEnd) {
    write_file("door.cnf", "B\r\nBoard\r\n\r\n\r\n\r\n7\r\n\r\n5");
    door_session().config_file = "door.cnf";
    read_door_config();
    EXPECT_EQ(door_config().bbs_name, "Board");
    EXPECT_EQ(door_config().games_per_session, 7);
    EXPECT_EQ(door_config().plays_per_day, 5);
}

// Named with the directory it was looked for in, as every start of the door names it.
TEST_F(GameTest, AConfigFileThatCannotBeOpenedIsARunTimeFailureNamingIt) {
    door_session().config_file = "NONE";
    door_session().home_dir = "/srv/door";
    try {
        read_door_config();
        // Reached only if nothing was thrown; without it the test would pass unchecked.
        FAIL() << "no failure";
    } catch (const RuntimeError& failure) {
        EXPECT_EQ(failure.file, "NONE");
        EXPECT_EQ(failure.message, "Can't open: NONE in /srv/door (file not found)");
    }
}

}  // namespace
