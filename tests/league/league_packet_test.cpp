// SPDX-License-Identifier: MIT
// The league packet's format: what the writer puts out the reader takes back unchanged, and
// every kind of broken, foreign, forged or hostile packet is refused with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "league/league_packet.h"
#include "league/league_sign.h"

namespace {

using namespace league;

// Packets are built in memory, encoded, decoded and compared; then good text is altered in one
// place at a time and the decoder's reason is matched by a fragment. A packet is its body, a check
// line with the body's length and CRC-32, and a sig line over both. Helpers renew those last lines
// after a change, so that a case reaches the rule it is meant for. Key pairs are made once as
// globals and shared, and a lookup function hands the decoder the sender's public key. Stores go
// through encode_store and decode_store, which take no key.
NodeAddress addr(int zone, int net, int node) {
    return {zone, net, node};
}

// A board's key pair.
struct Board {
    SecretKey secret;
    PublicKey public_key{};
    // signatures_ready is called here, ahead of make_key_pair, because the boards are globals,
    // built before a test body could call it.
    Board() {
        (void)signatures_ready();
        make_key_pair(secret, public_key);
    }
};
const Board ONE;
const Board TWO;
const Board HUB;
// No lookup gives out this board's public key, so its signature stands for an outsider's.
const Board NOBODY;
// These refer into ONE and TWO, which therefore have to be defined above them.
const SecretKey& KEY_ONE = ONE.secret;
const SecretKey& KEY_TWO = TWO.secret;

// The hub's view: members 21:1/101 and 21:1/102, each with its own key.
std::string hub_keys(const NodeAddress& from, PublicKey& key) {
    // The returned text is the refusal, and an empty one means that key has been filled in. For
    // 21:1/109 key stays as it was and the text becomes part of the reason the decoder gives.
    if (from == addr(21, 1, 101))
        key = ONE.public_key;
    else if (from == addr(21, 1, 102))
        key = TWO.public_key;
    else
        return "from " + address_text(from) + ", which is not a member";
    return {};
}

// Decodes with the hub's view of the keys; the result is empty when the packet is taken, otherwise
// the reason it is not.
std::string decode(std::string_view bytes, LeaguePacket& out) {
    return decode_packet(bytes, hub_keys, out);
}

// The packet most tests start from. It holds a player without a date, negative points, and a name
// whose leading, double and trailing spaces must survive the round trip. The altered packets below
// search for its exact text, such as "2300", " 12 5 " or "player 21:1/101 3", so a figure changed
// here must be changed there too.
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
    // The longest line is 6 characters, 20 digits, a space, 8 hex digits and the line end, 36 in
    // all, which leaves room for the closing zero.
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(crc32(body)));
    return body + check;
}

// The body with a correct check line and the signature of that key after it.
std::string signed_with(const SecretKey& key, const std::string& body) {
    // The check line is signed along with the body, so it has to be complete before the signature
    // is made.
    std::string checked = with_check(body);
    return checked + "sig " + signature_text(key, checked) + "\n";
}

// Signs as 21:1/101. A body from another sender needs signed_with and that sender's key to be
// accepted.
std::string with_sig(const std::string& body) {
    return signed_with(KEY_ONE, body);
}

// Cutting at the last "check " drops the sig line too where there is one. The base64 of a
// signature has no space, so the search cannot stop inside it.
std::string body_of(const std::string& packet) {
    return packet.substr(0, packet.rfind("check "));
}

TEST(LeaguePacket, Crc32IsTheZipAndPngCheck) {
    // 0xCBF43926 is the well-known check value of this CRC for these nine digits.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
}

