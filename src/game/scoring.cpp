// SPDX-License-Identifier: MIT
#include "game/scoring.h"

#include <algorithm>
#include <limits>
#include <string>

#include "game/board_screen.h"
#include "game/game_records.h"
#include "game/screen_file.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "util/text_utils.h"

// Strike points gather in game_points while a game runs, and the session total changes only when a
// game ends: score_win puts the fixed win award in place of the strikes, while score_quit adds the
// strikes and then a deduction. Both totals live in the shared session_score(), which the two
// screens read, so scoring has to come before them; show_game_summary then clears game_points for
// the next game.
std::int16_t add_points(std::int16_t total, std::int32_t delta) {
    std::int32_t sum = std::int32_t{total} + delta;
    // The sum is 32-bit, so 32600 + 500 = 33100 is still exact here and becomes 32767.
    sum = std::clamp<std::int32_t>(sum, std::numeric_limits<std::int16_t>::min(),
                                   std::numeric_limits<std::int16_t>::max());
    return static_cast<std::int16_t>(sum);
}

void score_strike() {
    SessionScore& s = session_score();
    s.game_points = add_points(s.game_points, STRIKE_POINTS);
}

void score_win() {
    SessionScore& s = session_score();
    // Assigned, not added: the strikes of the won game are dropped.
    s.game_points = WIN_POINTS;
    s.session_points = add_points(s.session_points, WIN_POINTS);
}

void score_quit() {
    SessionScore& s = session_score();
    if (s.game_points <= 0) return;
    // The strike points stay; every number still open costs 10: 10k - 90 for k struck.
    s.points_deducted = add_points(s.game_points, -STRIKE_POINTS * BOARD_NUMBERS);
    // With 3 struck, 30 goes in here and -60 next, a net -30.
    s.session_points = add_points(s.session_points, s.game_points);
    s.session_points = add_points(s.session_points, s.points_deducted);
}

void show_win_message() {
    const auto show = [] {
        clear_screen();
        goto_xy(1, 10);
        display_line(white() + centre_text("Congratulations you have cleared the entire board!!!"));
        new_line();
        display_line(cyan() + centre_text("You have won a total of " +
                                          int_to_text(session_score().session_points) + " points"));
        display_line(green() + centre_text("Press any key to continue"));
    };
    PromptAgain again(show);
    show();
    wait_for_any_key();
}

bool show_game_summary() {
    SessionScore& s = session_score();
    const auto ask = [&s] {
        clear_screen();
        goto_xy(1, 10);
        display_line(cyan() +
                     "               Points for last game:   " + int_to_text(s.game_points));
        new_line();
        display_line(cyan() +
                     "               Points Deducted:        " + int_to_text(s.points_deducted));
        new_line();
        display_line(cyan() +
                     "               Points this session:    " + int_to_text(s.session_points));
        new_line();
        display(yellow() + "               Do you want to play again?  (Y/n)  ");
    };
    PromptAgain again(ask);
    ask();
    Text<255> answer;
    input_line(answer, 1);
    // Cleared only after the answer, since ask reads s by reference and would otherwise print 0
    // when run again.
    s.game_points = 0;
    // An empty answer counts as yes.
    return !(answer == "n" || answer == "N");
}
