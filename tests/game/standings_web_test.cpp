// SPDX-License-Identifier: MIT
// The standings' web page and JSON as a visit writes them beside the bulletins: only when
// zorvane.ini names a web folder, the JSON with the bulletin's figures as numbers, and under
// the rule every file the door writes follows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "game/game_records.h"
#include "game/standings.h"
#include "game/standings_web.h"
#include "game_test_env.h"
#include "support/bbs_fixture.h"
#include "util/program_end.h"

namespace {

using game_test::GameTest;
using game_test::stats_record;

// Builds the standings from five fixed player records and compares the JSON and the page with the
// text expected of them. SetUp fills the configuration and the records before each fixture test.
// The test then writes its own zorvane.ini, and must do so before build_standings, because the web
// folder is named there. The last test needs no files and calls the date and rank helpers
// directly.
class StandingsWebTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        door_config().bulletin_name = "STAND";
        door_config().bbs_name = "Caf\x82 <Night>";
        // ALPHA and DELTA tie at 500 points, DELTA has no date, and BRAVO's name holds markup that
        // must be escaped. SYSOP, without games, and CHARLIE, at -90 points, are not expected in
        // the JSON.
        write_records({stats_record("SYSOP", 0, 0, 0), stats_record("ALPHA", 3, 1, 500),
                       stats_record("BRAVO <b>", 2, 2, 1500, "12-31-99"),
                       stats_record("CHARLIE", 1, 0, -90), stats_record("DELTA", 4, 1, 500, "")});
    }
};

TEST_F(StandingsWebTest, TheJsonHoldsTheBulletinsRowsWithNumbersAsNumbers) {
    write_file("zorvane.ini", "web_dir = site\n");
    build_standings();
    // Byte 82 of code page 437 comes out as the two UTF-8 bytes C3 A9. ALPHA's 1 win in 3 games
    // gives 33.3, and DELTA's missing date becomes null, not an empty string.
    EXPECT_EQ(read_file("site/standings.json"),
              "{\n"
              "  \"board\": \"Caf\xC3\xA9 \\u003cNight\\u003e\",\n"
              "  \"generated\": \"1990-03-02T09:05:07\",\n"
              "  \"players\": [\n"
              "    {\"rank\": 1, \"name\": \"BRAVO \\u003cb\\u003e\", \"games\": 2, \"wins\": 2, "
              "\"win_rate\": 100.0, \"points\": 1500, \"last_played\": \"1999-12-31\"},\n"
              "    {\"rank\": 2, \"name\": \"ALPHA\", \"games\": 3, \"wins\": 1, "
              "\"win_rate\": 33.3, \"points\": 500, \"last_played\": \"1990-03-02\"},\n"
              "    {\"rank\": 2, \"name\": \"DELTA\", \"games\": 4, \"wins\": 1, "
              "\"win_rate\": 25.0, \"points\": 500, \"last_played\": null}\n"
              "  ]\n"
              "}\n");
    const std::string page = read_file("site/index.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
    EXPECT_NE(page.find("<td class=\"name\">BRAVO &lt;b&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Caf\xC3\xA9 &lt;Night&gt;</h1>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // Equal positions mean that the first "http" in the page is the SVG namespace name, which a
    // browser does not load.
    EXPECT_EQ(page.find("http"), page.find("http://www.w3.org/2000/svg"));  // nothing fetched
}

TEST_F(StandingsWebTest, NothingIsWrittenWithoutAWebFolder) {
    write_file("zorvane.ini", "# web_dir = site\ncharset = cp437\n");
    build_standings();
    EXPECT_TRUE(exists("STAND"));
    EXPECT_FALSE(exists("site"));
    EXPECT_FALSE(exists("index.html"));
}

// A FIFO where the page should be, or a link another user planted there, is refused without
// waiting and ends the door naming it, as a bulletin would.
TEST_F(StandingsWebTest, APageThatCannotBeWrittenEndsTheDoorNamingIt) {
    write_file("zorvane.ini", "web_dir = site\n");
    std::filesystem::create_directory("site");
    // Opening a FIFO for writing normally blocks until a reader comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo("site/index.html", 0600), 0);
    bbs_fixture::LocalKeyFeeder keys;
    try {
        build_standings();
        FAIL() << "no failure";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_code, 99);
    }
    EXPECT_NE(read_file("$door.err").find("Can't write: site/index.html"), std::string::npos)
        << read_file("$door.err");
}

TEST(StandingsWeb, DatesRanksAndTimesAsThePageShowsThem) {
    // An empty iso stands for a date that is refused. Two-digit years turn at 80: 80 gives 1980,
    // 79 gives 2079.
    struct DateCase {
        const char* stored;
        const char* iso;
    } const dates[] = {{"03-02-90", "1990-03-02"}, {"12-31-79", "2079-12-31"},
                       {"01-01-80", "1980-01-01"}, {"", ""},
                       {"13-01-90", ""},           {"1-2-1990", ""},
                       {"ab-cd-ef", ""},           {"00-10-90", ""}};
    for (const DateCase& c : dates) EXPECT_EQ(iso_date(c.stored), c.iso) << c.stored;

    std::vector<WebPlayerRow> rows;
    for (int points : {900, 500, 500, 100, 100, 100, -5})
        rows.push_back({"P", 1, 1, points, "", "", ""});
    // Equal points share a rank and the next rank skips the places used: two players at 2 are
    // followed by 4, three at 4 by 7.
    EXPECT_EQ(web_ranks(rows), (std::vector<int>{1, 2, 2, 4, 4, 4, 7}));

    // The hundredths (99) are dropped, not rounded up into the seconds.
    EXPECT_EQ(iso_date_time({{2027, 1, 4, 1}, {7, 3, 9, 99}}), "2027-01-04T07:03:09");
}

}  // namespace
