// SPDX-License-Identifier: MIT
// The statistics file zorvane.usr in the current directory: one 48-byte record per player.
// The door finds (or appends) the caller's record at the start of the session, checks the
// plays of the day, counts the play when the first game begins (written at once), and adds
// the finished games' results at the end.
//
// Several nodes share the file. Each open is read/write with sharing deny-none (read-only for
// the standings' read); around the find-or-append, the count and the update the file is locked
// exclusively, around the standings' read shared, and after every lock the door checks that
// its open file is still the one under the name (the maintenance tools rename a new file over
// it) and reopens it when it is not. The wait for a lock watches the caller's line and gives
// up after a while: a node stopped while it holds the lock holds up no other for long.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "game/player_stats_record.h"
#include "util/text.h"

inline constexpr std::string_view STATS_FILE = "zorvane.usr";

// The name the caller's record carries: the caller's full name (SYSOP when there is none),
// cut to 24 characters.
Text<24> stats_name();

void find_player_record();
// Whether the day's allowance leaves the caller a play; nothing is written, so a caller
// refused, or one who declines before his first game, leaves his record as it was.
bool admit_daily_play(std::int16_t plays_per_day);
// Counts the visit's play, when its first game begins: the day's count (and today's date with
// it) is written into the caller's record at once, so that it counts however the visit ends.
// False, with nothing written, when the day's allowance was used up meanwhile (by another node
// of the same caller).
bool count_daily_play(std::int16_t plays_per_day);
// Adds the finished games' results to the caller's record; its date and day's count stay as
// the play was counted.
void update_player_record(std::uint16_t games_this_session, std::uint16_t wins_this_session,
                          std::int16_t session_points);

// Reads the records from the start under a shared lock, handing each record with games won
// to visit until it returns false or the file ends; the others are passed over where they lie.
void read_stats_winners(const std::function<bool(const PlayerStats&)>& visit);
