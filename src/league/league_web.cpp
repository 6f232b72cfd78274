// SPDX-License-Identifier: MIT
#include "league/league_web.h"

#include <algorithm>

#include "league/league_ranking.h"
#include "league/league_table.h"

namespace league {

// Turns the league's store into a page and a JSON file for the web. league_web_standings takes its
// player rows from standing_rows, so winless players are left out, and its board rows from
// board_ranking. write_league_web builds that data once and renders both files from it, so they
// agree.
WebStandings league_web_standings(const LeaguePacket& store, const platform::DosDateTime& made) {
    WebStandings s;
    s.league = true;
    s.name = store.league;
    s.heading = "League " + store.league + " Standings";
    s.made = made;
    s.json_file = std::string(LEAGUE_JSON_FILE);
    for (const StandingRow& row : standing_rows(store)) {
        const LeaguePlayer& p = *row.player;
        s.players.push_back({p.name, p.games, p.wins, p.points, p.last_date, row.board->name,
                             address_text(row.board->address)});
    }
    for (const BoardRank& rank : board_ranking(store)) {
        WebBoardRow b{rank.name,
                      address_text(rank.address),
                      static_cast<std::int32_t>(rank.players),
                      rank.games,
                      rank.wins,
                      rank.points,
                      {}};
        for (const LeagueBoard& board : store.boards) {
            if (board.address != rank.address) continue;
            for (const LeaguePlayer& p : board.players) {
                // Looks at every player of the board, with or without a win, and keeps the latest
                // date. The comparison goes through iso_date because year-first dates sort in time
                // order.
                if (iso_date(p.last_date) > iso_date(b.last_date)) b.last_date = p.last_date;
            }
        }
        s.boards.push_back(b);
    }
    return s;
}

std::string write_league_web(const std::string& dir, const LeaguePacket& store,
                             const platform::DosDateTime& made) {
    const WebStandings s = league_web_standings(store, made);
    return write_web_files(
        dir, {{LEAGUE_PAGE_FILE, standings_page(s)}, {LEAGUE_JSON_FILE, standings_json(s)}});
}

}  // namespace league
