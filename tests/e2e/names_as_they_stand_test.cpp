// SPDX-License-Identifier: MIT
// Players' and boards' names that look like the door's text macros ($SYSOP$, $@$, $NAME$...)
// show on the caller's screen as they stand, in the local standings and in the league's
// table, with the columns after them where their length puts them; the bulletins keep them
// as the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/player_stats_record.h"
#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"

namespace {

using bbs_fixture::BbsDir;

const std::vector<std::string> NAMES = {"$SYSOP$", "$@$", "$R$", "$NAME$", "$TIME$ $NODE$"};

std::string stats_file() {
    std::string usr;
    std::int32_t points = 9000;
    for (const std::string& name : NAMES) {
        PlayerStats r;
        r.set_name(name);
        r.set_games_played(4);
        r.set_games_won(2);
        r.set_last_date("01-01-27");
        r.set_points(points -= 100);
        usr.append(r.bytes.begin(), r.bytes.end());
    }
    return usr;
}

// The row of a name in what the door showed: the name, padded to its column, and the games.
std::string standings_row(const std::string& name) {
    return name + std::string(24 - name.size(), ' ') + std::string(7, ' ') + "     4";
}

TEST(NamesAsTheyStand, MacrosInPlayersAndBoardsNamesAreShownAsText) {
    BbsDir bbs;
    bbs.write_pcboard_dat();
    bbs_fixture::UserFields sysop;
    sysop.door_flags = 4 | 1;
    bbs.write_users({sysop});
    for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
        std::filesystem::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs.file(screen));
    }
    bbs.write("zorvane.cfg", "B\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n9\r\n");
    bbs.write("zorvane.usr", stats_file());
    // The league's table as doorleague writes it: a player and a board of other members.
    const std::string league_row = "$NAME$ at $SYSOP$'s      $@$ BBS $TIME$             4     2";
    bbs.write("league", "\x1b[40m\x1b[2J\x1b[0m\r\nPlayer Name\r\n" + league_row + "\r\n");

    door_runner::DoorProcess door({door_runner::program_path("doorgame"),
                                   {"zorvane.cfg", bbs.path(), "LOCAL"},
                                   bbs.path(),
                                   {}});
    game_visit::Plan plan;
    plan.review_answer = "y\r";
    plan.league_answer = "y\r";
    game_visit::Account account = game_visit::play_visit(door, plan);
    EXPECT_EQ(door.wait_exit(), 0) << door.errors();
    EXPECT_EQ(account.league_offers, 1);

    const std::string& shown = door.output();
    for (const std::string& name : NAMES) {
        EXPECT_NE(shown.find(standings_row(name)), std::string::npos) << name;
        EXPECT_NE(bbs.read("blt99").find(standings_row(name).substr(0, 24)), std::string::npos)
            << name;
    }
    EXPECT_NE(shown.find(league_row), std::string::npos);
    // None of the values: the sysop's name, the drop folder's path, the caller's own name.
    EXPECT_EQ(shown.find("TEST SYSOP"), std::string::npos);
    EXPECT_EQ(shown.find("$DOOR.NAM"), std::string::npos);
    EXPECT_EQ(shown.find("$DOOR.RES"), std::string::npos);
}

}  // namespace
