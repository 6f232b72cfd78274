// SPDX-License-Identifier: MIT
// The league's board ranking: for each board of the table its players, games, wins and points
// (the sums of its players' figures as the table holds them) and the date of its last packet,
// most points first, and the bulletins leagueb and leaguebg that list it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/standings.h"
#include "league/league_packet.h"

namespace league {

inline constexpr std::string_view RANKING_BULLETIN = LEAGUE_RANKING_BULLETIN;
inline constexpr std::string_view COLOUR_RANKING_BULLETIN = "leaguebg";

struct BoardRank {
    NodeAddress address;
    std::string name;
    std::int64_t players = 0;  // those with a game counted
    std::int64_t games = 0;
    std::int64_t wins = 0;
    std::int64_t points = 0;
    std::int64_t last_packet = 0;  // seconds since 1970 the hub took its last packet; 0: none
};

// Most points first; equal points, more wins first; then in the table's (address) order.
std::vector<BoardRank> board_ranking(const LeaguePacket& table);

// MM-DD-YY of the moment in local time, "-" for none (0).
std::string packet_date_text(std::int64_t seconds_since_1970);

// The ranking's bulletin, plain or coloured, as the standings' bulletins are laid out.
std::string ranking_bulletin(const LeaguePacket& table, std::string_view date,
                             std::string_view time, bool colour);

}  // namespace league
