// SPDX-License-Identifier: MIT
// The standings for the board's web site: a static page (HTML5 with its CSS inside, no script,
// nothing fetched from elsewhere) and JSON, made from the rows the standings bulletins list,
// and written into the folder `web_dir` of zorvane.ini names. The league's page is made by the
// same functions over the league's rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_clock.h"

inline constexpr std::string_view WEB_PAGE_FILE = "index.html";
inline constexpr std::string_view WEB_JSON_FILE = "standings.json";
// The bars of the chart: the first players of the table.
inline constexpr std::size_t WEB_CHART_LEADERS = 10;

// One player's row as the bulletins list it; texts are code page 437 as the records hold them.
struct WebPlayerRow {
    std::string name;
    std::int32_t games = 0;
    std::int32_t wins = 0;
    std::int32_t points = 0;
    std::string last_date;  // MM-DD-YY, or empty
    std::string board;      // the league's page: the player's board and its address
    std::string board_address;
};

// One board of the league with its players' figures added up.
struct WebBoardRow {
    std::string name;
    std::string address;
    std::int32_t players = 0;
    std::int64_t games = 0;
    std::int64_t wins = 0;
    std::int64_t points = 0;
    std::string last_date;  // the latest of its players', MM-DD-YY, or empty
};

struct WebStandings {
    bool league = false;  // the league's page: a board column, the boards, "league" in JSON
    std::string name;     // the board's or the league's name, code page 437
    std::string heading;  // what the bulletin's title says
    platform::DosDateTime made;
    std::vector<WebPlayerRow> players;  // in the bulletin's order
    std::vector<WebBoardRow> boards;    // the league's page, highest points first
    std::string json_file;              // the JSON beside the page, which the page links to
};

// The rank of each row: its place, shared by rows of equal points (1, 2, 2, 4).
std::vector<int> web_ranks(const std::vector<WebPlayerRow>& players);
// MM-DD-YY as YYYY-MM-DD (years 80 to 99 are 19YY, the others 20YY, as the DOS clock has
// them); empty for a text that is no such date.
std::string iso_date(std::string_view mm_dd_yy);
// YYYY-MM-DDTHH:MM:SS, local time as the DOS clock reads it.
std::string iso_date_time(const platform::DosDateTime& moment);

std::string standings_page(const WebStandings& standings);
std::string standings_json(const WebStandings& standings);

// Puts each (name, bytes) into dir (made when missing), each replaced whole under the link
// rule of every file the door writes. Empty, or the path that failed and why: "DIR/F (why)".
std::string write_web_files(const std::string& dir,
                            const std::vector<std::pair<std::string_view, std::string>>& files);

// The board's standings as the bulletins list them: the sorted standings table, the board's
// name of the door configuration.
WebStandings board_web_standings(const platform::DosDateTime& made);

// Called where the bulletins are written: index.html and standings.json into the web folder
// zorvane.ini names, when it names one. A file that cannot be written ends the door naming it,
// as a bulletin does.
void write_standings_web();

// `doorgame --web DIR [CONFIG_FILE]`: in the door directory, reads zorvane.usr and the door
// configuration (zorvane.cfg unless named) and writes the page and the JSON into DIR once.
// Returns the exit code: 0, or 99 with one line on standard error.
int run_web_once(std::string_view dir, const std::vector<std::string>& positional);
