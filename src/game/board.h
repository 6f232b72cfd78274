// SPDX-License-Identifier: MIT
// One game on the board of the numbers 1 to 9: the dice, the move loop and its rules.
#pragma once

#include <cstdint>
#include <string_view>

// Plays one game from the empty board until it is quit or won. Closes the door (and does not
// return) when the caller is gone.
void play_game();
// A new roll into die1, die2 and left, the generator re-seeded from the time of day first.
void roll_dice();
// The move loop of one roll.
void play_roll();
// Strikes an open number: left and open_sum fall by it, it is covered and scored.
void strike_number(int number);

// The number an entry asks for: 0 quits, 1..9 strikes, 99 is ignored (above 9, already
// struck, or the empty entry). The caller still checks it against what is left of the roll.
int entry_number(std::string_view entry);
// One die from a generator seeded with the given value: 0..6 drawn, 0 drawn again.
struct DiceRoll {
    std::int16_t die1;
    std::int16_t die2;
};
DiceRoll roll_from_seed(std::uint32_t seed);
