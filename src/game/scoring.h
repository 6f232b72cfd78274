// SPDX-License-Identifier: MIT
// The points of a game and of the door session, the screen after a cleared board and the
// summary between games.
#pragma once

#include <cstdint>

inline constexpr std::int16_t STRIKE_POINTS = 10;
inline constexpr std::int16_t WIN_POINTS = 500;

// Adds a 16-bit delta to a 16-bit session counter, held at the ends of the range rather than
// wrapping, so a very long session never turns its total into a loss.
std::int16_t add_points(std::int16_t total, std::int32_t delta);

void score_strike();
void score_win();
void score_quit();

void show_win_message();
// True when the caller wants to play again.
bool show_game_summary();
