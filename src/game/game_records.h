// SPDX-License-Identifier: MIT
// The game's long-lived records: one instance each for the run, reached through an accessor
// and set back to their start values by reset_game_records() (program start and tests).
#pragma once

#include <array>
#include <cstdint>

#include "game/player_stats_record.h"
#include "util/text.h"

// One game in progress (reset at the start of every game).
struct GameState {
    std::array<bool, 10> struck{};  // indexed 1..9; entry 0 is unused
    std::uint16_t open_sum = 0;     // sum of the numbers still open
    std::int16_t die1 = 0;
    std::int16_t die2 = 0;
    std::uint16_t left = 0;  // what remains of the current roll
    bool quit = false;
    bool won = false;
};

// The counters of the door session.
struct SessionScore {
    std::int16_t game_points = 0;
    std::int16_t session_points = 0;
    std::int16_t points_deducted = 0;
    std::uint16_t games_this_session = 0;
    std::uint16_t wins_this_session = 0;
};

// The values the game takes from the door configuration file.
struct DoorConfig {
    Text<255> bbs_name;
    Text<255> bulletin_name;
    std::int16_t games_per_session = 0;
    std::int16_t plays_per_day = 0;
};

inline constexpr std::size_t STANDINGS_CAPACITY = 600;

// The winners read from zorvane.usr for the standings; entries[0 .. count-1].
struct StandingsTable {
    std::array<PlayerStats, STANDINGS_CAPACITY> entries{};
    std::uint16_t count = 0;
};

// The caller's statistics record as read (or made) at the lookup, and where it lies.
struct CallerStats {
    PlayerStats record;
    // Position of the record in the file (0 = first). Kept wider than 16 bits so that a file
    // of more than 65535 records never sends an update to another player's place.
    std::uint32_t record_number = 0;
    // The file's partial last record has been named in $door.err (once a visit).
    bool partial_tail_named = false;
};

// The flow of the door session.
struct GameFlow {
    std::int16_t games_left = 0;
};

GameState& game_state();
SessionScore& session_score();
DoorConfig& door_config();
StandingsTable& standings_table();
CallerStats& caller_stats();
GameFlow& game_flow();

void reset_game_records();
