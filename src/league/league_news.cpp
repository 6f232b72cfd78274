// SPDX-License-Identifier: MIT
#include "league/league_news.h"

#include <algorithm>
#include <map>
#include <utility>

#include "league/league_ranking.h"
#include "league/league_table.h"

namespace league {
namespace {

using PlayerKey = std::pair<NodeAddress, std::string>;

// Compares two league tables and lays the differences out as a text bulletin. league_news matches
// boards by address and players by board address and name; it sorts boards into joined, left and
// silent, then compares the tops of the standings and rankings, and last the players' places.
// news_text only formats what it is given and looks at no table. Places are row numbers in the
// order that standing_rows returns, so both tables must go through it for the moves to mean
// anything.
const LeagueBoard* board_at(const LeaguePacket& table, const NodeAddress& address) {
    for (const LeagueBoard& b : table.boards) {
        if (b.address == address) return &b;
    }
    return nullptr;
}

// The board's player with the most points among those with a win (the first of equals).
const LeaguePlayer* board_leader(const LeagueBoard& board) {
    const LeaguePlayer* leader = nullptr;
    for (const LeaguePlayer& p : board.players) {
        // The strict comparison is what keeps the first of equals. The result points into
        // board.players and lives no longer than that.
        if (p.wins > 0 && (!leader || p.points > leader->points)) leader = &p;
    }
    return leader;
}

// A player's row number, counted from 1, with the games he had then, which later show whether his
// record was restarted.
struct Place {
    std::size_t place;
    std::int32_t games;
};

// The board address is part of the key because the same name may play on several boards; if a key
// came twice, emplace would keep the better place.
std::map<PlayerKey, Place> places(const std::vector<StandingRow>& rows) {
    std::map<PlayerKey, Place> at;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        at.emplace(PlayerKey{rows[i].board->address, rows[i].player->name},
                   Place{i + 1, rows[i].player->games});
    }
    return at;
}

std::string ordinal(std::size_t n) {
    const std::size_t tens = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 111 gives "111th", while 121 gives "121st".
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string board_text(const NewsBoard& b) {
    return b.name + " (" + address_text(b.address) + ")";
}

// The text as plain ASCII: a byte of code page 437 beyond it becomes '?'.
std::string ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and slip
        // past the comparison without the cast.
        if (static_cast<unsigned char>(c) > 0x7E) c = '?';
    }
    return out;
}

}  // namespace

