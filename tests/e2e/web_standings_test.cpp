// SPDX-License-Identifier: MIT
// The standings on the board's web site, end to end: a real LOCAL visit on a board whose
// zorvane.ini names a web folder leaves index.html and standings.json there, which a real
// browser (headless Chromium, through web_page_check.py) shows as the bulletin lists the
// players, with hostile and code page 437 names shown as text; `doorgame --web DIR` writes
// them once, and a reader of the page while it is rewritten always reads a whole page.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"
#include "support/stats_records.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using door_runner::DoorProcess;

constexpr std::uint8_t QUICK_ANSWER_FLAG = 4;

using stats_records::Player;
using stats_records::stats_file;

// Names a page must show as text, never as markup; "J\x81rgen \x9Bsterg\x86rd" is Jürgen
// ¢stergård in code page 437, and two players share their points.
const std::vector<Player> PLAYERS = {
    {"SYSOP", 0, 0, 0, "", 0},
    {"<script>alert(1)</scrip", 10, 4, 2100, "12-26-26", 0},
    {"\" onmouseover=alert(2) x", 3, 1, 500, "01-02-27", 0},
    {"J\x81rgen \x9Bsterg\x86rd & Co", 6, 3, 500, "01-03-27", 0},
    {"No Wins", 4, 0, -40, "01-03-27", 0},
    {"Anna's <b>bold</b>", 7, 5, 3400, "01-04-27", 0},
};

// A door directory for LOCAL visits: the sample screens, a quick-answering operator, and
// zorvane.cfg with the board's name (a name with markup of its own).
struct Board {
    bbs_fixture::BbsDir door;
    Board() {
        door.write_pcboard_dat();
        bbs_fixture::UserFields sysop;
        sysop.door_flags = QUICK_ANSWER_FLAG | 1;
        door.write_users({sysop});
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            fs::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, door.file(screen));
        }
        door.write("zorvane.cfg",
                   "B\r\nThe <Caf\x82> & \"Lounge\"\r\nx\r\nx\r\nx\r\n8\r\n\r\n99\r\n");
        door.write_bytes("zorvane.usr", stats_file(PLAYERS));
    }
};

// Where the browser's screenshots go: ZV_WEB_SHOTS when set (to look at them), else a folder
// removed with the test.
std::string shot_prefix(const TempDir& scratch, const std::string& name) {
    const char* keep = std::getenv("ZV_WEB_SHOTS");
    if (keep && *keep) {
        fs::create_directories(keep);
        return std::string(keep) + "/" + name;
    }
    return scratch.file(name);
}

// Runs the browser's check of a page against the plain bulletin; its report on failure.
void expect_page_shows_bulletin(const std::string& kind, const std::string& page,
                                const std::string& json, const std::string& bulletin,
                                const std::string& shots) {
    DoorProcess check(
        {ZV_DEBIAN_PYTHON,
         {std::string(ZV_E2E_DIR) + "/web_page_check.py", kind, page, json, bulletin, shots},
         fs::path(page).parent_path().string(),
         {}});
    EXPECT_EQ(check.wait_exit(180000), 0) << check.output() << check.errors();
}

std::string json_tool(const std::string& json) {
    DoorProcess tool({ZV_DEBIAN_PYTHON, {"-m", "json.tool", json}, "/", {}});
    EXPECT_EQ(tool.wait_exit(20000), 0) << tool.errors();
    return tool.output();
}