TEST(LeaguePacket, EveryKindReadsBackAsWritten) {
    LeaguePacket scores = score_packet();

    LeaguePacket table = scores;
    table.kind = PacketKind::TABLE;
    table.from = addr(21, 1, 100);
    table.to = EVERY_MEMBER;
    table.taken = {{addr(21, 1, 101), 17}};
    table.boards.push_back({addr(21, 1, 102), "Second Board", {{"Anna Berg", 2, 1, 90, "-"}}});
    // The writer puts "-" for a missing date and the reader gives back an empty one, so a date
    // left as "-" here would not compare equal after the round trip.
    table.boards.back().players.front().last_date = "";

    LeaguePacket store = table;
    store.kind = PacketKind::STORE;
    store.to = store.from;
    store.taken = {{addr(21, 1, 101), 17}, {addr(21, 1, 102), 1766710000}};
    // missed and pending are set on the store alone, so only its round trip below covers them.
    store.missed = {{addr(21, 1, 102), 3}};
    store.pending = true;

    // What travels is signed with its sender's secret key.
    auto member_keys = [](const NodeAddress& from, PublicKey& key) {
        // A member's view: the one key it knows is the hub's, and a sender other than 21:1/100 is
        // turned away by the text returned.
        key = HUB.public_key;
        return from == addr(21, 1, 100) ? std::string() : std::string("not the hub");
    };
    // The keys go in as pointers, so that no secret key is copied into the list.
    for (const auto& [written, key] :
         {std::pair{scores, &KEY_ONE}, std::pair{table, &HUB.secret}}) {
        LeaguePacket read;
        std::string bytes = encode_packet(written, *key);
        // rfind with position 0 looks at the start only, which makes this a test of the first
        // line.
        EXPECT_EQ(bytes.rfind("ZORVANE-LEAGUE 3\n", 0), 0u);
        ASSERT_EQ(decode_packet(bytes,
                                written.kind == PacketKind::SCORES ? SenderKey(hub_keys)
                                                                   : SenderKey(member_keys),
                                read),
                  "")
            << bytes;
        EXPECT_EQ(read, written) << bytes;
    }
    LeaguePacket read;
    std::string bytes = encode_store(store);
    ASSERT_EQ(decode_store(bytes, read), "") << bytes;
    EXPECT_EQ(read, store) << bytes;
}

TEST(LeaguePacket, AStoreIsNoPacketAndAPacketNoStore) {
    LeaguePacket store;
    store.league = "DICE";
    store.from = store.to = addr(21, 1, 101);
    store.kind = PacketKind::STORE;
    store.seq = 9;
    store.taken = {{addr(21, 1, 100), 1766710000}};
    LeaguePacket read;
    // A store as this board's own file, even signed, is never taken from the mailer.
    EXPECT_NE(decode(encode_store(store), read), "");
    // The store gets a fresh check line and a valid signature of its own sender, so neither of
    // them can be the ground for refusing it.
    std::string signed_store = with_sig(body_of(encode_store(store)));
    EXPECT_NE(decode(signed_store, read), "");
    // A signed packet is no store.
    EXPECT_NE(decode_store(encode_packet(score_packet(), KEY_ONE), read), "");
    // The stores a board wrote with versions 1 and 2 still read, and are written back as 3.
    for (const char* older : {"ZORVANE-LEAGUE 1", "ZORVANE-LEAGUE 2"}) {
        std::string old_body = body_of(encode_store(store));
        // The format name and version digit are 16 characters; the line end after them stays. The
        // body's CRC changes with the digit, hence the new check line below.
        old_body.replace(0, 16, older);
        ASSERT_EQ(decode_store(with_check(old_body), read), "") << older;
        // The packet does not keep the version it was read from, so a store of version 1 equals
        // the one written as 3.
        EXPECT_EQ(read, store);
        EXPECT_EQ(encode_store(read).rfind("ZORVANE-LEAGUE 3\n", 0), 0u);
    }
}

TEST(LeaguePacket, ControlCharactersInTextsAreRemovedAndLongTextsCut) {
    std::string body =
        "ZORVANE-LEAGUE 3\nleague dice\nfrom 21:1/101\nto 21:1/100\nkind scores\nseq 5\n"
        "board 21:1/101 Evil\x1b[2J Board\x07 with a name far too long for the table\n"
        "player 21:1/101 1 1 10 12\x1b-01-90 \x1b[31mRed\r Name\x7f that goes on and on\n";
    LeaguePacket read;
    ASSERT_EQ(decode(with_sig(body), read), "");
    // The body has the league in small letters; the reader turns it into capitals.
    EXPECT_EQ(read.league, "DICE");
    const LeagueBoard& board = read.boards.front();
    // Cleaning comes before cutting: without the ESC and the BEL exactly 40 characters are left up
    // to the "f" of "for". Cut first, the name would end two characters sooner. The "[2J" stays
    // because those characters are printable.
    EXPECT_EQ(board.name, std::string("Evil[2J Board with a name far too long f").substr(0, 40));
    // Player names are cut at 24 characters, again counted after cleaning, which removes 0x7f as
    // well as the codes below 0x20.
    EXPECT_EQ(board.players.front().name, "[31mRed Name that goes o");
    EXPECT_EQ(board.players.front().last_date, "12-01-90");
    // A date that is "-" once cleaned is no date, as the writer has it.
    std::string dashed = body;
    // The date is 9 characters with its ESC. What replaces it cleans down to a lone "-".
    dashed.replace(dashed.find("12\x1b-01-90"), 9, "\x01\x01-");
    LeaguePacket undated;
    ASSERT_EQ(decode(with_sig(dashed), undated), "");
    EXPECT_EQ(undated.boards.front().players.front().last_date, "");
    LeaguePacket again;
    ASSERT_EQ(decode(encode_packet(undated, KEY_ONE), again), "");
    EXPECT_EQ(again, undated);
    for (char c : board.name + board.players.front().name) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
    // The writer cleans too, so a name from a local record never carries a line break out.
    LeaguePacket sent = score_packet();
    sent.boards.front().players.front().name = "Two\nLines";
    ASSERT_EQ(decode(encode_packet(sent, KEY_ONE), read), "");
    EXPECT_EQ(read.boards.front().players.front().name, "TwoLines");
}

