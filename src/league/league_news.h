// SPDX-License-Identifier: MIT
// The league's news since the last table: boards that joined, left or missed the round (the
// hub took no packet of theirs since), new leaders (of the league, of the board ranking, of a
// board) and the biggest movers in the standings; and leaguen, its plain text for a message
// base (ASCII, lines ending in CR LF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_packet.h"

namespace league {

inline constexpr std::string_view NEWS_FILE = "leaguen";
// The table the news was last written for, which the next news compares with.
inline constexpr std::string_view NEWS_TABLE_FILE = "leaguen.tbl";
inline constexpr std::size_t NEWS_MOVERS = 5;

struct NewsBoard {
    NodeAddress address;
    std::string name;
};

struct NewsLeader {
    std::string of;      // "the league", "the board ranking", or a board's name
    std::string player;  // empty for the board ranking's leader
    std::string board;
    std::int64_t points = 0;
};

struct NewsMove {
    std::string player;
    std::string board;
    std::size_t from = 0;  // places in the standings, 1 first
    std::size_t to = 0;
};

struct LeagueNews {
    std::vector<NewsBoard> joined;
    std::vector<NewsBoard> left;
    std::vector<NewsBoard> missed;
    std::vector<NewsLeader> leaders;
    // The farthest moves first, at most NEWS_MOVERS, of players who played on (not of those
    // whose games fell: a new season or a new record).
    std::vector<NewsMove> movers;
    bool empty() const {
        return joined.empty() && left.empty() && missed.empty() && leaders.empty() &&
               movers.empty();
    }
};

// What changed from the table before to the table after; the hub's own board never misses a
// round.
LeagueNews league_news(const LeaguePacket& before, const LeaguePacket& after,
                       const NodeAddress& hub);

std::string news_text(const LeagueNews& news, std::string_view league, std::string_view date,
                      std::string_view time);

}  // namespace league