LeagueNews league_news(const LeaguePacket& before, const LeaguePacket& after,
                       const NodeAddress& hub) {
    LeagueNews news;
    for (const LeagueBoard& b : after.boards) {
        const LeagueBoard* old = board_at(before, b.address);
        if (!old) {
            news.joined.push_back({b.address, b.name});
        } else if (b.address != hub && b.received == old->received) {
            news.missed.push_back({b.address, b.name});
        }
    }
    for (const LeagueBoard& b : before.boards) {
        if (!board_at(after, b.address)) news.left.push_back({b.address, b.name});
    }

    const std::vector<StandingRow> old_rows = standing_rows(before);
    const std::vector<StandingRow> new_rows = standing_rows(after);
    if (!new_rows.empty()) {
        const StandingRow& top = new_rows.front();
        // The leader is known by board address and name together, so more points for the same
        // player are no news. The empty test must come before front().
        if (old_rows.empty() || old_rows.front().board->address != top.board->address ||
            old_rows.front().player->name != top.player->name) {
            news.leaders.push_back(
                {"the league", top.player->name, top.board->name, top.player->points});
        }
    }
    const std::vector<BoardRank> old_ranks = board_ranking(before);
    const std::vector<BoardRank> new_ranks = board_ranking(after);
    // A ranking led with no points above zero yields no leader. The player is left empty below,
    // which tells news_text to print the board alone.
    if (!new_ranks.empty() && new_ranks.front().points > 0 &&
        (old_ranks.empty() || old_ranks.front().address != new_ranks.front().address)) {
        news.leaders.push_back(
            {"the board ranking", {}, new_ranks.front().name, new_ranks.front().points});
    }
    for (const LeagueBoard& b : after.boards) {
        const LeagueBoard* old = board_at(before, b.address);
        const LeaguePlayer* leader = board_leader(b);
        // A board that has just joined is skipped; one that had no winner before and has one now
        // is reported.
        if (!old || !leader) continue;
        const LeaguePlayer* old_leader = board_leader(*old);
        if (!old_leader || old_leader->name != leader->name) {
            news.leaders.push_back({b.name, leader->name, b.name, leader->points});
        }
    }

    // A player whose games fell started anew (a new season, a new record): no mover.
    const std::map<PlayerKey, Place> old_places = places(old_rows);
    for (std::size_t i = 0; i < new_rows.size(); ++i) {
        auto old = old_places.find({new_rows[i].board->address, new_rows[i].player->name});
        // Newcomers and players who kept their place are passed over. With 40 games before and 3
        // now, the player counts as restarted.
        if (old == old_places.end() || old->second.place == i + 1 ||
            new_rows[i].player->games < old->second.games) {
            continue;
        }
        news.movers.push_back(
            {new_rows[i].player->name, new_rows[i].board->name, old->second.place, i + 1});
    }
    // Places are unsigned, so the smaller is taken from the larger to avoid wrapping.
    auto distance = [](const NewsMove& m) { return m.from > m.to ? m.from - m.to : m.to - m.from; };
    // Equal distances keep the order of the new standings, in which the moves were added. The cut
    // to NEWS_MOVERS has to wait until after this sort.
    std::stable_sort(
        news.movers.begin(), news.movers.end(),
        [&](const NewsMove& a, const NewsMove& b) { return distance(a) > distance(b); });
    if (news.movers.size() > NEWS_MOVERS) news.movers.resize(NEWS_MOVERS);
    return news;
}

std::string news_text(const LeagueNews& news, std::string_view league, std::string_view date,
                      std::string_view time) {
    std::vector<std::string> lines;
    lines.push_back("League " + std::string(league) + " news, " + std::string(date) + " " +
                    std::string(time));
    auto boards = [&lines](std::string_view title, const std::vector<NewsBoard>& list) {
        if (list.empty()) return;
        lines.emplace_back();
        lines.emplace_back(title);
        for (const NewsBoard& b : list) lines.push_back("  " + board_text(b));
    };
    boards("Joined the league:", news.joined);
    boards("Left the league:", news.left);
    boards("Missed the round (no scores since the last table):", news.missed);
    if (!news.leaders.empty()) {
        lines.emplace_back();
        lines.emplace_back("New leaders:");
        for (const NewsLeader& l : news.leaders) {
            // Three forms: the board alone when there is no player, the player alone when the
            // heading already names his board, otherwise both.
            std::string who = l.player.empty()  ? l.board
                              : l.of == l.board ? l.player
                                                : l.player + " of " + l.board;
            lines.push_back("  " + l.of + ": " + who + ", " + std::to_string(l.points) + " points");
        }
    }
    if (!news.movers.empty()) {
        lines.emplace_back();
        lines.emplace_back("Biggest movers:");
        for (const NewsMove& m : news.movers) {
            // A smaller place number is better, so from 9 to 2 reads "up 7 from 9th to 2nd".
            const std::size_t by = m.from > m.to ? m.from - m.to : m.to - m.from;
            lines.push_back("  " + m.player + " of " + m.board + ": " +
                            (m.from > m.to ? "up " : "down ") + std::to_string(by) + " from " +
                            ordinal(m.from) + " to " + ordinal(m.to));
        }
    }
    if (news.empty()) {
        lines.emplace_back();
        lines.emplace_back("Nothing new since the last table.");
    }
    std::string out;
    // All lines pass through ascii here, so names and titles need no treatment where they are
    // added.
    for (const std::string& line : lines) out += ascii(line) + "\r\n";
    return out;
}

}  // namespace league
