// SPDX-License-Identifier: MIT
// The league's standings on the web: `doorleague receive` on a member whose league.ini names a
// web folder writes league.html and league.json beside its bulletins, which a real browser
// (headless Chromium, through web_page_check.py) shows as the league bulletin lists the
// players, boards and hostile names included; `doorleague web` writes them once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "league/league_packet.h"
#include "league/league_run.h"
#include "league/league_table.h"
#include "league/league_web.h"
#include "support/door_runner.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using door_runner::DoorProcess;
using namespace league;

// Checks the standings pages from the program down to the ranking behind them. Two tests lay out a
// member's folder with its league.ini and a ready league.tbl, run doorleague there and look at the
// files and the exit code. The first also hands the pages and the plain bulletin to a Python
// script that compares them in a browser. The last test calls league_web_standings directly on the
// same store, so its figures can be worked out from member_store.
const NodeAddress HUB{21, 1, 100};
const NodeAddress ONE{21, 1, 101};
const NodeAddress TWO{21, 1, 102};
// The path is absolute, so the browser check needs a Python at exactly this place.
constexpr const char* PYTHON = "/usr/bin/python3";

// The league test's three boards, and a board and players whose names carry markup and code
// page 437 letters ("\x9Aber" is Über).
LeaguePacket member_store() {
    LeaguePacket store;
    store.league = "DICE";
    store.from = ONE;
    store.to = ONE;
    store.kind = PacketKind::STORE;
    store.seq = 7;
    // The literal with \x9A is split before "ber" because b and e are hex digits and would
    // otherwise be read as part of the escape.
    store.boards = {
        {HUB, "Hub Hall", {{"Dora Hub", 6, 3, 1800, "12-26-26"}, {"Anna Berg", 2, 1, 500, ""}}},
        {ONE,
         "First Member BBS",
         {{"Anna Berg", 5, 2, 1200, "01-02-27"}, {"No Wins", 4, 0, -40, "01-02-27"}}},
        {TWO,
         "<i>Second</i> \"Member\" & \x9A"
         "ber",
         {{"Cy Two", 9, 4, 2600, "01-03-27"},
          {"Anna Berg", 1, 1, 500, "01-03-27"},
          {"<script>alert(1)</scrip", 3, 2, 900, "01-04-27"},
          {"\" onmouseover=alert(2) x", 2, 1, 600, "01-04-27"}}},
    };
    // The hub's last table, 6, is kept apart from the store's own sequence, 7.
    set_taken_seq(store, HUB, 6);
    return store;
}

// A member's folder made ready for doorleague. Extra lines are added at the end of league.ini,
// which is how a test sets web_dir or leaves it out.
struct MemberDir : TempDir {
    explicit MemberDir(const std::string& extra) : TempDir("zvleagueweb") {
        for (const char* dir : {"out", "in"}) fs::create_directory(file(dir));
        write("league.ini",
              "league = dice\naddress = 21:1/101\nhub = 21:1/100\n"
              "key = Key+Of/Member1+And=Hub=\noutbound = " +
                  file("out") + "\ninbound = " + file("in") + "\n" + extra);
        fs::permissions(file("league.ini"), fs::perms::owner_read | fs::perms::owner_write);
        write("league.tbl", encode_store(member_store()));
    }
    DoorProcess doorleague(const std::string& command) const {
        return DoorProcess({door_runner::program_path("doorleague"), {command}, path(), {}});
    }
};

