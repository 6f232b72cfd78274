// The league packet's format: what the writer puts out the reader takes back unchanged, and
// every kind of broken, foreign or hostile packet is refused with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "league/league_packet.h"

namespace {

using namespace league;

NodeAddress addr(int zone, int net, int node) {
    return {zone, net, node};
}

LeaguePacket score_packet() {
    LeaguePacket p;
    p.league = "DICE";
    p.from = addr(21, 1, 101);
    p.to = addr(21, 1, 100);
    p.kind = PacketKind::SCORES;
    p.seq = 1766710000;
    p.boards.push_back({p.from,
                        "The Dice Hall",
                        {{"Anna Berg", 12, 5, 2300, "12-26-26"},
                         {"Old Timer", 3, 1, -40, ""},
                         {" spaced  name ", 1, 1, 500, "01-02-03"}}});
    return p;
}

// The body with a correct check line after it.
std::string with_check(const std::string& body) {
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(crc32(body)));
    return body + check;
}

std::string body_of(const std::string& packet) {
    return packet.substr(0, packet.rfind("check "));
}

TEST(LeaguePacket, Crc32IsTheZipAndPngCheck) {
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
}

TEST(LeaguePacket, EveryKindReadsBackAsWritten) {
    LeaguePacket scores = score_packet();

    LeaguePacket table = scores;
    table.kind = PacketKind::TABLE;
    table.from = addr(21, 1, 100);
    table.to = addr(21, 1, 102);
    table.boards.push_back({addr(21, 1, 102), "Second Board", {{"Anna Berg", 2, 1, 90, "-"}}});
    table.boards.back().players.front().last_date = "";

    LeaguePacket store = table;
    store.kind = PacketKind::STORE;
    store.to = store.from;
    store.taken = {{addr(21, 1, 101), 17}, {addr(21, 1, 102), 1766710000}};
    store.pending = true;

    for (const LeaguePacket& written : {scores, table, store}) {
        LeaguePacket read;
        std::string bytes = encode_packet(written);
        ASSERT_EQ(decode_packet(bytes, read), "") << bytes;
        EXPECT_EQ(read, written) << bytes;
    }
}

TEST(LeaguePacket, ControlCharactersInTextsAreRemovedAndLongTextsCut) {
    std::string body =
        "ZORVANE-LEAGUE 1\nleague dice\nfrom 21:1/101\nto 21:1/100\nkind scores\nseq 5\n"
        "board 21:1/101 Evil\x1b[2J Board\x07 with a name far too long for the table\n"
        "player 21:1/101 1 1 10 12\x1b-01-90 \x1b[31mRed\r Name\x7f that goes on and on\n";
    LeaguePacket read;
    ASSERT_EQ(decode_packet(with_check(body), read), "");
    EXPECT_EQ(read.league, "DICE");
    const LeagueBoard& board = read.boards.front();
    EXPECT_EQ(board.name, std::string("Evil[2J Board with a name far too long f").substr(0, 40));
    EXPECT_EQ(board.players.front().name, "[31mRed Name that goes o");
    EXPECT_EQ(board.players.front().last_date, "12-01-90");
    for (char c : board.name + board.players.front().name) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
    // The writer cleans too, so a name from a local record never carries a line break out.
    LeaguePacket sent = score_packet();
    sent.boards.front().players.front().name = "Two\nLines";
    ASSERT_EQ(decode_packet(encode_packet(sent), read), "");
    EXPECT_EQ(read.boards.front().players.front().name, "TwoLines");
}

TEST(LeaguePacket, BrokenAndHostilePacketsAreRefused) {
    const std::string good = encode_packet(score_packet());
    const std::string body = body_of(good);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = body;
        std::size_t at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) b.replace(at, from.size(), to);
        return with_check(b);
    };
    std::string many_players =
        "ZORVANE-LEAGUE 1\nleague DICE\nfrom 21:1/101\nto 21:1/100\nkind scores\nseq 5\n"
        "board 21:1/101 Big\n";
    for (int i = 0; i <= 600; ++i) {
        many_players += "player 21:1/101 1 1 1 - P" + std::to_string(i) + "\n";
    }
    // A player's line removed, the old check kept.
    std::string without_line = good;
    std::size_t line = without_line.find("player 21:1/101 3");
    without_line.erase(line, without_line.find('\n', line) + 1 - line);
    std::string damaged = good;
    damaged[good.find("Anna")] = 'E';
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before the last line end", good.substr(0, good.size() - 1)},
        {"without its check line", body},
        {"one byte changed", damaged},
        {"a line added after the check", good + "player 21:1/101 1 1 9999 - Late\n"},
        {"a line taken out", without_line},
        {"oversized", std::string(MAX_PACKET_BYTES + 1, 'x')},
        {"another format", replaced("ZORVANE-LEAGUE 1", "OTHER-LEAGUE 1")},
        {"a later version", replaced("ZORVANE-LEAGUE 1", "ZORVANE-LEAGUE 2")},
        {"a league name too long", replaced("league DICE", "league ABCDEFGHI")},
        {"a league name with a path", replaced("league DICE", "league ../x")},
        {"a sender without a node", replaced("from 21:1/101", "from 21:1")},
        {"a sender with a point", replaced("from 21:1/101", "from 21:1/101.5")},
        {"an unknown kind", replaced("kind scores", "kind orders")},
        {"sequence 0", replaced("seq 1766710000", "seq 0")},
        {"a signed sequence", replaced("seq 1766710000", "seq +5")},
        {"a sequence past 64 bits", replaced("seq 1766710000", "seq 99999999999999999999")},
        {"points past 32 bits", replaced("2300", "2147483648")},
        {"games not a number", replaced(" 12 5 ", " 1x 5 ")},
        {"two spaces between fields", replaced(" 12 5 ", " 12  5 ")},
        {"a player of a board not listed", replaced("player 21:1/101 12", "player 21:1/102 12")},
        {"a score packet for another board", replaced("board 21:1/101", "board 21:1/102")},
        {"a score packet without its board",
         with_check("ZORVANE-LEAGUE 1\nleague DICE\nfrom 21:1/101\nto 21:1/100\nkind scores\n"
                    "seq 5\n")},
        {"a player listed twice", replaced("Old Timer", "Anna Berg")},
        {"601 players of one board", with_check(many_players)},
        {"a store's line in a score packet", with_check(body + "taken 21:1/101 5\n")},
        {"a line not understood", with_check(body + "exec rm -rf /\n")},
        {"headers out of order",
         replaced("from 21:1/101\nto 21:1/100", "to 21:1/100\nfrom 21:1/101")},
    };
    for (const Case& c : cases) {
        LeaguePacket read;
        EXPECT_NE(decode_packet(c.bytes, read), "") << c.what;
    }
    LeaguePacket read;
    EXPECT_EQ(decode_packet(good, read), "");
}

TEST(LeaguePacket, AddressesAreZoneNetAndNodeOnly) {
    NodeAddress a;
    ASSERT_TRUE(parse_address("21:1/100", a));
    EXPECT_EQ(a, addr(21, 1, 100));
    EXPECT_EQ(address_text(a), "21:1/100");
    ASSERT_TRUE(parse_address("1:65535/65535", a));
    for (const char* bad : {"", "21:1", "1/100", "0:1/100", "4096:1/1", "21:65536/1", "21:1/-1",
                            "21:1/100.1", "21:1/100@fsx", " 21:1/100", "21:/100", "a:b/c"}) {
        EXPECT_FALSE(parse_address(bad, a)) << bad;
    }
}

}  // namespace
