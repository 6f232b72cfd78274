// SPDX-License-Identifier: MIT
// The league's table: which packets a board takes, how a member's packet replaces its board's
// players, the bulletins' order and content, league.ini and the inbound's file names.
#include <gtest/gtest.h>

#include <string>

#include "league/league_packet.h"
#include "league/league_run.h"
#include "league/league_settings.h"
#include "league/league_sign.h"
#include "league/league_table.h"

namespace {

using namespace league;

// Checks the league's rules on settings, packets and tables built in memory. Settings come from
// real league.ini text through parse_settings, and packet() makes the smallest packet a rule
// needs. A packet passes sender_key and check_incoming, which only answer with a refusal or an
// empty text; replace_board or take_table then changes the store, and the bulletins are drawn from
// it. The tests look at these steps one at a time, from the hub's side and from a member's.
const NodeAddress HUB{21, 1, 100};
const NodeAddress M1{21, 1, 101};
const NodeAddress M2{21, 1, 102};
const NodeAddress STRANGER{21, 1, 999};

// Public keys as `doorleague keygen` prints them (44 characters of base64).
const std::string KEY_M1 = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=";
// The members' keys must differ, since a hub's settings with one key for two members are refused.
const std::string KEY_M2 = "AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=";
const std::string KEY_HUB = "ZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGQ=";

// A text that does not parse marks the test as failed but still returns the zeroed key, because
// gtest's ASSERT macros cannot be used in a function that returns a value.
PublicKey key_of(const std::string& text) {
    PublicKey key{};
    EXPECT_TRUE(parse_public_key(text, key)) << text;
    return key;
}

LeagueSettings settings_from(const std::string& ini) {
    LeagueSettings s;
    EXPECT_EQ(parse_settings(ini, "I\nThe Cfg Board\n", s), "") << ini;
    return s;
}

// The lower-case league name, the upper-case KEY and the missing spaces around one = are
// deliberate: the settings test expects DICE and both keys from this text.
LeagueSettings hub_settings() {
    return settings_from(
        "league = dice\naddress = 21:1/100\nhub = 21:1/100\nmembers = 21:1/101 21:1/102\n"
        "outbound = /o\ninbound = /i\ninbound_nonsecure = /n\n"
        "key 21:1/101 = " +
        KEY_M1 + "\nKEY 21:1/102=" + KEY_M2 + "\n");
}

// hub_key stands before the hub line it belongs to, so the key has to be tied to the hub's address
// whatever the order of the lines.
LeagueSettings member_settings() {
    return settings_from("league = DICE\naddress = 21:1/101\nhub_key = " + KEY_HUB +
                         "\nhub = 21:1/100\n"
                         "outbound = /o\ninbound = /i\n");
}

// Only a SCORES packet gets a board, the sender's own with one player. A TABLE or STORE packet
// starts without boards, and a test that needs them fills them in.
LeaguePacket packet(NodeAddress from, NodeAddress to, PacketKind kind, std::uint64_t seq) {
    LeaguePacket p;
    p.league = "DICE";
    p.from = from;
    p.to = to;
    p.kind = kind;
    p.seq = seq;
    if (kind == PacketKind::SCORES) p.boards.push_back({from, "B", {{"X", 1, 1, 10, ""}}});
    return p;
}

TEST(LeagueTable, TheHubTakesOnlyNewerScoresOfItsMembersForItself) {
    LeagueSettings s = hub_settings();
    LeaguePacket store = empty_store(s);
    // With 100 taken from M1, 101 is the lowest sequence that passes; 100 itself counts as a
    // replay. M2 has nothing taken yet, so its sequence 1 is accepted.
    set_taken_seq(store, M1, 100);
    // The sequence is new enough, so the league's name is the only reason left to refuse this
    // packet. The cases below with another addressee or kind use 101 for the same reason.
    auto other_league = packet(M1, HUB, PacketKind::SCORES, 101);
    other_league.league = "POKER";
    struct Case {
        const char* what;
        LeaguePacket packet;
        bool taken;
    } const cases[] = {
        {"newer scores of a member", packet(M1, HUB, PacketKind::SCORES, 101), true},
        {"the first scores of a member", packet(M2, HUB, PacketKind::SCORES, 1), true},
        {"replayed: the sequence already taken", packet(M1, HUB, PacketKind::SCORES, 100), false},
        {"stale: an older sequence", packet(M1, HUB, PacketKind::SCORES, 99), false},
        {"of another league", other_league, false},
        {"from a board that is no member", packet(STRANGER, HUB, PacketKind::SCORES, 5), false},
        {"from the hub's own address", packet(HUB, HUB, PacketKind::SCORES, 500), false},
        {"addressed to another board", packet(M1, M2, PacketKind::SCORES, 101), false},
        {"addressed to every member", packet(M1, EVERY_MEMBER, PacketKind::SCORES, 101), false},
        {"a table sent to the hub", packet(M1, HUB, PacketKind::TABLE, 101), false},
        {"a store sent to the hub", packet(M1, HUB, PacketKind::STORE, 101), false},
    };
    for (const Case& c : cases) {
        // An empty answer means the packet is taken, so empty() is compared with the expected
        // outcome.
        EXPECT_EQ(check_incoming(s, store, c.packet).empty(), c.taken) << c.what;
    }
    // A stale packet's refusal says what a board that restored an older table can do.
    EXPECT_NE(check_incoming(s, store, packet(M1, HUB, PacketKind::SCORES, 99))
                  .find("restored an older league.tbl"),
              std::string::npos);
}

TEST(LeagueTable, APacketIsCheckedWithTheKeyOfTheBoardItNamesAsSender) {
    struct Case {
        const char* what;
        LeagueSettings settings;
        NodeAddress from;
        // The pointers refer to the constants above, which outlive the table of cases.
        const std::string* key;  // nullptr: refused
    } const cases[] = {
        {"the hub, from a member", hub_settings(), M1, &KEY_M1},
        {"the hub, from the other member", hub_settings(), M2, &KEY_M2},
        {"the hub, from a stranger", hub_settings(), STRANGER, nullptr},
        {"the hub, from itself", hub_settings(), HUB, nullptr},
        {"a member, from the hub", member_settings(), HUB, &KEY_HUB},
        {"a member, from another member", member_settings(), M2, nullptr},
    };
    // The key follows from the sender's address and the settings alone. The hub finds no key for
    // itself, and a member finds none for another member, so such packets are refused before any
    // signature could be checked.
    for (const Case& c : cases) {
        PublicKey key{};
        std::string fault = sender_key(c.settings, c.from, key);
        if (c.key) {
            EXPECT_EQ(fault, "") << c.what;
            EXPECT_EQ(key, key_of(*c.key)) << c.what;
        } else {
            EXPECT_NE(fault, "") << c.what;
        }
    }
}

TEST(LeagueTable, AMemberTakesOnlyTheHubsNewerTable) {
    LeagueSettings s = member_settings();
    LeaguePacket store = empty_store(s);
    // A member keeps the hub's sequence in the same way: with 50 taken, the table numbered 51
    // passes and 50 is refused.
    set_taken_seq(store, HUB, 50);
    EXPECT_EQ(check_incoming(s, store, packet(HUB, EVERY_MEMBER, PacketKind::TABLE, 51)), "");
    EXPECT_NE(check_incoming(s, store, packet(HUB, EVERY_MEMBER, PacketKind::TABLE, 50)), "");
    EXPECT_NE(check_incoming(s, store, packet(M2, EVERY_MEMBER, PacketKind::TABLE, 51)), "");
    // Being from the hub and new is not enough: scores are refused on a member, and so is a table
    // addressed to another board, as the next line checks.
    EXPECT_NE(check_incoming(s, store, packet(HUB, M1, PacketKind::SCORES, 51)), "");
    EXPECT_NE(check_incoming(s, store, packet(HUB, M2, PacketKind::TABLE, 51)), "");
}

TEST(LeagueTable, ABoardsNewPacketReplacesItsPlayersWhole) {
    LeaguePacket store = empty_store(hub_settings());
    // replace_board returns whether the table changed. M2 is put in first so that the order check
    // below cannot pass merely because boards were added in address order.
    EXPECT_TRUE(replace_board(store, {M2, "Two", {{"Anna", 4, 2, 300, ""}}}));
    EXPECT_TRUE(
        replace_board(store, {M1, "One", {{"Anna", 2, 1, 100, ""}, {"Ben", 1, 1, 50, ""}}}));
    // Boards in address order, whatever order their packets came in.
    ASSERT_EQ(store.boards.size(), 2u);
    EXPECT_EQ(store.boards[0].address, M1);
    // The same again changes nothing; a new one drops the players it no longer lists.
    EXPECT_FALSE(
        replace_board(store, {M1, "One", {{"Anna", 2, 1, 100, ""}, {"Ben", 1, 1, 50, ""}}}));
    EXPECT_TRUE(replace_board(store, {M1, "One", {{"Anna", 5, 3, 700, ""}}}));
    ASSERT_EQ(store.boards[0].players.size(), 1u);
    EXPECT_EQ(store.boards[0].players[0].points, 700);
    // M2's Anna keeps her 300 points: a packet touches its own board only, even where the names
    // are the same.
    EXPECT_EQ(store.boards[1].players[0].points, 300);
}

TEST(LeagueTable, ABoardTakenOutOfTheMembersLeavesTheTable) {
    LeagueSettings s = hub_settings();
    LeaguePacket store = empty_store(s);
    // The hub is not in its own members list, yet its board must stay. Of the four boards only the
    // stranger's goes, which leaves three.
    for (NodeAddress board : {HUB, M1, STRANGER, M2}) replace_board(store, {board, "B", {}});
    EXPECT_TRUE(drop_former_members(store, s));
    ASSERT_EQ(store.boards.size(), 3u);
    for (const LeagueBoard& b : store.boards) EXPECT_NE(b.address, STRANGER);
    // A second pass finds nothing to drop and returns false, so the result tells whether the table
    // changed.
    EXPECT_FALSE(drop_former_members(store, s));
}

TEST(LeagueTable, TheBulletinsListEveryWinnerOfEveryBoardHighestPointsFirst) {
    LeaguePacket store = empty_store(hub_settings());
    replace_board(store, {HUB, "Hub Hall", {{"Anna", 3, 1, 500, ""}, {"Loser", 9, 0, 900, ""}}});
    replace_board(store, {M1, "First Member", {{"Anna", 2, 2, 1500, ""}, {"Cy", 1, 1, 500, ""}}});
    // Date and time are passed in as text, so the bulletins do not depend on the clock.
    std::string plain = plain_bulletin(store, "03-02-90", "09:05");
    std::string colour = colour_bulletin(store, "03-02-90", "09:05");

    // The same name on two boards is two players; equal points keep the table's order.
    std::size_t first = plain.find("Anna                     First Member");
    std::size_t second = plain.find("Anna                     Hub Hall");
    std::size_t third = plain.find("Cy                       First Member");
    ASSERT_NE(first, std::string::npos) << plain;
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    // Anna of First Member leads with 1500 points. Anna of Hub Hall and Cy both have 500, and the
    // hub's lower address puts its board, and so its Anna, first in the table.
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // With 900 points Loser would stand second if the points alone decided.
    EXPECT_EQ(plain.find("Loser"), std::string::npos);  // no win: not in the standings
    EXPECT_NE(plain.find("League DICE Standings"), std::string::npos);
    EXPECT_NE(plain.find("Date: 03-02-90"), std::string::npos);
    // One win in 3 games is shown as 33.3%, rounded to one decimal.
    EXPECT_NE(plain.find("Anna                     Hub Hall                    3     1   33.3%"
                         "        500\r\n"),
              std::string::npos)
        << plain;
    // Every line fits the caller's 80 columns; the plain one carries no colour.
    std::size_t start = plain.find("\r\n") + 2;
    while (start < plain.size()) {
        std::size_t end = plain.find("\r\n", start);
        // The limit is 79 characters, which leaves the last of the 80 columns free.
        EXPECT_LE(end - start, 79u) << plain.substr(start, end - start);
        start = end + 2;
    }
    EXPECT_EQ(plain.substr(plain.find("\r\n")).find("\x1b[1;"), std::string::npos);
    // The colour code stands directly before the name, and the padding after the name is the same
    // as in the plain bulletin.
    EXPECT_NE(colour.find("\x1b[1;32mAnna                     First Member"), std::string::npos);

    LeaguePacket empty = empty_store(hub_settings());
    EXPECT_NE(plain_bulletin(empty, "03-02-90", "09:05").find("No Winners yet!!!!"),
              std::string::npos);
}

TEST(LeagueTable, AMemberTakesTheHubsTableWholeAndRemembersItsSequence) {
    LeagueSettings s = member_settings();
    LeaguePacket store = empty_store(s);
    store.seq = 77;  // the member's own last score packet
    replace_board(store, {M2, "Gone", {{"Old", 1, 1, 1, ""}}});
    LeaguePacket table = packet(HUB, EVERY_MEMBER, PacketKind::TABLE, 9);
    // The hub's table lists M1 before HUB on purpose, so the order checked below must come from
    // take_table.
    table.boards = {{M1, "One", {{"Anna", 1, 1, 10, ""}}}, {HUB, "Hub", {{"Ben", 1, 1, 20, ""}}}};
    take_table(store, table);
    ASSERT_EQ(store.boards.size(), 2u);
    EXPECT_EQ(store.boards[0].address, HUB);  // in address order, the dropped board gone
    EXPECT_EQ(store.boards[1].address, M1);
    // The two sequences are kept apart: the hub's 9 is recorded as taken, while the member's own
    // 77 stays. Overwriting 77 with 9 would make its next scores look stale to the hub.
    EXPECT_EQ(taken_seq(store, HUB), 9u);
    EXPECT_EQ(store.seq, 77u);
    EXPECT_EQ(check_store(s, store), "");
    // A store belongs to the board that wrote it: the member's store is refused under the hub's
    // settings.
    EXPECT_NE(check_store(hub_settings(), store), "");
}

TEST(LeagueSettings, LeagueIniIsCheckedWhole) {
    LeagueSettings s = member_settings();
    EXPECT_EQ(s.league, "DICE");
    EXPECT_EQ(s.board_name, "The Cfg Board");  // zorvane.cfg's line 2 when none is given
    // With no SPOOL line, the spool is the folder zvleague inside the outbound.
    EXPECT_EQ(s.spool, "/o/zvleague");
    EXPECT_FALSE(s.is_hub());
    LeagueSettings h = hub_settings();
    EXPECT_TRUE(h.is_hub());
    EXPECT_EQ(h.members, (std::vector<NodeAddress>{M1, M2}));
    // A member's one key is the hub's; the hub has one for each member.
    ASSERT_NE(s.key_for(HUB), nullptr);
    EXPECT_EQ(*s.key_for(HUB), key_of(KEY_HUB));
    // key_for returns a null pointer for a board without a key, so a caller must test it before
    // use.
    EXPECT_EQ(s.key_for(M2), nullptr);
    ASSERT_NE(h.key_for(M2), nullptr);
    EXPECT_EQ(*h.key_for(M2), key_of(KEY_M2));
    EXPECT_EQ(h.key_for(HUB), nullptr);
    EXPECT_EQ(s.key_file, "league.key");

    // The bad settings below are put together from these pieces, so that a case differs from a
    // usable text in little more than the fault it names. keyless lacks only the key and the
    // folders, and hub lacks the members and their keys.
    const std::string key = "hub_key = " + KEY_HUB + "\n";
    const std::string keyless = "league = DICE\naddress = 21:1/101\nhub = 21:1/100\n";
    const std::string member = keyless + key;
    const std::string folders = "outbound = /o\ninbound = /i\n";
    const std::string hub = "league = DICE\naddress = 21:1/100\nhub = 21:1/100\n" + folders;
    struct Case {
        const char* what;
        // Where a case uses member.substr(13), it cuts off the 13 characters of "league = DICE" so
        // that another league line can take their place.
        std::string ini;
    } const bad[] = {
        {"no league", "address = 21:1/101\nhub = 21:1/100\n" + folders},
        {"a league name of nine letters", "league = ABCDEFGHI\n" + member.substr(13) + folders},
        {"a league name with a slash", "league = a/b\n" + member.substr(13) + folders},
        {"no outbound", member + "inbound = /i\n"},
        {"no inbound", member + "outbound = /o\n"},
        {"one folder for both inbounds", member + folders + "inbound_nonsecure = /i\n"},
        {"a point address", member + folders + "address = 21:1/101.2\n"},
        {"members on a member", member + folders + "members = 21:1/102\n"},
        {"a hub without members", hub + "members =\n"},
        {"the hub its own member", hub + "members = 21:1/100\nkey 21:1/100 = " + KEY_HUB + "\n"},
        {"an unknown setting", member + folders + "password = secret\n"},
        {"a line without =", member + folders + "inbound /x\n"},
        {"a member without the hub's key", keyless + folders},
        {"a shared secret, as before", keyless + folders + "key = Secret-Of-Twenty-Chars\n"},
        {"a key of 43 characters", keyless + folders + "hub_key = " + KEY_HUB.substr(1) + "\n"},
        {"a key with a space", keyless + folders + "hub_key = " + KEY_HUB.substr(0, 20) + " " +
                                   KEY_HUB.substr(21) + "\n"},
        {"a key that is no base64",
         keyless + folders + "hub_key = " + std::string(43, '*') + "=\n"},
        {"a member's key lines", member + folders + "key 21:1/100 = " + KEY_M1 + "\n"},
        {"the hub's key on the hub",
         hub + "members = 21:1/101\nkey 21:1/101 = " + KEY_M1 + "\nhub_key = " + KEY_HUB + "\n"},
        {"a member without a key on the hub",
         hub + "members = 21:1/101 21:1/102\nkey 21:1/101 = " + KEY_M1 + "\n"},
        {"two members with one key", hub + "members = 21:1/101 21:1/102\nkey 21:1/101 = " + KEY_M1 +
                                         "\nkey 21:1/102 = " + KEY_M1 + "\n"},
        {"a key for an address with a point",
         hub + "members = 21:1/101\nkey 21:1/101.1 = " + KEY_M1 + "\n"},
        {"two keys for one member", hub + "members = 21:1/101\nkey 21:1/101 = " + KEY_M1 +
                                        "\nkey 21:1/101 = " + KEY_M2 + "\n"},
        {"a key's name misspelt", member + folders + "keys Secret-Of-Member-2 = x\n"},
    };
    for (const Case& c : bad) {
        LeagueSettings out;
        std::string fault = parse_settings(c.ini, "", out);
        EXPECT_NE(fault, "") << c.what;
        // No message quotes what was written as a secret.
        EXPECT_EQ(fault.find("Secret"), std::string::npos) << c.what << ": " << fault;
    }
    // A league has at most 63 members beside its hub, and the refusal says so.
    std::string members = "members =";
    std::string keys;
    for (int node = 1; node <= 64; ++node) {
        members += " 21:2/" + std::to_string(node);
        PublicKey k{};
        // Each member gets a key of its own by its first byte, 1 to 64, because a shared key would
        // be refused as well and could hide the refusal for the count. 64 members and the hub make
        // 65 boards, one too many.
        k[0] = static_cast<std::uint8_t>(node);
        keys += "key 21:2/" + std::to_string(node) + " = " + public_key_text(k) + "\n";
    }
    LeagueSettings crowded;
    std::string fault = parse_settings(hub + members + "\n" + keys, "", crowded);
    EXPECT_NE(fault.find("at most 63 members beside its hub (64 boards)"), std::string::npos)
        << fault;
    LeagueSettings named;
    ASSERT_EQ(parse_settings("# comment\n" + keyless + folders +
                                 "Board_Name = My \x1b[5mBoard\nSPOOL = /s\nHub_Key = " + KEY_M2 +
                                 "\nkey_file = /etc/zv/board.key\n",
                             "I\nIgnored\n", named),
              "");
    EXPECT_EQ(*named.key_for(HUB), key_of(KEY_M2));
    EXPECT_EQ(named.key_file, "/etc/zv/board.key");
    // key_file_of needs no complete settings: it finds the path in a text that has neither
    // addresses nor folders, and falls back to league.key.
    EXPECT_EQ(key_file_of("league = x\nkey_file = /k\n"), "/k");
    EXPECT_EQ(key_file_of("league = x\n"), "league.key");
    // Only the escape byte is taken out of the board's name. The "[5m" after it stays as plain
    // text, which can no longer change the caller's screen.
    EXPECT_EQ(named.board_name, "My [5mBoard");
    EXPECT_EQ(named.spool, "/s");
}

TEST(LeagueRun, EveryPacketOfTheLeagueIsTakenWhateverSuffixTheMailerAdded) {
    struct Case {
        const char* name;
        bool taken;
    } const cases[] = {
        {"dice-00010064-1766710000.zlp", true},
        {"DICE-00010064-1766710000.ZLP", true},
        {"dice-00010064-1766710000.zlp.1", true},
        {"dice-x.zlp.12", true},
        {"dice-x.zlp.", false},
        {"dice-x.zlp.1a", false},
        {"dicey-x.zlp", false},
        {"poker-x.zlp", false},
        {"dice-x.pkt", false},
        {"1a2b3c4d.pkt", false},
        {"dice.zlp", false},
    };
    // The name must begin with the league's name and a hyphen, in any case, which keeps out
    // dicey-x.zlp and dice.zlp. After .zlp only a dot with digits may follow: .12 passes, while a
    // bare dot or .1a does not.
    for (const Case& c : cases) {
        EXPECT_EQ(is_league_file_name(c.name, "DICE"), c.taken) << c.name;
    }
}

}  // namespace
