// SPDX-License-Identifier: MIT
// What a league's coordinator uses, end to end on the real doorleague and door: a hub and two
// members whose packets the test carries between their outbounds and inbounds as the mailer
// would. Every board writes the board ranking and the news; the hub keeps a season and
// counts the next from its start, removes a player for good, forgets a member's sequence, and
// refuses impossible figures and a second board of one name; the door shows a bulletin of
// 38,406 lines whole and offers the ranking.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"
#include "support/stats_records.h"
#include "support/temp_dir.h"
#include "support/zip_crc32.h"

namespace {

namespace fs = std::filesystem;
using door_runner::DoorProcess;
using stats_records::stats_file;

struct Result {
    int code;
    std::string out;
    std::string err;
};

struct Board {
    std::string address;
    std::string flow;  // the name of this board's flow files in another's outbound
    TempDir door{"zvleague"};
    TempDir mail{"zvmail"};
    std::string public_key;  // as doorleague keygen printed it

    Board(std::string a, std::string f, const std::string& name)
        : address(std::move(a)), flow(std::move(f)) {
        for (const char* dir : {"out", "in"}) fs::create_directory(mail.file(dir));
        door.write("zorvane.cfg", "B\r\n" + name + "\r\nx\r\nx\r\nx\r\n8\r\n\r\n99\r\n");
        Result made = league({"keygen"});
        EXPECT_EQ(made.code, 0) << made.err;
        public_key = made.out.substr(0, made.out.find('\n'));
    }

    // league.ini with the public keys of the boards this one takes packets from.
    void ini(const std::string& keys) {
        door.write("league.ini", "league = dice\naddress = " + address +
                                     "\nhub = 21:1/100\noutbound = " + mail.file("out") +
                                     "\ninbound = " + mail.file("in") + "\n" + keys);
        fs::permissions(door.file("league.ini"), fs::perms::owner_read | fs::perms::owner_write);
    }

    Result league(const std::vector<std::string>& arguments) {
        DoorProcess p({door_runner::program_path("doorleague"), arguments, door.path(), {}});
        int code = p.wait_exit(60000);
        return {code, p.output(), p.errors()};
    }

    // What the mailer does: every file this board queued for the other moves into its inbound.
    void carry_to(Board& other) {
        const std::string flow_file = mail.file("out/" + other.flow + ".flo");
        std::ifstream listed(flow_file);
        std::string line;
        while (std::getline(listed, line)) {
            std::string path = line.substr(line[0] == '^' ? 1 : 0);
            // A name already in the inbound takes a suffix, as the mailer gives it.
            std::string into = other.mail.file("in/" + fs::path(path).filename().string());
            for (int n = 1; fs::exists(into); ++n) into += "." + std::to_string(n);
            fs::rename(path, into);
        }
        fs::remove(flow_file);
    }
};

// The row of the named player or board in a plain bulletin, with runs of spaces made one.
std::string row_of(const std::string& bulletin, const std::string& name) {
    std::istringstream lines(bulletin);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(name) == std::string::npos || line.rfind("Date:", 0) == 0) continue;
        std::string squeezed;
        for (char c : line) {
            if (c == '\r' || (c == ' ' && (squeezed.empty() || squeezed.back() == ' '))) continue;
            squeezed += c;
        }
        return squeezed;
    }
    return {};
}

class LeagueCoordinator : public ::testing::Test {
  protected:
    Board hub_{"21:1/100", "00010064", "Hub Hall"};
    Board one_{"21:1/101", "00010065", "First Member BBS"};
    Board two_{"21:1/102", "00010066", "Second Member BBS"};

    void SetUp() override {
        hub_.ini("members = 21:1/101 21:1/102\nkey 21:1/101 = " + one_.public_key +
                 "\nkey 21:1/102 = " + two_.public_key + "\n");
        for (Board* member : {&one_, &two_}) member->ini("hub_key = " + hub_.public_key + "\n");
        hub_.door.write_bytes("zorvane.usr", stats_file({{"Dora Hub", 6, 3, 1700}}));
        one_.door.write_bytes("zorvane.usr",
                              stats_file({{"Anna Berg", 5, 2, 1200}, {"Bo One", 2, 1, 500}}));
        two_.door.write_bytes("zorvane.usr", stats_file({{"Cy Two", 9, 5, 2600}}));
    }

    // The senders send, the hub takes their packets (with the exit code expected of it) and
    // the members the hub's table.
    void round(const std::vector<Board*>& senders, int hub_code = 0) {
        ASSERT_EQ(hub_.league({"send"}).code, 0);
        for (Board* member : senders) {
            Result sent = member->league({"send"});
            ASSERT_EQ(sent.code, 0) << sent.err;
            member->carry_to(hub_);
        }
        Result taken = hub_.league({"receive"});
        ASSERT_EQ(taken.code, hub_code) << taken.err;
        last_hub_errors_ = taken.err;
        for (Board* member : {&one_, &two_}) {
            hub_.carry_to(*member);
            Result got = member->league({"receive"});
            ASSERT_EQ(got.code, 0) << got.err;
        }
    }

