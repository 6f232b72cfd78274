// SPDX-License-Identifier: MIT
// The hub's checks of a member's players: figures no games can give, and board names that
// two boards bear.
#include <gtest/gtest.h>

#include <string>

#include "league/league_checks.h"
#include "league/league_settings.h"

namespace {

using namespace league;

TEST(LeagueChecks, FiguresThatNoGamesCanGiveAreRefusedNamingThePlayer) {
    struct Case {
        LeaguePlayer player;
        bool possible;
    } const cases[] = {
        {{"All Wins", 4, 4, 2000, ""}, true},      // 4 x 500
        {{"Best Quits", 10, 2, 1560, ""}, true},   // 2 x 500 + 8 x 70
        {{"Worst Quits", 10, 2, -560, ""}, true},  // 8 x -70
        {{"Old Record", 7, 3, 0, ""}, true},       // points of an older record are 0
        {{"Nothing Yet", 0, 0, 0, ""}, true},
        {{"One Point Over", 10, 2, 1561, ""}, false},
        {{"One Point Under", 10, 2, -561, ""}, false},
        {{"More Wins", 3, 4, 1500, ""}, false},
        {{"Negative Games", -1, 0, 0, ""}, false},
        {{"Points No Games", 0, 0, 10, ""}, false},
        {{"Huge", 2147483647, 2147483647, 2147483647, ""}, true},
    };
    for (const Case& c : cases) {
        LeagueBoard board{{21, 1, 101}, "B", {{"Fine", 1, 1, 500, ""}, c.player}};
        std::string fault = impossible_figures(board);
        EXPECT_EQ(fault.empty(), c.possible) << c.player.name << ": " << fault;
        if (!c.possible) {
            EXPECT_NE(fault.find("\"" + c.player.name + "\""), std::string::npos);
        }
    }
}

TEST(LeagueChecks, ABoardNameAnotherBoardBearsIsRefusedNamingBoth) {
    LeagueSettings hub;
    hub.address = {21, 1, 100};
    hub.hub = hub.address;
    hub.board_name = "Hub Hall";
    LeaguePacket store;
    store.boards = {{{21, 1, 100}, "Hub Hall", {}}, {{21, 1, 101}, "First BBS", {}}};
    struct Case {
        LeagueBoard board;
        std::string other;  // the address the fault names beside the board's; empty: no fault
    } const cases[] = {
        {{{21, 1, 102}, "first bbs ", {}}, "21:1/101"},
        {{{21, 1, 102}, "HUB HALL", {}}, "21:1/100"},
        {{{21, 1, 101}, "First BBS", {}}, ""},  // its own name again
        {{{21, 1, 102}, "Second BBS", {}}, ""},
        {{{21, 1, 102}, "First BBS 2", {}}, ""},
    };
    for (const Case& c : cases) {
        std::string fault = board_name_clash(store, hub, c.board);
        SCOPED_TRACE(c.board.name + ": " + fault);
        EXPECT_EQ(fault.empty(), c.other.empty());
        if (!c.other.empty()) {
            EXPECT_NE(fault.find(address_text(c.board.address)), std::string::npos);
            EXPECT_NE(fault.find(c.other), std::string::npos);
        }
    }
    // The hub's name from league.ini counts before its own board is in the table.
    store.boards.erase(store.boards.begin());
    EXPECT_NE(board_name_clash(store, hub, {{21, 1, 102}, "hub hall", {}}), "");
}

}  // namespace
