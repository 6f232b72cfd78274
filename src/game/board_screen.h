// SPDX-License-Identifier: MIT
// The board screen: the numbers from zorvane2.scr, the two die boxes, what is left of the
// roll, the game's points, the move prompt and the rule line; and the centring helper that
// every centred line of the game uses.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/text.h"

inline constexpr int CENTRE_WIDTH = 79;

enum class Die { left, right };

// Column of the marks over the numbers 1..9 (index 0 unused).
inline constexpr std::array<int, 10> MARK_COLUMNS = {0, 7, 16, 24, 32, 40, 48, 56, 64, 72};

inline constexpr std::string_view MOVE_PROMPT =
    "Enter the number to Strike out, [R]edisplay screen or [Q]uit  ";
inline constexpr std::string_view REDISPLAY_PROMPT =
    "Enter one number to Strike out, [R]edisplay screen or [Q]uit  ";
inline constexpr std::string_view RULE_LINE =
    "You lose if you can't make a move or clear all the numbers";

// floor((width - length) / 2) spaces in front of the text, which is first cut to the width.
std::string centre_text(std::string_view text, int width = CENTRE_WIDTH);

void show_board_screen();
void draw_die_face(Die die, int value);
void clear_die_faces();
void mark_struck(int number);
void show_move_prompt();
// The board as R draws it: everything struck, the dice, what is left and the prompt for one
// number (also after the operator's chat or shell took the caller's screen).
void draw_board_again();
// Redraws everything and reads a fresh entry; returns entry unchanged when the caller is gone.
Text<255> redisplay_board(const Text<255>& entry);
