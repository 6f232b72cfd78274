// SPDX-License-Identifier: MIT
// The door's statistics file as the tests read it back: zorvane.usr, 48-byte records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/player_stats_record.h"

namespace stats_records {

// The caller's record in the file's bytes `usr`, or an empty one when it is not there.
inline PlayerStats record_of(const std::string& usr, std::string_view name) {
    PlayerStats r;
    for (std::size_t at = 0; at + PLAYER_STATS_SIZE <= usr.size(); at += PLAYER_STATS_SIZE) {
        std::copy_n(usr.begin() + static_cast<std::ptrdiff_t>(at), PLAYER_STATS_SIZE,
                    r.bytes.begin());
        if (r.name() == name) return r;
    }
    return PlayerStats{};
}

// A player as a test lays him into zorvane.usr.
struct Player {
    std::string name;  // code page 437
    int games = 0;
    int wins = 0;
    int points = 0;
    std::string last_date = "12-26-26";
    int plays_today = 1;
};

// The bytes of a zorvane.usr holding these players in this order.
inline std::vector<std::uint8_t> stats_file(const std::vector<Player>& players) {
    std::vector<std::uint8_t> bytes;
    for (const Player& p : players) {
        PlayerStats r;
        r.bytes.fill(' ');
        r.set_name(p.name);
        r.set_games_played(p.games);
        r.set_games_won(p.wins);
        r.set_points(p.points);
        r.set_last_date(p.last_date);
        r.set_plays_today(static_cast<std::int16_t>(p.plays_today));
        bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    }
    return bytes;
}

}  // namespace stats_records
