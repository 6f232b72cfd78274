// SPDX-License-Identifier: MIT
// The league's table: every board's players as its newest packet gave them. The hub keeps it
// and merges each member's scores into it; a member keeps the copy the hub sent last. Both
// keep it in a store packet (league.tbl), which also remembers the last sequence taken from
// each board, and write the league bulletins from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_packet.h"
#include "league/league_settings.h"

namespace league {

inline constexpr std::string_view TABLE_FILE = "league.tbl";
inline constexpr std::string_view PLAIN_BULLETIN = "league";
inline constexpr std::string_view COLOUR_BULLETIN = "leagueg";

// An empty store of this board's league.
LeaguePacket empty_store(const LeagueSettings& settings);
// Why the store read from league.tbl does not belong to these settings; empty when it does.
std::string check_store(const LeagueSettings& settings, const LeaguePacket& store);

// The last sequence taken from that board (0 when none yet).
std::uint64_t taken_seq(const LeaguePacket& store, const NodeAddress& board);
void set_taken_seq(LeaguePacket& store, const NodeAddress& board, std::uint64_t seq);

// Puts the board's players in place of those it had (boards kept in address order); true when
// that changed anything.
bool replace_board(LeaguePacket& store, const LeagueBoard& board);

// The key for a packet from that board, as decode_packet asks for it: at the hub a member's,
// at a member the hub's; otherwise why this board takes nothing from it.
std::string sender_key(const LeagueSettings& settings, const NodeAddress& from, PublicKey& key);

// At the hub: removes the boards that are no longer members (nor the hub itself), so that a
// board taken out of `members` leaves the table; true when one was removed.
bool drop_former_members(LeaguePacket& store, const LeagueSettings& settings);

// Why this board must not take the packet (empty when it may): at the hub a member's score
// packet, at a member the hub's table, of this league, addressed to this board, with a
// sequence newer than the last one taken from its sender (a score packet older than that is
// refused, and the message says what its board can do).
std::string check_incoming(const LeagueSettings& settings, const LeaguePacket& store,
                           const LeaguePacket& packet);

// At a member, the hub's table takes the place of the whole table.
void take_table(LeaguePacket& store, const LeaguePacket& table);
// The hub's table packet, one for every member, with the last sequence taken from each board.
LeaguePacket table_packet(const LeaguePacket& store, std::uint64_t seq);

// A row of the league's standings: a player with a win and his board, highest points first
// (equal points in table order), as the bulletins and the web page list them.
struct StandingRow {
    const LeaguePlayer* player;
    const LeagueBoard* board;
};
std::vector<StandingRow> standing_rows(const LeaguePacket& store);

// A league bulletin: the screen clear, the date line, the title in its double box, the column
// header and one line a row (or the empty text), in colour or plain; lines end in CR LF.
struct BulletinContent {
    std::string title;
    std::string header;
    std::string rows;  // every row's line, each ending in CR LF
    std::string empty;
};
std::string bulletin_text(const BulletinContent& content, std::string_view date,
                          std::string_view time, bool colour);

// The league bulletins: every player with a win, with his board's name, highest points
// first (equal points in table order), as the local standings list them; lines end in CR LF.
std::string plain_bulletin(const LeaguePacket& store, std::string_view date, std::string_view time);
std::string colour_bulletin(const LeaguePacket& store, std::string_view date,
                            std::string_view time);

}  // namespace league
