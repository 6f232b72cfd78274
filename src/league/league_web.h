// SPDX-License-Identifier: MIT
// The league's standings for the board's web site: league.html and league.json in the folder
// `web_dir` of league.ini names, made from the rows the league bulletins list (every player
// with his board) and the boards of the table with their players' figures added up.
#pragma once

#include <string>
#include <string_view>

#include "game/standings_web.h"
#include "league/league_packet.h"

namespace league {

inline constexpr std::string_view LEAGUE_PAGE_FILE = "league.html";
inline constexpr std::string_view LEAGUE_JSON_FILE = "league.json";

WebStandings league_web_standings(const LeaguePacket& store, const platform::DosDateTime& made);

// Writes both files into dir, each replaced whole: empty, or the path that failed and why.
std::string write_league_web(const std::string& dir, const LeaguePacket& store,
                             const platform::DosDateTime& made);

}  // namespace league
