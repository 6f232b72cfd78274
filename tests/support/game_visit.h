// SPDX-License-Identifier: MIT
// Plays a whole visit of the door the way a caller at the console would: it waits for each
// of the door's prompts in what the door shows, reads what is left of the roll from the
// board, chooses numbers that fit, and keeps its own account of the games and points to
// compare with what the door stores.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/door_runner.h"

namespace game_visit {

struct Plan {
    std::string graphics_answer = "\r";  // at "Do you want ANSI Graphics ? (Y/n)  "
    std::string help_answer = "n\r";     // at "Do you need help?  (y/N) "
    std::string play_answer = "\r";      // at "Do you want to play (Y/n)  "
    std::string review_answer = "n\r";   // at the offer to review the standings
    std::string league_answer = "n\r";   // at the offer to review the league standings
    std::string ranking_answer = "n\r";  // at the offer to review the league's board ranking
    // Strikes of a game before quitting it; -1 plays on until the board is clear or stuck.
    int strikes_before_quit = -1;
    // Games to play before answering N at "play again"; 0 answers Y until a game is won.
    int games_wanted = 1;
    // Called before each answer at the move prompt and at "play again", the answers a new roll
    // may follow (a test moves the door's clock on there, so that every roll has its own time).
    std::function<void()> before_roll_keys;
};

struct Account {
    int games = 0;
    int wins = 0;
    int session_points = 0;
    int summaries = 0;                // "play again" questions seen
    int rolls_read = 0;               // rolls whose pips were counted on the board
    bool refused = false;             // the daily limit's screen was shown
    bool helped = false;              // the help question was asked
    int league_offers = 0;            // the league standings were offered
    int ranking_offers = 0;           // the league's board ranking was offered
    std::vector<std::string> faults;  // what the door did against the rules
};

// Numbers to strike for what is left of the roll: the fewest open numbers that make it up,
// the larger ones first; empty when none do.
std::vector<int> choose_strikes(const std::set<int>& open, int left);

// Drives the running door through one visit until it ends.
Account play_visit(door_runner::DoorProcess& door, const Plan& plan);

}  // namespace game_visit
