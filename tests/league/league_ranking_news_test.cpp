// SPDX-License-Identifier: MIT
// The board ranking and the league news: their rows, their bulletin and text, and the time
// of a board's last packet carried in the table.
#include <gtest/gtest.h>

#include <string>

#include "league/league_news.h"
#include "league/league_packet.h"
#include "league/league_ranking.h"
#include "league/league_sign.h"
#include "league_test_tables.h"

namespace {

using namespace league;

using namespace league_tables;

// Small hand-made tables go through board_ranking and league_news, whose results are checked as
// rows first and then as the text of ranking_bulletin and news_text. The ranking reads one table,
// while the news compares an earlier table with a later one. Between them, one test sends a table
// through the signed packet and the plain store to see that the time of a board's last packet
// survives both. Each test builds its own tables with table_of, and a time of 0 stands for a board
// with no packet.
TEST(LeagueRanking, BoardsRankByTheirPlayersSumsWithTheDateOfTheirLastPacket) {
    const LeaguePacket table = table_of({
        {HUB, "Hub Hall", {{"Dora", 6, 3, 1700, ""}}, 0},
        {M1, "First BBS", {{"Anna", 5, 2, 1200, ""}, {"Bo", 2, 1, 500, ""}}, 1799000000},
        {M2, "Second BBS", {{"Cy", 9, 5, 1700, ""}}, 1799100000},
    });
    std::vector<BoardRank> ranks = board_ranking(table);
    ASSERT_EQ(ranks.size(), 3u);
    EXPECT_EQ(ranks[0].address, M2);  // 1700 points as the hub's, with more wins
    EXPECT_EQ(ranks[1].address, HUB);
    EXPECT_EQ(ranks[2].address, M1);  // 1700 points, 3 wins: after the hub in table order
    EXPECT_EQ(ranks[2].players, 2);
    EXPECT_EQ(ranks[2].games, 7);
    EXPECT_EQ(ranks[2].wins, 3);
    EXPECT_EQ(ranks[2].points, 1700);
    EXPECT_EQ(ranks[2].last_packet, 1799000000);

    const std::string plain = ranking_bulletin(table, "01-04-27", "18:30", false);
    EXPECT_NE(plain.find("League DICE Boards"), std::string::npos);
    // The date goes through packet_date_text here too, so the row expects whatever form that
    // function gives it.
    const std::string row = "   3 First BBS                      2       7      3       1700  " +
                            packet_date_text(1799000000) + "\r\n";
    EXPECT_NE(plain.find(row), std::string::npos) << plain;
    // A last-packet time of 0 is printed as "-". The 23 spaces bring the shorter name up to the
    // same column as First BBS.
    EXPECT_NE(
        plain.find("   2 Hub Hall" + std::string(23, ' ') + "1       6      3       1700  -\r\n"),
        std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("\x1b[1;"), std::string::npos);
    const std::string colour = ranking_bulletin(table, "01-04-27", "18:30", true);
    // The colour code stands before the first row's rank, ahead of its padding, so the columns
    // keep their places.
    EXPECT_NE(colour.find("\x1b[1;32m   1 Second BBS"), std::string::npos);
    EXPECT_NE(ranking_bulletin(table_of({}), "d", "t", false).find("No boards yet"),
              std::string::npos);
}

// Beside the last sequence taken from each board.
TEST(LeagueRanking, TheTableCarriesEachBoardsLastPacketTime) {
    LeaguePacket table = table_of(
        {{M1, "First BBS", {{"Anna", 5, 2, 1200, ""}}, 1799000000}, {HUB, "Hub Hall", {}, 0}},
        PacketKind::TABLE);
    // M1 has both a time and a sequence and the hub has neither, so the comparison covers values
    // that are carried and values that are absent.
    table.taken = {{M1, 12}};
    ASSERT_TRUE(signatures_ready());
    SecretKey secret;
    PublicKey public_key{};
    make_key_pair(secret, public_key);
    LeaguePacket back;
    ASSERT_EQ(decode_packet(
                  encode_packet(table, secret),
                  [&](const NodeAddress&, PublicKey& k) {
                      // The same key is given for any sender, since this test is about the table's
                      // contents and not about who signed it.
                      k = public_key;
                      return std::string();
                  },
                  back),
              "");
    EXPECT_EQ(back, table);
    LeaguePacket store = table;
    store.kind = PacketKind::STORE;
    store.to = HUB;
    ASSERT_EQ(decode_store(encode_store(store), back), "");
    EXPECT_EQ(back, store);
}

TEST(LeagueNews, ItTellsJoinsLeavesMissedRoundsLeadersAndMovers) {
    const LeaguePacket before = table_of({
        {HUB, "Hub Hall", {{"Dora", 6, 3, 1700, ""}}, 0},
        {M1, "First BBS", {{"Anna", 5, 2, 1200, ""}, {"Bo", 2, 1, 500, ""}}, 100},
        {M2, "Second BBS", {{"Cy", 9, 5, 1800, ""}}, 100},
    });
    // Against the table before, Bo goes from 500 to 2100 points, M2 is gone, M3 is new, and M1's
    // time moves from 100 to 200.
    const LeaguePacket after = table_of({
        {HUB, "Hub Hall", {{"Dora", 6, 3, 1700, ""}}, 0},
        {M1, "First BBS", {{"Anna", 5, 2, 1200, ""}, {"Bo", 9, 5, 2100, ""}}, 200},
        {M3, "Third BBS", {{"Eve", 1, 1, 500, ""}}, 200},
    });
    const LeagueNews news = league_news(before, after, HUB);
    ASSERT_EQ(news.joined.size(), 1u);
    EXPECT_EQ(news.joined[0].address, M3);
    ASSERT_EQ(news.left.size(), 1u);
    EXPECT_EQ(news.left[0].address, M2);
    EXPECT_TRUE(news.missed.empty());  // the hub never misses; the first member sent
    // The league's lead passes from Cy (1800) to Bo (2100), the board lead from Second BBS (1800)
    // to First BBS (1200 + 2100 = 3300), and the lead within First BBS from Anna to Bo. Hub Hall
    // keeps Dora, and Third BBS, being new, gets no entry for Eve.
    ASSERT_EQ(news.leaders.size(), 3u);
    EXPECT_EQ(news.leaders[0].of, "the league");
    EXPECT_EQ(news.leaders[0].player, "Bo");
    EXPECT_EQ(news.leaders[1].of, "the board ranking");
    EXPECT_EQ(news.leaders[1].board, "First BBS");
    EXPECT_EQ(news.leaders[2].of, "First BBS");
    EXPECT_EQ(news.leaders[2].player, "Bo");
    // Before: Cy, Dora, Anna, Bo; after: Bo, Dora, Anna, Eve.
    ASSERT_EQ(news.movers.size(), 1u);
    // Dora and Anna stay 2nd and 3rd. Eve has no earlier rank and Cy no later one, so neither is a
    // mover.
    EXPECT_EQ(news.movers[0].player, "Bo");
    EXPECT_EQ(news.movers[0].from, 4u);
    EXPECT_EQ(news.movers[0].to, 1u);

    const std::string text = news_text(news, "DICE", "01-04-27", "18:30");
    for (const char* line :
         {"League DICE news, 01-04-27 18:30\r\n",
          "Joined the league:\r\n  Third BBS (21:1/103)\r\n",
          "Left the league:\r\n  Second BBS (21:1/102)\r\n",
          "  the league: Bo of First BBS, 2100 points\r\n", "  First BBS: Bo, 2100 points\r\n",
          "Biggest movers:\r\n  Bo of First BBS: up 3 from 4th to 1st\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    // The same table again: the members sent nothing, which is all there is to tell.
    const LeagueNews quiet = league_news(after, after, HUB);
    // An unchanged time counts as a missed round: M1 and M3 both show 200 twice. The hub's time is
    // unchanged too, but its address is the third argument, which exempts it.
    EXPECT_EQ(quiet.missed.size(), 2u);
    EXPECT_TRUE(quiet.joined.empty() && quiet.leaders.empty() && quiet.movers.empty());
    EXPECT_NE(news_text(league_news(table_of({}), table_of({}), HUB), "DICE", "d", "t")
                  .find("Nothing new since the last table."),
              std::string::npos);
}

TEST(LeagueNews, OnlyTheFarthestMoversAreToldAndTheTextIsPlainAscii) {
    LeaguePacket before = table_of({{M1, "B\x81rd", {}, 1}});
    for (int i = 0; i < 10; ++i) {
        // Points run from 1000 for P0 down to 910 for P9, so the ranks before are 1st to 10th in
        // order.
        before.boards[0].players.push_back({"P" + std::to_string(i), 10, 5, 1000 - i * 10, ""});
    }
    LeaguePacket after = before;
    // The last three climb to the top; everyone else falls by three.
    for (int i = 7; i < 10; ++i) after.boards[0].players[static_cast<std::size_t>(i)].points += 200;
    const LeagueNews news = league_news(before, after, HUB);
    // All ten players change rank, so the list is cut here, and the climbs of seven places must
    // come before the falls of three.
    ASSERT_EQ(news.movers.size(), NEWS_MOVERS);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(news.movers[i].from - news.movers[i].to, 7u);
    const std::string text = news_text(news, "DICE", "d", "t");
    // The byte 0x81 in the board's name is written as "?".
    EXPECT_NE(text.find("of B?rd: up 7 from 8th to 1st"), std::string::npos) << text;

    // A member's first table of a new season: figures that fell started anew, moving nobody.
    LeaguePacket season = before;
    // The ranks turn upside down, with P9 first on 509 and P0 last on 500, so an empty list of
    // movers cannot come from ranks that stayed the same.
    for (std::size_t i = 0; i < 10; ++i)
        season.boards[0].players[i] = {"P" + std::to_string(i), 1, 1, 500 + static_cast<int>(i),
                                       ""};
    EXPECT_TRUE(league_news(before, season, HUB).movers.empty());
    // Without the cast a byte above 0x7f would be negative where char is signed, and would pass.
    for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

}  // namespace
