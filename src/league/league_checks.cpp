// SPDX-License-Identifier: MIT
#include "league/league_checks.h"

#include "game/scoring.h"

namespace league {
namespace {

// Two refusal texts are built here, and an empty string means no objection. One check walks a
// board's players and holds each one's points against bounds worked out from games and wins,
// stopping at the first misfit. The other compares a board's name with the one in the settings and
// then with those in the store, ignoring outer spaces and ASCII case.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string player_text(const LeaguePlayer& p) {
    return "player \"" + p.name + "\" (" + std::to_string(p.games) + " games, " +
           std::to_string(p.wins) + " wins, " + std::to_string(p.points) + " points)";
}

}  // namespace

// The 64-bit arguments keep the product from overflowing: 5,000,000 wins at 500 make
// 2,500,000,000, past a 32-bit integer.
std::int64_t most_points(std::int64_t games, std::int64_t wins) {
    return wins * WIN_POINTS + (games - wins) * MOST_QUIT_GAIN;
}

std::int64_t fewest_points(std::int64_t games, std::int64_t wins) {
    return -(games - wins) * MOST_QUIT_LOSS;
}

std::string impossible_figures(const LeagueBoard& board) {
    for (const LeaguePlayer& p : board.players) {
        std::string why;
        // This test and the next come first so that games - wins is not negative when the bounds
        // are worked out.
        if (p.games < 0 || p.wins < 0) {
            why = "negative figures";
        } else if (p.wins > p.games) {
            why = "more wins than games";
        } else if (p.points > most_points(p.games, p.wins)) {
            why = "more points than those games can give (at most " +
                  std::to_string(most_points(p.games, p.wins)) + ")";
        } else if (p.points < fewest_points(p.games, p.wins)) {
            why = "fewer points than those games can give (at least " +
                  std::to_string(fewest_points(p.games, p.wins)) + ")";
        }
        if (!why.empty()) return "impossible figures: " + player_text(p) + ": " + why;
    }
    return {};
}

bool same_board_name(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string board_name_clash(const LeaguePacket& store, const LeagueSettings& settings,
                             const LeagueBoard& board) {
    // Two blank names compare equal, so without this exit unnamed boards would clash with one
    // another.
    if (trimmed(board.name).empty()) return {};
    auto clash = [&](const NodeAddress& other, std::string_view name) {
        return "board name \"" + board.name + "\" of " + address_text(board.address) +
               " is already that of " + address_text(other) + " (\"" + std::string(name) +
               "\"): two boards of the league need two names";
    };
    if (board.address != settings.address && same_board_name(board.name, settings.board_name)) {
        return clash(settings.address, settings.board_name);
    }
    for (const LeagueBoard& other : store.boards) {
        // The address test lets a board that is already in the table come back under its own name.
        if (other.address != board.address && same_board_name(board.name, other.name)) {
            return clash(other.address, other.name);
        }
    }
    return {};
}

}  // namespace league
