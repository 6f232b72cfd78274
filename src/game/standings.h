// SPDX-License-Identifier: MIT
// The standings at the end of a played session: the final score, the four standings files
// (the plain and colour bulletins named in the configuration, the plain and colour work files)
// and their review.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The work files of this door in the current directory: "zv" and the process number, and that
// with "g" for the colour one. Every node of the BBS shares the door directory; a name of
// their own keeps the doors running at once from showing or deleting each other's.
inline constexpr std::string_view WORK_FILE_PREFIX = "zv";
std::string plain_work_file();
std::string colour_work_file();

// What doors killed before their end left: their work files, the temporaries of the bulletins
// and of a new statistics file, each named for its process. Those whose process is gone are
// removed; those of a node still running stay.
void remove_leftovers_of_killed_doors();

// The InterBBS league's bulletin in the door directory, written by doorleague (its colour
// twin has "g" added): when it is there, the final score offers it after the local standings.
inline constexpr std::string_view LEAGUE_BULLETIN = "league";
// Its ranking of the boards, offered after it.
inline constexpr std::string_view LEAGUE_RANKING_BULLETIN = "leagueb";

void show_final_score();
// Fills the standings table from zorvane.usr: the first 600 records with a win, in file order.
void read_standings_table();
// The table read and sorted, the four standings files written, and the web page and JSON when
// zorvane.ini names a web folder.
void build_standings();
// Highest points first; players with equal points keep their file order.
void sort_standings();
void review_standings();
// Asks whether to show the league's bulletin and then its board ranking, and shows each,
// paged as the standings, on Y; no question for a bulletin the door directory does not hold.
void offer_league_standings();

// won / played x 100 rounded to one decimal, half away from zero, right-aligned in 6
// characters ("  33.3", " 100.0"). A record with no games played shows 0.0.
std::string percent_text(std::int32_t won, std::int32_t played);