    std::string last_hub_errors_;
};

TEST_F(LeagueCoordinator, EveryBoardRanksTheBoardsAndTellsTheNewsOfEachTable) {
    ASSERT_NO_FATAL_FAILURE(round({&one_, &two_}));
    for (Board* board : {&hub_, &one_, &two_}) {
        const std::string ranking = board->door.read("leagueb");
        SCOPED_TRACE(board->address + "\n" + ranking);
        EXPECT_EQ(row_of(ranking, "Second Member BBS").rfind("1 Second Member BBS 1 9 5 2600 ", 0),
                  0u);
        EXPECT_EQ(row_of(ranking, "First Member BBS").rfind("3 First Member BBS 2 7 3 1700 ", 0),
                  0u);
        EXPECT_EQ(row_of(ranking, "Hub Hall").rfind("2 Hub Hall 1 6 3 1700 ", 0), 0u);
        EXPECT_NE(board->door.read("leaguebg").find("\x1b[1;32m"), std::string::npos);
        const std::string news = board->door.read("leaguen");
        EXPECT_NE(news.find("Joined the league:\r\n"), std::string::npos) << news;
        EXPECT_NE(news.find("  Second Member BBS (21:1/102)\r\n"), std::string::npos) << news;
    }

    // The first member's Anna has played on; the second member sends nothing this round.
    one_.door.write_bytes("zorvane.usr",
                          stats_file({{"Anna Berg", 8, 4, 2200}, {"Bo One", 2, 1, 500}}));
    ASSERT_NO_FATAL_FAILURE(round({&one_}));
    for (Board* board : {&hub_, &one_}) {
        const std::string news = board->door.read("leaguen");
        SCOPED_TRACE(board->address + "\n" + news);
        EXPECT_NE(news.find("Missed the round (no scores since the last table):\r\n"
                            "  Second Member BBS (21:1/102)\r\n"),
                  std::string::npos);
        EXPECT_NE(news.find("Anna Berg of First Member BBS: up 1 from 3rd to 2nd\r\n"),
                  std::string::npos);
        EXPECT_NE(news.find("  the board ranking: First Member BBS, 2700 points\r\n"),
                  std::string::npos);
        EXPECT_EQ(news.find("Joined"), std::string::npos);
    }
}

TEST_F(LeagueCoordinator, ASeasonIsKeptAndTheNextCountsFromItsStart) {
    ASSERT_NO_FATAL_FAILURE(round({&one_, &two_}));
    const std::string final_table = hub_.door.read("league");
    ASSERT_NE(final_table.find("Cy Two"), std::string::npos);

    Result on_member = one_.league({"season", "2026"});
    EXPECT_EQ(on_member.code, 2);
    EXPECT_NE(on_member.err.find("hub only"), std::string::npos) << on_member.err;
    Result kept = hub_.league({"season", "2026"});
    ASSERT_EQ(kept.code, 0) << kept.err;
    for (const char* file : {"league.tbl", "league", "leagueg", "leagueb", "leaguebg", "leaguen"}) {
        EXPECT_TRUE(hub_.door.exists(std::string("seasons/2026/") + file)) << file;
    }
    EXPECT_EQ(row_of(hub_.door.read("seasons/2026/league"), "Cy Two"),
              row_of(final_table, "Cy Two"));
    EXPECT_NE(hub_.door.read("league").find("No Winners yet"), std::string::npos);
    Result again = hub_.league({"season", "2026"});
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("kept already"), std::string::npos) << again.err;
    EXPECT_EQ(hub_.league({"season", "../up"}).code, 2);

    // Cy plays two games more and wins one of them; nobody else plays.
    const std::vector<std::uint8_t> cy_now = stats_file({{"Cy Two", 11, 6, 3070}});
    two_.door.write_bytes("zorvane.usr", cy_now);
    ASSERT_NO_FATAL_FAILURE(round({&one_, &two_}));
    for (Board* board : {&hub_, &one_, &two_}) {
        const std::string table = board->door.read("league");
        SCOPED_TRACE(board->address + "\n" + table);
        EXPECT_EQ(row_of(table, "Cy Two"), "Cy Two Second Member BBS 2 1 50.0% 470");
        EXPECT_EQ(row_of(table, "Anna Berg"), "");
        EXPECT_EQ(row_of(board->door.read("leagueb"), "First Member BBS")
                      .find("First Member BBS 0 0 0 0 "),
                  2u);
    }
    // The board's own figures stay all-time.
    EXPECT_EQ(two_.door.read_bytes("zorvane.usr"), cy_now);
    EXPECT_NE(hub_.door.read("seasons/2026/league").find("Anna Berg"), std::string::npos);
}