TEST(LeagueWeb, ReceiveWritesThePagesTheBrowserShowsAsTheLeagueBulletin) {
    // The web folder is relative and does not exist yet, so receive has to create both levels of
    // it under the member's folder.
    MemberDir member("web_dir = " + std::string("site/league") + "\n");
    // Nothing lies in the inbound, so the pages and the bulletin are drawn from league.tbl as it
    // stands.
    DoorProcess receive = member.doorleague("receive");
    ASSERT_EQ(receive.wait_exit(), 0) << receive.errors();
    ASSERT_TRUE(member.exists("league"));
    ASSERT_TRUE(member.exists("site/league/league.html"));
    ASSERT_TRUE(member.exists("site/league/league.json"));
    const std::string html = member.read("site/league/league.html");
    // Markup in a board's name must reach the page as entities, and the code page 437 byte 9A as
    // the two UTF-8 bytes C3 9C.
    EXPECT_NE(html.find("&lt;i&gt;Second&lt;/i&gt; &quot;Member&quot; &amp; \xC3\x9C"
                        "ber"),
              std::string::npos);
    EXPECT_NE(html.find("21:1/102"), std::string::npos);

    // ZV_WEB_SHOTS names a folder in which the screenshots are kept; unset or empty, they go into
    // the test's own folder.
    const char* keep = std::getenv("ZV_WEB_SHOTS");
    if (keep && *keep) fs::create_directories(keep);
    const std::string shots = keep && *keep ? std::string(keep) + "/league" : member.file("shot");
    DoorProcess check({PYTHON,
                       {std::string(ZV_E2E_DIR) + "/web_page_check.py", "league",
                        member.file("site/league/league.html"),
                        member.file("site/league/league.json"), member.file("league"), shots},
                       member.path(),
                       {}});
    EXPECT_EQ(check.wait_exit(180000), 0) << check.output() << check.errors();

    // Written once more from the table as it stands.
    fs::remove_all(member.file("site"));
    DoorProcess web = member.doorleague("web");
    EXPECT_EQ(web.wait_exit(), 0) << web.errors();
    EXPECT_TRUE(member.exists("site/league/league.html"));
    EXPECT_TRUE(member.exists("site/league/league.json"));
}

TEST(LeagueWeb, WithoutWebDirReceiveWritesNoPageAndWebSaysWhy) {
    MemberDir member("");
    DoorProcess receive = member.doorleague("receive");
    ASSERT_EQ(receive.wait_exit(), 0) << receive.errors();
    EXPECT_TRUE(member.exists("league"));
    // The whole folder is searched, so a page written to some other place would be found as well.
    for (const auto& entry : fs::recursive_directory_iterator(member.path())) {
        EXPECT_NE(entry.path().extension(), ".html") << entry.path();
    }
    DoorProcess web = member.doorleague("web");
    // Asked for pages without a folder to put them in, web ends with a usage error that names the
    // missing setting.
    EXPECT_EQ(web.wait_exit(), EXIT_USAGE);
    EXPECT_NE(web.errors().find("web_dir"), std::string::npos) << web.errors();
}

TEST(LeagueWeb, TheBoardsAreRankedByTheirPlayersPointsWithTheirLatestGame) {
    const WebStandings s = league_web_standings(member_store(), {});
    ASSERT_EQ(s.boards.size(), 3u);
    EXPECT_EQ(s.boards[0].address, "21:1/102");
    EXPECT_EQ(s.boards[0].players, 4);
    // Second Member comes to 4600 points, Hub Hall to 2300 and First Member to 1160, which gives
    // the order 102, 100, 101.
    EXPECT_EQ(s.boards[0].points, 2600 + 500 + 900 + 600);
    EXPECT_EQ(s.boards[0].last_date, "01-04-27");
    EXPECT_EQ(s.boards[1].address, "21:1/100");
    EXPECT_EQ(s.boards[1].last_date, "12-26-26");
    // No Wins is left out of the players' list, but his -40 still counts for his board: 1200 - 40
    // = 1160.
    EXPECT_EQ(s.boards[2].points, 1200 - 40);
    // The players as the bulletin lists them: with a win, highest points first.
    ASSERT_EQ(s.players.size(), standing_rows(member_store()).size());
    EXPECT_EQ(s.players.front().name, "Cy Two");
    EXPECT_EQ(s.players.front().board_address, "21:1/102");
}

}  // namespace
