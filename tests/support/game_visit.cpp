// SPDX-License-Identifier: MIT
#include "support/game_visit.h"

#include <algorithm>
#include <functional>

namespace game_visit {
namespace {

// play_visit loops on the door's output: it waits for whichever known prompt comes first, answers
// it from the Plan and books what it saw in the Account, until no prompt comes any more. At the
// move prompt, the text since the previous prompt gives the rest of the roll, and choose_strikes
// picks numbers for it. The open numbers, the strikes made and the rest that is due are kept from
// prompt to prompt, so that each board can be checked against the strike before it.
const std::string PIP_GLYPH = "\u2588";  // code page 437 0xDB on the console

// The values are indexes into PROMPTS, which wait_for_any hands back as a plain int: both lists
// must keep the same order.
enum Prompt {
    GRAPHICS,
    ENTER,
    HELP,
    PLAY,
    MOVE,
    ANY_KEY,
    AGAIN,
    REVIEW,
    REFUSED,
    LEAGUE,
    RANKING,
};

// Blanks at the end of a text are matched too, so the answer goes out only once the whole prompt
// has come.
const std::vector<std::string> PROMPTS = {
    "Do you want ANSI Graphics ? (Y/n)  ",
    "Press (Enter) to continue:",
    "Do you need help?  (y/N) ",
    "Do you want to play (Y/n)  ",
    "[Q]uit  ",
    "Press any key to continue",
    "Do you want to play again?  (Y/n)  ",
    "review the point standings? (y/N) ",
    "Sorry you have exceeded the number of times a user may play this game per day",
    "review the league standings? (y/N) ",
    "review the league's board ranking? (y/N) ",
};

// The last "Left N" of a span of the board, -1 when there is none.
int left_shown(const std::string& span) {
    static const std::string label = "Left ";
    int value = -1;
    for (std::size_t p = span.find(label); p != std::string::npos; p = span.find(label, p + 1)) {
        std::size_t digits = p + label.size();
        std::size_t end = digits;
        while (end < span.size() && span[end] >= '0' && span[end] <= '9') ++end;
        // A label with no digits behind it leaves the earlier value standing: "Left 9" followed by
        // a bare "Left " still gives 9.
        if (end > digits) value = std::stoi(span.substr(digits, end - digits));
    }
    return value;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos;
         p = text.find(what, p + what.size())) {
        ++n;
    }
    return n;
}

// One strike gives 20 - 90 = -70, four give -10, five give 10; a game quit before its first strike
// costs nothing.
int quit_points(int strikes) {
    return strikes > 0 ? 20 * strikes - 90 : 0;
}

}  // namespace

// Tries the subsets of the open numbers depth first. The set is read backwards, so larger numbers
// come first, and i + 1 keeps a number from being used twice. With 1 to 9 open and 12 left, 9 + 3
// is found first and 8 + 4, no shorter, does not replace it. A left of 0 or -1 gives an empty
// result.
std::vector<int> choose_strikes(const std::set<int>& open, int left) {
    std::vector<int> numbers(open.rbegin(), open.rend());
    std::vector<int> best;
    std::vector<int> current;
    std::function<void(std::size_t, int)> search = [&](std::size_t from, int rest) {
        if (rest == 0) {
            if (best.empty() || current.size() < best.size()) best = current;
            return;
        }
        for (std::size_t i = from; i < numbers.size(); ++i) {
            // The numbers fall, so a later one may still fit: this must skip, not stop.
            if (numbers[i] > rest) continue;
            current.push_back(numbers[i]);
            search(i + 1, rest - numbers[i]);
            current.pop_back();
        }
    };
    search(0, left);
    return best;
}

Account play_visit(door_runner::DoorProcess& door, const Plan& plan) {
    Account account;
    std::set<int> open;
    int strikes = 0;
    int expected_left = -1;  // what must be left after a strike that did not use up the roll
    bool new_game = true;
    bool roll_used_up = false;
    for (;;) {
        int prompt = door.wait_for_any(PROMPTS);
        // The door ended or the wait timed out; the account so far is returned either way, with no
        // fault added.
        if (prompt < 0) return account;
        const std::string& span = door.last_span();
        switch (prompt) {
            case GRAPHICS:
                door.send(plan.graphics_answer);
                break;
            case ENTER:
                door.send("\r");
                break;
            case HELP:
                account.helped = true;
                door.send(plan.help_answer);
                break;
            case PLAY:
                door.send(plan.play_answer);
                break;
            case REFUSED:
                account.refused = true;
                break;
            case REVIEW:
                door.send(plan.review_answer);
                break;
            case LEAGUE:
                ++account.league_offers;
                door.send(plan.league_answer);
                break;
            case RANKING:
                ++account.ranking_offers;
                door.send(plan.ranking_answer);
                break;
            case AGAIN: {
                if (plan.before_roll_keys) plan.before_roll_keys();
                ++account.summaries;
                // The game just ended is already counted: with games_wanted 1, games is 1 here and
                // the answer is n.
                bool more =
                    plan.games_wanted == 0 ? account.wins == 0 : account.games < plan.games_wanted;
                door.send(more ? "y\r" : "n\r");
                break;
            }
            case ANY_KEY:
                door.send(" ");
                break;
            case MOVE: {
                if (plan.before_roll_keys) plan.before_roll_keys();
                // A game's end is only flagged when its last keys go out; the state is reset here,
                // at the next game's first move prompt.
                if (new_game) {
                    open = {1, 2, 3, 4, 5, 6, 7, 8, 9};
                    strikes = 0;
                    new_game = false;
                    expected_left = -1;
                    roll_used_up = false;
                }
                int left = left_shown(span);
                // No rest is due, so this is a new roll, which must be at least 2; the -1 of a
                // board without a label is caught here too.
                if (left < 2 && expected_left < 0) {
                    account.faults.push_back("a new roll shows Left " + std::to_string(left));
                }
                if (expected_left >= 0 && left != expected_left) {
                    account.faults.push_back("Left " + std::to_string(left) + " where " +
                                             std::to_string(expected_left) + " was due");
                }
                // Set only by a strike that took the whole rest, so the first roll of a game is
                // not counted.
                if (roll_used_up) {
                    // A new roll: its pips are drawn before the prompt.
                    ++account.rolls_read;
                    if (static_cast<int>(count_of(span, PIP_GLYPH)) != left) {
                        account.faults.push_back("pips do not add up to Left " +
                                                 std::to_string(left));
                    }
                }
                std::vector<int> plan_strikes = choose_strikes(open, left);
                bool quit_now =
                    plan.strikes_before_quit >= 0 && strikes >= plan.strikes_before_quit;
                // An empty choice means that the game is stuck. A strikes_before_quit of 0 quits
                // at the first move prompt, -1 never does.
                if (quit_now || plan_strikes.empty()) {
                    door.send("q\r");
                    ++account.games;
                    account.session_points += quit_points(strikes);
                    new_game = true;
                    break;
                }
                // Only the first number is struck, and the next prompt chooses again. With 12
                // left, 9 is struck and Left 3 is due; striking 3 then uses up the roll, and -1
                // says that no rest is due.
                int n = plan_strikes.front();
                door.send(std::to_string(n) + "\r");
                open.erase(n);
                ++strikes;
                roll_used_up = left == n;
                expected_left = left == n ? -1 : left - n;
                // Clearing the board ends the game without a q, for a flat 500 points.
                if (open.empty()) {
                    ++account.games;
                    ++account.wins;
                    account.session_points += 500;
                    new_game = true;
                }
                break;
            }
        }
    }
}

}  // namespace game_visit
