// SPDX-License-Identifier: MIT
// What the hub checks in a member's players beyond the packet's form: figures that no games
// of this door can give, and a board name that another board of the league already bears.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "league/league_packet.h"
#include "league/league_settings.h"

namespace league {

// The most and the fewest points that games with that many wins can give: a win is a flat
// 500, a game quit gains or loses at most 70 (or nothing, quit before a strike).
std::int64_t most_points(std::int64_t games, std::int64_t wins);
std::int64_t fewest_points(std::int64_t games, std::int64_t wins);

// Why the board's players cannot be real, naming the first such player (negative games or
// wins, more wins than games, points out of the bounds above); empty when all can be.
std::string impossible_figures(const LeagueBoard& board);

// Board names are the same when they differ only in ASCII letter case and outer spaces.
bool same_board_name(std::string_view a, std::string_view b);

// At the hub: why the board may not enter the table under its name, naming both boards (the
// hub's own, by league.ini, or another board of the table has that name); empty when none has.
std::string board_name_clash(const LeaguePacket& store, const LeagueSettings& settings,
                             const LeagueBoard& board);

}  // namespace league
