// SPDX-License-Identifier: MIT
#include "game/game_records.h"

namespace {

// Holds the run's records in one static object made at first use; the accessors return references
// into it, so all callers share and change the same state.
struct GameRecords {
    GameState game;
    SessionScore score;
    DoorConfig config;
    StandingsTable standings;
    CallerStats caller;
    GameFlow flow;
};

GameRecords& records() {
    static GameRecords instance;
    return instance;
}

}  // namespace

GameState& game_state() {
    return records().game;
}
SessionScore& session_score() {
    return records().score;
}
DoorConfig& door_config() {
    return records().config;
}
StandingsTable& standings_table() {
    return records().standings;
}
CallerStats& caller_stats() {
    return records().caller;
}
GameFlow& game_flow() {
    return records().flow;
}

void reset_game_records() {
    // Assigns over the same object, so references taken earlier stay valid and see the start
    // values.
    records() = GameRecords{};
}
