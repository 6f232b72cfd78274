// SPDX-License-Identifier: MIT
#include "league/league_ranking.h"

#include <algorithm>

#include "league/league_table.h"
#include "platform/dos/dos_clock.h"

namespace league {
namespace {

// Turns a league table into a board ranking and its text. Each board's players are summed into one
// rank, the ranks are sorted, and each becomes a fixed-width row under a matching header, which
// bulletin_text then lays out. No state is kept between calls.
constexpr std::size_t SHOWN_BOARD_NAME = 24;

// Keeps the last two decimal digits, so 7 gives "07" and 123 gives "23"; n must not be negative,
// or the remainders fall below '0'.
std::string two(int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string right(std::int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    // A value wider than its column is kept whole and pushes the rest of the row right.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string row_text(std::size_t place, const BoardRank& rank) {
    // The widths 4, 1, 24, 8, 8, 7 and 11 must match the header in ranking_bulletin.
    return right(static_cast<std::int64_t>(place), 4) + " " + padded(rank.name, SHOWN_BOARD_NAME) +
           right(rank.players, 8) + right(rank.games, 8) + right(rank.wins, 7) +
           right(rank.points, 11) + "  " + packet_date_text(rank.last_packet);
}

}  // namespace

std::vector<BoardRank> board_ranking(const LeaguePacket& table) {
    std::vector<BoardRank> ranks;
    for (const LeagueBoard& board : table.boards) {
        BoardRank rank{board.address, board.name, 0, 0, 0, 0, board.received};
        for (const LeaguePlayer& p : board.players) {
            // A player without games is not counted, yet his figures still enter the sums.
            if (p.games > 0) ++rank.players;
            rank.games += p.games;
            rank.wins += p.wins;
            rank.points += p.points;
        }
        ranks.push_back(std::move(rank));
    }
    // The stable sort keeps table order for boards equal in both points and wins.
    std::stable_sort(ranks.begin(), ranks.end(), [](const BoardRank& a, const BoardRank& b) {
        if (a.points != b.points) return a.points > b.points;
        return a.wins > b.wins;
    });
    return ranks;
}

std::string packet_date_text(std::int64_t seconds_since_1970) {
    if (seconds_since_1970 <= 0) return "-";
    platform::DosDate date = platform::local_date_of(seconds_since_1970);
    return two(date.month) + "-" + two(date.day) + "-" + two(date.year % 100);
}

std::string ranking_bulletin(const LeaguePacket& table, std::string_view date,
                             std::string_view time, bool colour) {
    std::string rows;
    std::vector<BoardRank> ranks = board_ranking(table);
    // Places simply count up, so two fully tied boards still get 1 and 2.
    for (std::size_t i = 0; i < ranks.size(); ++i) rows += row_text(i + 1, ranks[i]) + "\r\n";
    std::string header = "Rank " + padded("Board", SHOWN_BOARD_NAME) +
                         " Players   Games    Won     Points  Last Packet";
    return bulletin_text({"League " + table.league + " Boards", header, rows, "No boards yet"},
                         date, time, colour);
}

}  // namespace league
