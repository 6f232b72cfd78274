// SPDX-License-Identifier: MIT
// The door configuration file: eight text lines, of which the game takes the BBS's name
// (line 2), the games per session (6), the standings bulletin's name (7) and the plays per
// day (8).
#pragma once

#include <array>

#include "game/game_records.h"
#include "util/text.h"

inline constexpr std::size_t CONFIG_LINES = 8;
inline constexpr std::string_view DEFAULT_BULLETIN = "blt99";
inline constexpr std::int16_t DEFAULT_GAMES_PER_SESSION = 1;
inline constexpr std::int16_t DEFAULT_PLAYS_PER_DAY = 3;

using ConfigLines = std::array<Text<255>, CONFIG_LINES>;

// The values the eight lines give, with the defaults for empty and zero lines.
DoorConfig door_config_from_lines(const ConfigLines& lines);

// Reads the file named by the first command-line parameter into door_config(). A file that
// cannot be opened or read ends the door through the run-time failure path.
void read_door_config();