TEST(LeaguePacket, BrokenForgedAndHostilePacketsAreRefused) {
    const std::string good = encode_packet(score_packet(), KEY_ONE);
    const std::string body = body_of(good);
    // Changes the first occurrence only. Text that is not found fails the test, so a later change
    // to score_packet cannot quietly turn a case into the good packet.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = body;
        std::size_t at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) b.replace(at, from.size(), to);
        return b;
    };
    // With check and signature valid again, the reason must come from the changed text itself.
    auto signed_replaced = [&](const std::string& from, const std::string& to) {
        return with_sig(replaced(from, to));
    };
    std::string many_players =
        "ZORVANE-LEAGUE 3\nleague DICE\nfrom 21:1/101\nto 21:1/100\nkind scores\nseq 5\n"
        "board 21:1/101 Big\n";
    // Counting from 0 to 600 gives 601 players. Their names all differ, so the rule against a
    // player listed twice does not come in first.
    for (int i = 0; i <= 600; ++i) {
        many_players += "player 21:1/101 1 1 1 - P" + std::to_string(i) + "\n";
    }
    // A player's line removed, the old check and signature kept.
    std::string without_line = good;
    std::size_t line = without_line.find("player 21:1/101 3");
    // The + 1 takes the line end along. The body is then shorter than its check line says, so the
    // reason is "truncated" and not "damaged".
    without_line.erase(line, without_line.find('\n', line) + 1 - line);
    std::string damaged = good;
    // The length stays the same here, so only the CRC can tell.
    damaged[good.find("Anna")] = 'E';
    // Changed with the check made anew, as anyone can: the signature no longer fits.
    std::string rechecked = replaced("2300", "9999");
    rechecked = with_check(rechecked) + good.substr(good.rfind("sig "));
    std::string last_digit_changed = good;
    // The signature's last base64 character before its padding "==".
    char& last_digit = last_digit_changed[good.size() - 4];
    // Before "==" the last digit carries just two bits of the signature. A (0) and Q (16) both
    // leave the four unused bits zero, so the text is still proper base64 but stands for another
    // signature.
    last_digit = last_digit == 'A' ? 'Q' : 'A';
    // The second member's scores, written by the first with its own key.
    std::string other_member = replaced("21:1/101", "21:1/102");
    // replaced has changed only the from line; this loop changes the board and player lines. It
    // ends because the new address does not contain the old one.
    for (std::size_t at; (at = other_member.find("21:1/101")) != std::string::npos;) {
        other_member.replace(at, 8, "21:1/102");
    }
    const std::string version_one = replaced("ZORVANE-LEAGUE 3", "ZORVANE-LEAGUE 1");
    // Version 2 signed with a key the two boards shared (HMAC-SHA256, 64 hex digits).
    const std::string version_two = with_check(replaced("ZORVANE-LEAGUE 3", "ZORVANE-LEAGUE 2")) +
                                    "mac " + std::string(64, 'a') + "\n";
    // A table for one member, as the hub no longer writes them.
    LeaguePacket addressed = score_packet();
    // Two cases below share one reason: a table has to go to every member and scores to a single
    // address, so this table and the scores sent to * are both refused with "only a table".
    addressed.kind = PacketKind::TABLE;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // part of the reason given
    } const cases[] = {
        {"empty", "", "empty"},
        {"cut in the middle", good.substr(0, good.size() / 2), "truncated"},
        {"cut before the last line end", good.substr(0, good.size() - 1), "truncated"},
        {"without its check and sig lines", body, "truncated"},
        {"without its sig line", with_check(body), "unsigned"},
        {"one byte changed", damaged, "damaged"},
        {"a line added after the sig", good + "player 21:1/101 1 1 9999 - Late\n", "unsigned"},
        {"a line taken out", without_line, "truncated"},
        {"changed and its check made anew", rechecked, "not signed with 21:1/101's key"},
        {"a signature that differs in one character", last_digit_changed,
         "not signed with 21:1/101's key"},
        {"a signature that is no signature", with_check(body) + "sig 12ab\n",
         "not signed with 21:1/101's key"},
        {"signed with a key of no board", signed_with(NOBODY.secret, body),
         "not signed with 21:1/101's key"},
        {"signed with the other member's key", signed_with(KEY_TWO, body),
         "not signed with 21:1/101's key"},
        {"another member's scores signed with its writer's own key", with_sig(other_member),
         "not signed with 21:1/102's key"},
        {"from a board with no key", signed_replaced("from 21:1/101", "from 21:1/109"),
         "not a member"},
        {"version 1, unsigned", with_check(version_one), "unsigned packet of version 1"},
        {"version 1 with a sig line", with_sig(version_one), "unsigned packet of version 1"},
        {"version 2, signed with a shared key", version_two, "older version 2"},
        {"a table for one member", encode_packet(addressed, KEY_ONE), "only a table"},
        {"scores for every member", signed_replaced("to 21:1/100", "to *"), "only a table"},
        {"oversized", std::string(MAX_PACKET_BYTES + 1, 'x'), "oversized"},
        {"another format", signed_replaced("ZORVANE-LEAGUE 3", "OTHER-LEAGUE 3"), "not a league"},
        {"a later version", signed_replaced("ZORVANE-LEAGUE 3", "ZORVANE-LEAGUE 4"), "version 4"},
        {"a league name too long", signed_replaced("league DICE", "league ABCDEFGHI"), "league"},
        {"a league name with a path", signed_replaced("league DICE", "league ../x"), "league"},
        {"a sender without a node", signed_replaced("from 21:1/101", "from 21:1"), "sender"},
        {"a sender with a point", signed_replaced("from 21:1/101", "from 21:1/101.5"), "sender"},
        {"an unknown kind", signed_replaced("kind scores", "kind orders"), "kind"},
        {"sequence 0", signed_replaced("seq 1766710000", "seq 0"), "sequence"},
        {"a signed sequence", signed_replaced("seq 1766710000", "seq +5"), "sequence"},
        {"a sequence past 64 bits", signed_replaced("seq 1766710000", "seq 99999999999999999999"),
         "sequence"},
        {"points past 32 bits", signed_replaced("2300", "2147483648"), "out of range"},
        {"games not a number", signed_replaced(" 12 5 ", " 1x 5 "), "out of range"},
        {"two spaces between fields", signed_replaced(" 12 5 ", " 12  5 "), "player"},
        {"a player of a board not listed",
         signed_replaced("player 21:1/101 12", "player 21:1/102 12"), "not listed"},
        {"a score packet for another board", signed_replaced("board 21:1/101", "board 21:1/102"),
         "other than its sender"},
        {"a score packet without its board",
         with_sig("ZORVANE-LEAGUE 3\nleague DICE\nfrom 21:1/101\nto 21:1/100\nkind scores\n"
                  "seq 5\n"),
         "once"},
        {"a player listed twice", signed_replaced("Old Timer", "Anna Berg"), "twice"},
        {"601 players of one board", with_sig(many_players), "too many players"},
        {"a store's line in a score packet", with_sig(body + "taken 21:1/101 5\n"),
         "not understood"},
        {"a line not understood", with_sig(body + "exec rm -rf /\n"), "not understood"},
        {"headers out of order",
         signed_replaced("from 21:1/101\nto 21:1/100", "to 21:1/100\nfrom 21:1/101"), "sender"},
    };
    for (const Case& c : cases) {
        LeaguePacket read;
        std::string reason = decode(c.bytes, read);
        // An accepted packet gives an empty reason, in which no fragment is found, so it fails its
        // case as well.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
    LeaguePacket read;
    // The unaltered packet must pass, or the refusals above would prove nothing about the changes.
    EXPECT_EQ(decode(good, read), "");
    // The same scores signed with the second member's own key are his.
    EXPECT_EQ(decode(signed_with(KEY_TWO, other_member), read), "");
    EXPECT_EQ(read.from, addr(21, 1, 102));
}

TEST(LeaguePacket, AddressesAreZoneNetAndNodeOnly) {
    NodeAddress a;
    ASSERT_TRUE(parse_address("21:1/100", a));
    EXPECT_EQ(a, addr(21, 1, 100));
    EXPECT_EQ(address_text(a), "21:1/100");
    // 65535 is the highest net and node taken, as 65536 is refused below. The zone has its own
    // range, with 0 and 4096 both outside it.
    ASSERT_TRUE(parse_address("1:65535/65535", a));
    for (const char* bad : {"", "21:1", "1/100", "0:1/100", "4096:1/1", "21:65536/1", "21:1/-1",
                            "21:1/100.1", "21:1/100@fsx", " 21:1/100", "21:/100", "a:b/c"}) {
        EXPECT_FALSE(parse_address(bad, a)) << bad;
    }
}

}  // namespace
