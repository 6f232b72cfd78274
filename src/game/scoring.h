// SPDX-License-Identifier: MIT
// The points of a game and of the door session, the screen after a cleared board and the
// summary between games.
#pragma once

#include <cstdint>

inline constexpr std::int16_t STRIKE_POINTS = 10;
inline constexpr std::int16_t WIN_POINTS = 500;
inline constexpr int BOARD_NUMBERS = 9;

// What a quit game with that many numbers struck adds to the session: its strike points less
// 10 for every number still open (20k - 90); nothing when none was struck.
constexpr std::int32_t quit_game_points(int struck) {
    return struck == 0 ? 0 : STRIKE_POINTS * struck - STRIKE_POINTS * (BOARD_NUMBERS - struck);
}
// A game not won gains at most this and loses at most that (8 struck and 1 struck).
inline constexpr std::int32_t MOST_QUIT_GAIN = quit_game_points(BOARD_NUMBERS - 1);
inline constexpr std::int32_t MOST_QUIT_LOSS = -quit_game_points(1);

// Adds a 16-bit delta to a 16-bit session counter, held at the ends of the range rather than
// wrapping, so a very long session never turns its total into a loss.
std::int16_t add_points(std::int16_t total, std::int32_t delta);

void score_strike();
void score_win();
void score_quit();

void show_win_message();
// True when the caller wants to play again.
bool show_game_summary();