TEST_F(LeagueCoordinator, ARemovedPlayerStaysGoneAndAForgottenSequenceStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(round({&one_, &two_}));
    EXPECT_EQ(hub_.league({"remove", "Nobody@Second Member BBS"}).code, 2);
    EXPECT_EQ(hub_.league({"remove", "Cy Two"}).code, 2);
    Result removed = hub_.league({"remove", "cy two@second member bbs"});
    ASSERT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(row_of(hub_.door.read("league"), "Cy Two"), "");
    // His board keeps sending him.
    ASSERT_NO_FATAL_FAILURE(round({&one_, &two_}));
    for (Board* board : {&hub_, &one_, &two_}) {
        EXPECT_EQ(row_of(board->door.read("league"), "Cy Two"), "") << board->address;
        EXPECT_NE(row_of(board->door.read("league"), "Anna Berg"), "") << board->address;
    }

    // The hub's record of the first member's sequence is far ahead (as when the member
    // restored an old table and counts again from there): its packets are stale until the
    // coordinator forgets the sequence.
    std::string table = hub_.door.read("league.tbl");
    std::size_t at = table.find("taken 21:1/101 ");
    ASSERT_NE(at, std::string::npos);
    table.replace(at, table.find('\n', at) - at, "taken 21:1/101 99999999999");
    std::string body = table.substr(0, table.rfind("check "));
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(zip_crc32::crc32(body)));
    hub_.door.write("league.tbl", body + check);
    one_.door.write_bytes("zorvane.usr", stats_file({{"Anna Berg", 6, 3, 1700}}));
    ASSERT_NO_FATAL_FAILURE(round({&one_}, 1));
    EXPECT_NE(last_hub_errors_.find("stale"), std::string::npos) << last_hub_errors_;
    Result forgot = hub_.league({"forget", "First Member BBS"});
    ASSERT_EQ(forgot.code, 0) << forgot.err;
    // The table the members take next names no sequence of that board to go on past.
    EXPECT_EQ(hub_.door.read("league.tbl").find("taken 21:1/101 "), std::string::npos);
    EXPECT_EQ(hub_.league({"forget", "21:1/999"}).code, 2);
    ASSERT_NO_FATAL_FAILURE(round({&one_}));
    EXPECT_EQ(row_of(hub_.door.read("league"), "Anna Berg"),
              "Anna Berg First Member BBS 6 3 50.0% 1700");
}

TEST_F(LeagueCoordinator, ImpossibleFiguresAndATakenBoardNameAreRefused) {
    two_.door.write_bytes("zorvane.usr", stats_file({{"Cy Two", 9, 4, 2600}}));
    ASSERT_NO_FATAL_FAILURE(round({&one_, &two_}, 1));
    EXPECT_NE(last_hub_errors_.find("impossible figures: player \"Cy Two\""), std::string::npos)
        << last_hub_errors_;
    EXPECT_EQ(row_of(hub_.door.read("league"), "Cy Two"), "");

    two_.door.write_bytes("zorvane.usr", stats_file({{"Cy Two", 9, 5, 2600}}));
    two_.door.write("zorvane.cfg", "B\r\nfirst member bbs\r\nx\r\nx\r\nx\r\n8\r\n\r\n99\r\n");
    ASSERT_NO_FATAL_FAILURE(round({&two_}, 1));
    EXPECT_NE(last_hub_errors_.find("21:1/102"), std::string::npos) << last_hub_errors_;
    EXPECT_NE(last_hub_errors_.find("already that of 21:1/101"), std::string::npos)
        << last_hub_errors_;
    EXPECT_EQ(row_of(hub_.door.read("league"), "Cy Two"), "");
}

// A caller with no pauses (page length 0) answers Y to both league questions: the standings
// of 38,406 lines reach him whole, then the board ranking.
TEST(LeagueDoor, ALongLeagueBulletinIsShownWholeAndTheRankingOffered) {
    bbs_fixture::BbsDir bbs;
    bbs.write_pcboard_dat();
    bbs_fixture::UserFields sysop;
    sysop.door_flags = 4 | 1;  // quick answers
    sysop.page_length = 0;
    bbs.write_users({sysop});
    for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
        fs::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs.file(screen));
    }
    bbs.write("zorvane.cfg", "B\r\nHub Hall\r\nx\r\nx\r\nx\r\n1\r\n\r\n99\r\n");
    std::string standings;
    for (int i = 1; i <= 38406; ++i) standings += "league row " + std::to_string(i) + "\r\n";
    bbs.write("league", standings);
    bbs.write("leagueg", standings);
    bbs.write("leagueb", "the board ranking\r\n");
    bbs.write("leaguebg", "the board ranking\r\n");

    DoorProcess door({door_runner::program_path("doorgame"),
                      {"zorvane.cfg", bbs.path(), "LOCAL"},
                      bbs.path(),
                      {}});
    game_visit::Plan plan;
    plan.league_answer = "y\r";
    plan.ranking_answer = "y\r";
    game_visit::Account account = game_visit::play_visit(door, plan);
    EXPECT_EQ(door.wait_exit(), 0) << door.errors();
    EXPECT_EQ(account.league_offers, 1);
    EXPECT_EQ(account.ranking_offers, 1);
    const std::string out = door.output();
    EXPECT_NE(out.find("league row 38406\r\n"), std::string::npos);
    EXPECT_LT(out.find("league row 38406\r\n"), out.find("the board ranking"));
}

}  // namespace
