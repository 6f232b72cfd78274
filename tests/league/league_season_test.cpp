// SPDX-License-Identifier: MIT
// The hub's record beside its table: seasons counted from their start, removed players kept
// out, a board's sequence forgotten, boards dated by their packets, and league.hub's format.
#include <gtest/gtest.h>

#include <string>

#include "league/league_season.h"
#include "league/league_settings.h"
#include "league_test_tables.h"

namespace {

using namespace league;

using namespace league_tables;

// Checks the record a hub keeps beside its table and how the two change together. Starting a
// season saves each listed player's figures in the record as baselines, and season_board later
// subtracts them from a board's running totals and leaves removed players out. Its changed flag
// reports that reading a packet altered the record itself, by forgetting a baseline or a removal.
// The last two tests cover the table alone: forgetting a board's taken sequence and dating a
// merged board. Functions that return text return an empty one for success.
TEST(LeagueSeason, TheRecordReadsBackAndRefusesDamage) {
    HubRecord record;
    record.seasons = {{"2026", 1790000000}, {"spring-27", 1800000000}};
    record.baselines = {{{M1, "Anna Berg"}, 5, 2, 1200}, {{M2, "Cy Two"}, 9, 5, -40}};
    record.removed = {{M2, "Cheat Two"}};
    record.reset_pending = true;
    const std::string bytes = encode_hub_record(record);
    HubRecord back;
    ASSERT_EQ(decode_hub_record(bytes, back), "");
    EXPECT_EQ(back, record);

    std::string damaged = bytes;
    // Turning 1200 into 9200 leaves a well-formed number, so the refusal has to come from a check
    // on the whole content, not from parsing the digits.
    damaged[damaged.find("1200")] = '9';
    EXPECT_NE(decode_hub_record(damaged, back), "");
    EXPECT_NE(decode_hub_record(bytes.substr(0, bytes.size() - 3), back), "");
    // An empty text is refused too, not read as a record with nothing in it.
    EXPECT_NE(decode_hub_record("", back), "");
}

TEST(LeagueSeason, ASeasonCountsFromItsStartAndLeavesRemovedPlayersOut) {
    HubRecord record;
    LeaguePacket store = table_of({{M1, "First", {{"Anna Berg", 5, 2, 1200, ""}}, 100}});
    ASSERT_EQ(start_season(store, record, "2026", 1000), "");
    EXPECT_TRUE(record.reset_pending);
    // Clearing keeps the board and its received time and drops only the players; it also marks the
    // table as pending.
    clear_season_table(store);
    EXPECT_TRUE(store.boards.front().players.empty());
    EXPECT_EQ(store.boards.front().received, 100);
    EXPECT_TRUE(store.pending);

    bool changed = false;
    // Anna played 3 more games (one won, 480 points); Bo is new since the season's start.
    LeagueBoard packet{M1, "First", {{"Anna Berg", 8, 3, 1680, ""}, {"Bo New", 2, 1, 530, ""}}};
    // Anna's baseline is 5 games, 2 won and 1200 points, so 8 - 5, 3 - 2 and 1680 - 1200 remain.
    // Bo has no baseline and counts in full. Using a baseline does not alter the record, so
    // changed stays false.
    LeagueBoard counted = season_board(record, packet, changed);
    ASSERT_EQ(counted.players.size(), 2u);
    EXPECT_EQ(counted.players[0], (LeaguePlayer{"Anna Berg", 3, 1, 480, ""}));
    EXPECT_EQ(counted.players[1], (LeaguePlayer{"Bo New", 2, 1, 530, ""}));
    EXPECT_FALSE(changed);

    // A second season adds the first season's figures to each start.
    store.boards.front().players = counted.players;
    // The table now holds Anna's season figures 3, 1 and 480. Added to the old baseline 5, 2 and
    // 1200 they give 8, 3 and 1680, which are her board's own running totals again. Saving the
    // season figures alone would count the first season twice.
    ASSERT_EQ(start_season(store, record, "2027", 2000), "");
    ASSERT_EQ(record.baselines.size(), 2u);
    EXPECT_EQ(record.baselines[0], (Baseline{{M1, "Anna Berg"}, 8, 3, 1680}));
    EXPECT_EQ(start_season(store, record, "2026", 3000).find("kept already") != std::string::npos,
              true);
    // The refused names include one of 17 characters, one that begins with a dot and one that
    // holds a slash.
    for (const char* bad : {"", ".hidden", "a/b", "..", "seventeen-chars-x", "sp ace"}) {
        EXPECT_NE(start_season(store, record, bad, 3000), "") << bad;
    }

    // A record that started anew (fewer games than at the start) counts whole, its start
    // forgotten.
    counted = season_board(record, {M1, "First", {{"Anna Berg", 1, 1, 500, ""}}}, changed);
    EXPECT_EQ(counted.players[0], (LeaguePlayer{"Anna Berg", 1, 1, 500, ""}));
    EXPECT_TRUE(changed);
}

TEST(LeagueSeason, ARemovedPlayerStaysOutUntilHisBoardNoLongerListsHim) {
    HubRecord record;
    LeaguePacket store = table_of({{M1, "First BBS", {{"Anna Berg", 5, 2, 1200, ""}}, 0},
                                   {M2, "Second BBS", {{"Cy Two", 9, 5, 2600, ""}}, 0}});
    // The one accepted entry comes last, so the refusals before it are tried while Cy Two is still
    // in the table. A player must be given with his board, and both names match whatever their
    // case.
    struct Case {
        std::string given;
        bool removed;
    } const cases[] = {
        {"Nobody@21:1/102", false}, {"Cy Two@Third BBS", false}, {"Cy Two", false},
        {"@21:1/102", false},       {"Cy Two@", false},          {"cy two@second bbs", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remove_player(store, record, c.given).empty(), c.removed) << c.given;
    }
    EXPECT_TRUE(store.boards[1].players.empty());
    EXPECT_TRUE(store.pending);
    // The record keeps the name as the table spells it, not as it was typed.
    ASSERT_EQ(record.removed, (std::vector<PlayerRef>{{M2, "Cy Two"}}));

    bool changed = false;
    LeagueBoard again{M2, "Second BBS", {{"Cy Two", 10, 6, 3100, ""}, {"Di", 1, 1, 500, ""}}};
    EXPECT_EQ(season_board(record, again, changed).players,
              (std::vector<LeaguePlayer>{{"Di", 1, 1, 500, ""}}));
    // The packet still lists him, so the removal stays in force and the record is unchanged.
    EXPECT_FALSE(changed);
    // Another board's player of that name is not the removed one.
    EXPECT_EQ(season_board(record, {M1, "First BBS", {{"Cy Two", 1, 1, 500, ""}}}, changed)
                  .players.size(),
              1u);
    // Purged on his board: the name is free again.
    season_board(record, {M2, "Second BBS", {{"Di", 1, 1, 500, ""}}}, changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(record.removed.empty());
    // The same packet that lost Cy Two above now keeps both players, because the removal was
    // dropped in between.
    EXPECT_EQ(season_board(record, again, changed).players.size(), 2u);
}

TEST(LeagueSeason, ForgetClearsTheSequenceTakenFromABoard) {
    LeagueSettings hub;
    hub.address = HUB;
    hub.hub = HUB;
    hub.members = {M1, M2};
    LeaguePacket store = table_of({{M1, "First BBS", {}, 0}});
    // M2 has a taken sequence but no board in the table, so it can be forgotten by address but not
    // by a board name.
    store.taken = {{M1, 1800000000}, {M2, 1800000001}};
    EXPECT_EQ(forget_board(store, hub, "first bbs"), "");
    EXPECT_EQ(store.taken, (std::vector<TakenSequence>{{M2, 1800000001}}));
    EXPECT_EQ(forget_board(store, hub, "21:1/102"), "");
    EXPECT_TRUE(store.taken.empty());
    EXPECT_EQ(forget_board(store, hub, "21:1/101"), "");  // a member with nothing to forget
    EXPECT_NE(forget_board(store, hub, "21:1/999"), "");
    EXPECT_NE(forget_board(store, hub, "No Such BBS"), "");
}

TEST(LeagueSeason, AMembersBoardIsDatedByEveryPacketTheHubsOwnByItsChanges) {
    LeaguePacket store = table_of({});
    const LeagueBoard own{HUB, "Hub", {{"Dora", 1, 1, 500, ""}}, 0};
    EXPECT_TRUE(merge_board(store, own, 100, false));
    EXPECT_FALSE(merge_board(store, own, 200, false));
    EXPECT_EQ(store.boards[0].received, 100);
    LeagueBoard more = own;
    more.players[0].games = 2;
    EXPECT_TRUE(merge_board(store, more, 300, false));
    EXPECT_EQ(store.boards[0].received, 300);

    const LeagueBoard member{M1, "First", {{"Anna", 1, 1, 500, ""}}, 0};
    EXPECT_TRUE(merge_board(store, member, 400, true));
    EXPECT_TRUE(merge_board(store, member, 400, true));  // a second packet in that second
    // A packet in the same second moves the time on by one, 400 to 401, so the board's date still
    // differs from the one before.
    EXPECT_EQ(store.boards[1].received, 401);
    EXPECT_TRUE(merge_board(store, member, 500, true));
    EXPECT_EQ(store.boards[1].received, 500);
}

}  // namespace