TEST(WebStandings, AVisitLeavesAPageTheBrowserShowsAsTheBulletinListsIt) {
    Board board;
    board.door.write("zorvane.ini", "# the board's web site\nweb_dir = www/zorvane\n");
    DoorProcess door({door_runner::program_path("doorgame"),
                      {"zorvane.cfg", board.door.path(), "LOCAL"},
                      board.door.path(),
                      {}});
    game_visit::Plan plan;
    plan.games_wanted = 0;  // plays until a game is won, so that the operator has a row
    game_visit::Account account = game_visit::play_visit(door, plan);
    ASSERT_EQ(door.wait_exit(), 0) << door.errors();
    for (const std::string& fault : account.faults) ADD_FAILURE() << fault;

    const std::string page = board.door.file("www/zorvane/index.html");
    const std::string json = board.door.file("www/zorvane/standings.json");
    ASSERT_TRUE(fs::exists(page));
    ASSERT_TRUE(fs::exists(json));
    EXPECT_FALSE(json_tool(json).empty());
    const std::string html = board.door.read("www/zorvane/index.html");
    EXPECT_NE(html.find("<h1>The &lt;Caf\xC3\xA9&gt; &amp; &quot;Lounge&quot;</h1>"),
              std::string::npos);
    expect_page_shows_bulletin("board", page, json, board.door.file("blt99"),
                               shot_prefix(board.door, "board"));
}

TEST(WebStandings, WithoutWebDirAVisitWritesNoPage) {
    Board board;
    DoorProcess door({door_runner::program_path("doorgame"),
                      {"zorvane.cfg", board.door.path(), "LOCAL"},
                      board.door.path(),
                      {}});
    game_visit::Plan plan;
    game_visit::play_visit(door, plan);
    ASSERT_EQ(door.wait_exit(), 0) << door.errors();
    ASSERT_TRUE(board.door.exists("blt99"));
    for (const auto& entry : fs::recursive_directory_iterator(board.door.path())) {
        EXPECT_NE(entry.path().extension(), ".html") << entry.path();
        EXPECT_NE(entry.path().extension(), ".json") << entry.path();
    }
}

// A web server serving the page while `doorgame --web` rewrites it (from cron, say) sends the
// old page or the new one, never a piece: every read is a whole page.
TEST(WebStandings, WebOnceWritesThePagesAndAReaderAlwaysReadsAWholePage) {
    Board board;
    DoorProcess first(
        {door_runner::program_path("doorgame"), {"--web", "site"}, board.door.path(), {}});
    ASSERT_EQ(first.wait_exit(), 0) << first.errors();
    EXPECT_EQ(first.output(), "");
    const std::string page = board.door.file("site/index.html");
    ASSERT_TRUE(fs::exists(page));
    EXPECT_FALSE(json_tool(board.door.file("site/standings.json")).empty());

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::vector<std::string> torn;
    std::thread reader([&] {
        while (writing || reads < 50) {
            std::ifstream in(page, std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            const std::string text = all.str();
            ++reads;
            if (!text.starts_with("<!DOCTYPE html>") || !text.ends_with("</html>\n")) {
                torn.push_back(text.substr(0, 80) + " ... " +
                               text.substr(text.size() > 80 ? text.size() - 80 : 0));
            }
        }
    });
    // Each run lists one player more, so that pages of different lengths follow each other.
    std::vector<Player> players = PLAYERS;
    for (int run = 0; run < 20; ++run) {
        players.push_back({"Player " + std::to_string(run), run + 1, 1, 100 * run, "01-04-27", 0});
        board.door.write_bytes("zorvane.usr", stats_file(players));
        DoorProcess again({door_runner::program_path("doorgame"),
                           {"--web", "site", "zorvane.cfg"},
                           board.door.path(),
                           {}});
        EXPECT_EQ(again.wait_exit(), 0) << again.errors();
    }
    writing = false;
    reader.join();
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, the first: " << torn.front();
    EXPECT_NE(board.door.read("site/index.html").find("Player 19"), std::string::npos);
}

TEST(WebStandings, WebOnceNamesWhatItCannotDo) {
    Board board;
    board.door.write("site", "a file where the folder should be");
    DoorProcess blocked(
        {door_runner::program_path("doorgame"), {"--web", "site"}, board.door.path(), {}});
    EXPECT_EQ(blocked.wait_exit(), 99);
    EXPECT_NE(blocked.errors().find("site"), std::string::npos) << blocked.errors();
    DoorProcess no_config(
        {door_runner::program_path("doorgame"), {"--web", "w", "none.cfg"}, board.door.path(), {}});
    EXPECT_EQ(no_config.wait_exit(), 99);
    EXPECT_NE(no_config.errors().find("none.cfg"), std::string::npos) << no_config.errors();
}

}  // namespace
