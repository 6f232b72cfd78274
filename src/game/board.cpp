// SPDX-License-Identifier: MIT
#include "game/board.h"

#include <random>

#include "door/door_open_close.h"
#include "game/board_screen.h"
#include "game/game_records.h"
#include "game/scoring.h"
#include "io/caller_input.h"
#include "platform/dos/dos_clock.h"
#include "session/door_session.h"
#include "util/text_utils.h"

namespace {

// Plays one game on the numbers 1 to 9. play_game resets the shared GameState, then rolls and
// calls play_roll until quit or won is set. play_roll takes entries and strikes numbers until
// nothing is left of the roll, and each strike changes the state, the screen and the score. When
// the caller is gone play_roll just returns, and play_game closes the door.
constexpr int IGNORED = 99;

bool caller_gone() {
    return door_session().disconnect_flag;
}

bool all_struck() {
    const GameState& g = game_state();
    for (int n = 1; n <= 9; ++n) {
        if (!g.struck[static_cast<std::size_t>(n)]) return false;
    }
    return true;
}

std::int16_t draw_die(std::mt19937& generator) {
    std::uniform_int_distribution<int> zero_to_six(0, 6);
    // Starting at 0 forces at least one draw. Throwing zeros away leaves 1 to 6 equally likely.
    int value = 0;
    while (value == 0) value = zero_to_six(generator);
    return static_cast<std::int16_t>(value);
}

}  // namespace

int entry_number(std::string_view entry) {
    if (entry.empty()) entry = "99";
    int n = text_to_int(entry);
    // The range test must come before struck is indexed. The 99 put in for an empty entry ends
    // here too.
    if (n > 9 || n < 0) return IGNORED;
    if (n >= 1 && game_state().struck[static_cast<std::size_t>(n)]) return IGNORED;
    return n;
}

DiceRoll roll_from_seed(std::uint32_t seed) {
    // The seed sequence spreads neighbouring times of day over the generator's whole state,
    // so rolls a hundredth apart are as unlike as any two.
    std::seed_seq spread{seed};
    std::mt19937 generator(spread);
    DiceRoll roll{};
    roll.die1 = draw_die(generator);
    roll.die2 = draw_die(generator);
    return roll;
}

void roll_dice() {
    platform::DosTime t = platform::dos_get_time();
    // Hundredths of a second since midnight: 12:34:56.78 gives 4529678. The largest value,
    // 8639999, fits easily, and two rolls within the same hundredth are equal.
    auto seed =
        static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
    DiceRoll roll = roll_from_seed(seed);
    GameState& g = game_state();
    g.die1 = roll.die1;
    g.die2 = roll.die2;
    g.left = static_cast<std::uint16_t>(g.die1 + g.die2);
}

void strike_number(int number) {
    GameState& g = game_state();
    // The number must be open and no larger than left, as play_roll has checked; left is unsigned,
    // so 3 - 5 would wrap to 65534.
    g.left = static_cast<std::uint16_t>(g.left - number);
    g.open_sum = static_cast<std::uint16_t>(g.open_sum - number);
    g.struck[static_cast<std::size_t>(number)] = true;
    mark_struck(number);
    score_strike();
}

void play_roll() {
    GameState& g = game_state();
    for (;;) {
        PromptAgain again(draw_board_again);
        show_move_prompt();
        Text<255> entry;
        input_line(entry, 2);
        if (caller_gone()) return;
        if (entry.empty()) entry = "99";
        if (entry == "R" || entry == "r") entry = redisplay_board(entry);
        int n = entry_number(entry);
        // Two dice leave at most 12, so an ignored entry, 99, always fails here and prompts again.
        // 0 passes, since it means quit.
        if (n != 0 && static_cast<unsigned>(n) > g.left) continue;
        // The line may have dropped during redisplay_board; nothing may be struck or scored then.
        if (caller_gone()) return;
        if (n == 0) {
            g.quit = true;
            score_quit();
            return;
        }
        strike_number(n);
        // Tested before left, because the last number can go with points to spare: with only 3
        // open and 7 left, striking 3 wins although 4 remain.
        if (all_struck()) {
            g.won = true;
            score_win();
            return;
        }
        if (g.left == 0) return;
    }
}

void play_game() {
    GameState& g = game_state();
    g.struck.fill(false);
    g.quit = false;
    g.won = false;
    show_board_screen();
    g.open_sum = 45;
    do {
        // door_close does not return here, so no roll is made for a caller who is gone.
        if (caller_gone()) door_close(false);
        clear_die_faces();
        roll_dice();
        draw_die_face(Die::left, g.die1);
        draw_die_face(Die::right, g.die2);
        play_roll();
        if (caller_gone()) door_close(false);
    } while (!g.quit && !g.won);
}
