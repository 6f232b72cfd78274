// SPDX-License-Identifier: MIT
#include "game/standings_web.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "door/door_log.h"
#include "game/door_config.h"
#include "game/game_records.h"
#include "game/player_stats_file.h"
#include "game/standings.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/file_replace.h"
#include "platform/process/program_files.h"
#include "platform/process/standard_streams.h"
#include "session/door_session.h"
#include "session/door_settings.h"
#include "util/dos_file_services.h"
#include "util/plain_name.h"
#include "util/program_end.h"
#include "util/web_text.h"

namespace {

// Turns the sorted standings into a web page and a JSON file and puts both in a folder. Both
// outputs are built from one WebStandings value, with ranks from web_ranks and dates from
// iso_date, so they agree. The page is plain string building: table and chart helpers return HTML
// fragments that standings_page joins with the style sheet. The rows have to arrive sorted by
// points, because ranks, chart leaders and row order all follow their order. A door run enters
// through write_standings_web, which uses the table already in memory; run_web_once first loads
// the configuration and statistics itself.
constexpr std::string_view BOARD_HEADING = "Zorvane Statistics";

// The sixteen colours of the ANSI bulletins, as CGA shows them.
struct PaletteColour {
    // Becomes the CSS variable "--" plus this name, which STYLE reads through var(); renaming one
    // here means renaming it there too.
    std::string_view name;
    std::string_view rgb;
};
// Looked up by name from the style sheet, never by index, so the order here has no effect on the
// page.
constexpr std::array<PaletteColour, 16> PALETTE = {{
    {"black", "#000000"},
    {"blue", "#0000aa"},
    {"green", "#00aa00"},
    {"cyan", "#00aaaa"},
    {"red", "#aa0000"},
    {"magenta", "#aa00aa"},
    {"brown", "#aa5500"},
    {"light-grey", "#aaaaaa"},
    {"dark-grey", "#555555"},
    {"light-blue", "#5555ff"},
    {"light-green", "#55ff55"},
    {"light-cyan", "#55ffff"},
    {"light-red", "#ff5555"},
    {"light-magenta", "#ff55ff"},
    {"yellow", "#ffff55"},
    {"white", "#ffffff"},
}};

// The bulletins' colours: yellow date, red box, cyan title, white header, green rows. The
// table scrolls inside its own box when a phone is too narrow for it, never the page.
constexpr std::string_view STYLE = R"(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--black);color:var(--light-grey);
font-family:"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace;font-size:16px;line-height:1.4}
main{max-width:64rem;margin:0 auto;padding:1rem}
header{border:3px double var(--red);padding:.5rem 1rem;margin-bottom:1rem}
h1{margin:0;color:var(--light-cyan);font-size:1.5rem;overflow-wrap:anywhere}
.heading{margin:.25rem 0 0;color:var(--cyan)}
.as-of{margin:.25rem 0 0;color:var(--yellow)}
h2{color:var(--white);font-size:1.15em;margin:1.5rem 0 .5rem}
.table-box{overflow-x:auto;max-width:100%}
table{border-collapse:collapse;width:100%}
th,td{padding:.3rem .5rem;text-align:left;vertical-align:top}
thead th{color:var(--white);border-bottom:2px solid var(--red);white-space:nowrap}
tbody td{color:var(--light-green);border-bottom:1px solid var(--dark-grey)}
tbody tr:nth-child(even) td{background:#0b0b0b}
.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.name{overflow-wrap:break-word;min-width:8ch}
.brief{display:none}
td.board{color:var(--light-cyan)}
td.date{white-space:nowrap;color:var(--light-grey)}
.none{color:var(--yellow)}
figure{margin:1rem 0;max-width:32rem}
figcaption{color:var(--white);margin-bottom:.5rem}
svg{display:block;width:100%;height:auto}
.bar{fill:var(--light-green)}
.bar-name{fill:var(--light-cyan);font-size:14px}
.bar-points{fill:var(--yellow)}
footer{margin-top:2rem;color:var(--dark-grey);font-size:.85rem}
footer a{color:var(--light-blue)}
@media (max-width:40rem){
body{font-size:14px}
main{padding:.5rem}
table{font-size:12px}
th,td{padding:.25rem .25rem}
h1{font-size:1.25rem}
.name{overflow-wrap:anywhere;min-width:7ch}
.full{display:none}
.brief{display:inline}
}
)";

// The 64-bit parameter lets counts, points and pixel sizes of either width share one conversion;
// unsigned sizes are cast by the caller.
std::string number(std::int64_t value) {
    return std::to_string(value);
}

// The win rate as the bulletins show it, without their padding: "33.3".
std::string win_rate(std::int32_t wins, std::int32_t games) {
    // percent_text pads to 6 characters for the bulletins' columns. The padding has to go because
    // this text is also written as a bare number in the JSON.
    std::string text = percent_text(wins, games);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// "03-07-98" shows as 1998-03-07, both as text and as the machine-readable datetime. A date
// iso_date rejects still yields an empty cell, so the columns after the header stay aligned.
std::string date_cell(std::string_view mm_dd_yy) {
    const std::string iso = iso_date(mm_dd_yy);
    if (iso.empty()) return "<td class=\"date\"></td>";
    return "<td class=\"date\"><time datetime=\"" + iso + "\">" + iso + "</time></td>";
}

// Builds the :root rule that defines the colours, for example "--red:#aa0000;". standings_page
// puts it ahead of STYLE in the same style element.
std::string palette_rules() {
    std::string rules = ":root{";
    for (const PaletteColour& colour : PALETTE) {
        rules += "--" + std::string(colour.name) + ":" + std::string(colour.rgb) + ";";
    }
    return rules + "}";
}

// The moment as a reader sees it, without seconds; iso_date_time gives the full form for the
// datetime attribute beside it.
std::string as_of_text(const platform::DosDateTime& made) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d", made.date.year, made.date.month,
                  made.date.day, made.time.hour, made.time.minute);
    return shown;
}

// A column's header: its full text, and the short one a phone shows instead.
std::string header(std::string_view full, std::string_view brief, bool number_column) {
    // Both texts are always in the page: the style sheet hides "brief" normally, and hides "full"
    // instead at 40rem or narrower. The title keeps the full wording reachable there. The texts go
    // in unescaped, so pass only literals free of HTML special characters.
    return std::string("<th scope=\"col\"") + (number_column ? " class=\"num\"" : "") +
           "><span class=\"full\">" + std::string(full) + "</span><span class=\"brief\" title=\"" +
           std::string(full) + "\">" + std::string(brief) + "</span></th>";
}

// The Board column appears only on a league page. Its header and its cell are added under the same
// s.league test, and the two must stay in step or the cells shift under the wrong headers.
std::string player_table(const WebStandings& s) {
    std::string html = "<div class=\"table-box\">\n<table id=\"standings\">\n<thead><tr>";
    html += header("Rank", "#", true) + header("Player", "Player", false);
    if (s.league) html += header("Board", "Board", false);
    html += header("Games", "G", true) + header("Wins", "W", true) + header("Win rate", "%", true) +
            header("Points", "Pts", true) + header("Last played", "Last", false) +
            "</tr></thead>\n<tbody>\n";
    // Ranks are computed once for the whole list, since a tied player's rank depends on the row
    // before.
    const std::vector<int> ranks = web_ranks(s.players);
    for (std::size_t i = 0; i < s.players.size(); ++i) {
        const WebPlayerRow& p = s.players[i];
        html += "<tr><td class=\"num\">" + number(ranks[i]) + "</td><td class=\"name\">" +
                html_text(p.name) + "</td>";
        if (s.league) html += "<td class=\"board name\">" + html_text(p.board) + "</td>";
        html += "<td class=\"num\">" + number(p.games) + "</td><td class=\"num\">" +
                number(p.wins) + "</td><td class=\"num\">" + win_rate(p.wins, p.games) +
                "%</td><td class=\"num\">" + number(p.points) + "</td>" + date_cell(p.last_date) +
                "</tr>\n";
    }
    return html + "</tbody>\n</table>\n</div>\n";
}

// Boards are ranked purely by position, in the order the caller gives: unlike players, two boards
// with equal points get different ranks.
std::string board_table(const WebStandings& s) {
    std::string html = "<div class=\"table-box\">\n<table id=\"boards\">\n<thead><tr>" +
                       header("Rank", "#", true) + header("Board", "Board", false) +
                       header("Address", "Address", false) + header("Players", "Pl", true) +
                       header("Games", "G", true) + header("Wins", "W", true) +
                       header("Points", "Pts", true) + header("Last played", "Last", false) +
                       "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < s.boards.size(); ++i) {
        const WebBoardRow& b = s.boards[i];
        html += "<tr><td class=\"num\">" + number(static_cast<std::int64_t>(i) + 1) +
                "</td><td class=\"board name\">" + html_text(b.name) + "</td><td>" +
                html_text(b.address) + "</td><td class=\"num\">" + number(b.players) +
                "</td><td class=\"num\">" + number(b.games) + "</td><td class=\"num\">" +
                number(b.wins) + "</td><td class=\"num\">" + number(b.points) + "</td>" +
                date_cell(b.last_date) + "</tr>\n";
    }
    return html + "</tbody>\n</table>\n</div>\n";
}

// A horizontal bar for each leader, his name and points above it; the description tells the
// same in words for a reader that shows no picture. A label wider than the chart is narrowed
// to fit it (the page's fonts are monospaced: a glyph is 0.6 of the font's size).
std::string leaders_chart(const WebStandings& s) {
    // The chart takes the first rows of the list, up to WEB_CHART_LEADERS, so they are the leaders
    // only if the list is sorted.
    const std::size_t leaders = std::min(s.players.size(), WEB_CHART_LEADERS);
    constexpr int WIDTH = 400;
    constexpr int ROW = 40;
    // The 14 is the font-size of .bar-name in STYLE; change the two together, or labels will be
    // measured wrongly.
    constexpr int GLYPH_TENTHS = 84;  // 14 x 0.6, in tenths
    // Starting at 1 rather than 0 keeps the division for the bar width valid when no leader has a
    // positive score.
    std::int64_t top = 1;
    for (std::size_t i = 0; i < leaders; ++i)
        top = std::max<std::int64_t>(top, s.players[i].points);
    std::string description;
    std::string bars;
    for (std::size_t i = 0; i < leaders; ++i) {
        const WebPlayerRow& p = s.players[i];
        // On the league's page a name may stand on several boards: the board tells them apart.
        const std::string label = s.league ? p.name + " (" + p.board + ")" : p.name;
        const std::string points = number(p.points);
        // The 2 stands for the ": " written between the label and the points.
        const std::size_t glyphs = label.size() + 2 + points.size();  // a byte is a glyph
        // Compared in tenths to stay in integers: 47 glyphs need 3948 of the 4000 available and
        // keep their natural width, while 48 need 4032 and are squeezed to 400. Setting textLength
        // on shorter labels would stretch them.
        const std::string fit =
            glyphs * GLYPH_TENTHS > WIDTH * 10
                ? " textLength=\"" + number(WIDTH) + "\" lengthAdjust=\"spacingAndGlyphs\""
                : std::string();
        // Bars are scaled to the highest score: with leaders at 200 and 50 points they are 400 and
        // 100 wide. Negative points count as 0, because a rect may not have a negative width. The
        // multiplication is done in 64 bits and before the division, so neither overflow nor early
        // rounding spoils the result.
        const std::int64_t width = std::max<std::int64_t>(0, p.points) * WIDTH / top;
        // Each leader has a 40-unit row: the text baseline at 14, the bar from 20 to 32, and 8
        // units of space before the next row.
        const int y = static_cast<int>(i) * ROW;
        // Collects a sentence such as "Ann: 20 points; Bob: 10 points"; the closing full stop is
        // added where the desc element is written.
        description += (i == 0 ? "" : "; ") + html_text(label) + ": " + points + " points";
        bars += "<text class=\"bar-name\" x=\"0\" y=\"" + number(y + 14) + "\"" + fit + ">" +
                html_text(label) + ": <tspan class=\"bar-points\">" + points + "</tspan></text>\n";
        bars += "<rect class=\"bar\" x=\"0\" y=\"" + number(y + 20) + "\" width=\"" +
                number(width) + "\" height=\"12\"></rect>\n";
    }
    // The viewBox grows with the number of rows, so three leaders make it 120 high and no empty
    // space is left below fewer bars.
    const std::string height = number(static_cast<std::int64_t>(leaders) * ROW);
    // The svg is tied to its caption and description by the ids chart-title and chart-text, which
    // must be unique in the page; a second chart would need ids of its own.
    return "<figure>\n<figcaption id=\"chart-title\">Points of the leaders</figcaption>\n"
           "<svg id=\"leaders\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           number(WIDTH) + " " + height + "\" role=\"img\" aria-labelledby=\"chart-title\" " +
           "aria-describedby=\"chart-text\">\n<desc id=\"chart-text\">" + description +
           ".</desc>\n" + bars + "</svg>\n</figure>\n";
}

// One player as a JSON object on a single line. The win rate goes in unquoted, as a number such as
// 33.3, and a date that can't be converted becomes null rather than an empty string. Board and
// address are present only for a league.
std::string json_player(const WebStandings& s, const WebPlayerRow& p, int rank) {
    const std::string date = iso_date(p.last_date);
    std::string json = "{\"rank\": " + number(rank) + ", \"name\": " + json_string(p.name);
    if (s.league) {
        json += ", \"board\": " + json_string(p.board) +
                ", \"address\": " + json_string(p.board_address);
    }
    return json + ", \"games\": " + number(p.games) + ", \"wins\": " + number(p.wins) +
           ", \"win_rate\": " + win_rate(p.wins, p.games) + ", \"points\": " + number(p.points) +
           ", \"last_played\": " + (date.empty() ? std::string("null") : "\"" + date + "\"") + "}";
}

// One board as a JSON object, with the same null for an unusable date as json_player.
std::string json_board(const WebBoardRow& b, int rank) {
    const std::string date = iso_date(b.last_date);
    return "{\"rank\": " + number(rank) + ", \"name\": " + json_string(b.name) +
           ", \"address\": " + json_string(b.address) + ", \"players\": " + number(b.players) +
           ", \"games\": " + number(b.games) + ", \"wins\": " + number(b.wins) +
           ", \"points\": " + number(b.points) +
           ", \"last_played\": " + (date.empty() ? std::string("null") : "\"" + date + "\"") + "}";
}

// Calls format(row, index) for each row; the index lets the caller work out a rank. The comma is
// written before every row but the first, so none trails at the end, which JSON forbids. No rows
// give "[]" on one line.
template <typename Row, typename Format>
std::string json_array(const std::vector<Row>& rows, Format format) {
    std::string json = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        json += std::string(i == 0 ? "\n" : ",\n") + "    " + format(rows[i], i);
    }
    return json + (rows.empty() ? "]" : "\n  ]");
}

// Reads text[at] and text[at + 1] without a length check, so the caller must have made sure both
// exist. On failure value is left as it was.
bool two_digits_at(std::string_view text, std::size_t at, int& value) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

}  // namespace

// Equal points share a rank and the next one skips ahead: points 50, 40, 40, 30 give 1, 2, 2, 4.
// Only neighbours are compared, so players with equal points must stand next to each other, as
// they do after sorting.
std::vector<int> web_ranks(const std::vector<WebPlayerRow>& players) {
    std::vector<int> ranks(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        const bool tied = i > 0 && players[i].points == players[i - 1].points;
        ranks[i] = tied ? ranks[i - 1] : static_cast<int>(i) + 1;
    }
    return ranks;
}

// Converts MM-DD-YY to YYYY-MM-DD, or returns an empty string when the text has another shape or
// its month or day is out of range. Callers take empty to mean "no date".
std::string iso_date(std::string_view mm_dd_yy) {
    int month = 0;
    int day = 0;
    int year = 0;
    // The length test has to come first: it short-circuits the rest, which index up to the eighth
    // character.
    if (mm_dd_yy.size() != 8 || mm_dd_yy[2] != '-' || mm_dd_yy[5] != '-' ||
        !two_digits_at(mm_dd_yy, 0, month) || !two_digits_at(mm_dd_yy, 3, day) ||
        !two_digits_at(mm_dd_yy, 6, year) || month < 1 || month > 12 || day < 1 || day > 31) {
        return {};
    }
    char iso[16];
    // Two-digit years turn at 80: 80 to 99 become 1980 to 1999, and 00 to 79 become 2000 to 2079.
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", (year >= 80 ? 1900 : 2000) + year, month, day);
    return iso;
}

std::string iso_date_time(const platform::DosDateTime& moment) {
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", moment.date.year,
                  moment.date.month, moment.date.day, moment.time.hour, moment.time.minute,
                  moment.time.second);
    return iso;
}

// Assembles the whole page in memory. Without players it shows a line of text in place of both
// table and chart, so leaders_chart is never asked to draw an empty one here.
std::string standings_page(const WebStandings& s) {
    // Escaped once here because each text is used twice, in the title and in the page header.
    const std::string name = html_text(s.name);
    const std::string heading = html_text(s.heading);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        name + " - " + heading + "</title>\n<style>\n" + palette_rules() + std::string(STYLE) +
        "</style>\n</head>\n<body>\n<main>\n<header>\n<h1>" + name +
        "</h1>\n<p class=\"heading\">" + heading +
        "</p>\n<p class=\"as-of\">As of <time datetime=\"" + iso_date_time(s.made) + "\">" +
        as_of_text(s.made) + "</time></p>\n</header>\n";
    html += "<section aria-labelledby=\"players-title\">\n<h2 id=\"players-title\">" +
            std::string(s.league ? "Players" : "Standings") + "</h2>\n";
    if (s.players.empty()) {
        html += "<p class=\"none\">No winners yet.</p>\n";
    } else {
        html += player_table(s) + leaders_chart(s);
    }
    html += "</section>\n";
    // A league without board rows gets no Boards section, whereas standings_json still writes an
    // empty "boards" array for it.
    if (s.league && !s.boards.empty()) {
        html +=
            "<section aria-labelledby=\"boards-title\">\n<h2 id=\"boards-title\">Boards</h2>\n" +
            board_table(s) + "</section>\n";
    }
    html += "<footer>Made by Zorvane.";
    // The link is relative, so the JSON file must lie in the same folder as the page; an empty
    // name leaves the sentence out.
    if (!s.json_file.empty()) {
        html += " The same as JSON: <a href=\"" + html_escaped_utf8(s.json_file) + "\">" +
                html_escaped_utf8(s.json_file) + "</a>.";
    }
    return html + "</footer>\n</main>\n</body>\n</html>\n";
}

std::string standings_json(const WebStandings& s) {
    const std::vector<int> ranks = web_ranks(s.players);
    // The first key tells a reader of the file which kind it is: "league" or "board", holding the
    // name.
    std::string json = "{\n  \"" + std::string(s.league ? "league" : "board") +
                       "\": " + json_string(s.name) + ",\n  \"generated\": \"" +
                       iso_date_time(s.made) + "\",\n";
    if (s.league) {
        json += "  \"boards\": " +
                json_array(s.boards,
                           [](const WebBoardRow& b, std::size_t i) {
                               return json_board(b, static_cast<int>(i) + 1);
                           }) +
                ",\n";
    }
    // The lambda takes ranks by index, so ranks must stay parallel to s.players.
    json += "  \"players\": " + json_array(s.players, [&](const WebPlayerRow& p, std::size_t i) {
                return json_player(s, p, ranks[i]);
            });
    return json + "\n}\n";
}

// Returns an empty string on success, otherwise the path and the reason in brackets, ready to
// follow "can't write". It stops at the first failure: files earlier in the list have been
// replaced by then, later ones are untouched.
std::string write_web_files(const std::string& dir,
                            const std::vector<std::pair<std::string_view, std::string>>& files) {
    if (std::string why = platform::make_directories(dir); !why.empty()) {
        return dir + " (" + why + ")";
    }
    // Adds the slash only when it is lacking, so "web" and "web/" both give "web/" before the file
    // name.
    const std::string folder = dir.ends_with('/') ? dir : dir + "/";
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + std::string(name);
        if (int error = platform::replace_file_whole(path, bytes); error != 0) {
            return path + " (" + dos_failure_text(platform::dos_error_code(error)) + ")";
        }
    }
    return {};
}

// Copies the standings table as it stands, in its order, so the table must be read and sorted
// beforehand. The caller supplies the time stamp.
WebStandings board_web_standings(const platform::DosDateTime& made) {
    WebStandings s;
    s.name = std::string(door_config().bbs_name.view());
    // A configuration without a board name would otherwise leave the title and main heading blank.
    if (s.name.empty()) s.name = "Zorvane";
    s.heading = std::string(BOARD_HEADING);
    s.json_file = std::string(WEB_JSON_FILE);
    s.made = made;
    const StandingsTable& table = standings_table();
    for (std::size_t i = 0; i < table.count; ++i) {
        const PlayerStats& entry = table.entries[i];
        // As the bulletins show it: no control character of a name an older door stored.
        s.players.push_back({without_controls(entry.name().view()),
                             entry.games_played(),
                             entry.games_won(),
                             entry.points(),
                             without_controls(entry.last_date().view()),
                             {},
                             {}});
    }
    return s;
}

namespace {

// The web folder zorvane.ini names beside the configuration file; empty when none (or when
// the file has a fault, which a visit from a drop file has named at its start already).
std::string web_folder() {
    const DoorSettingsResult settings =
        load_door_settings(door_settings_path(door_session().config_file.view()));
    return settings.ok() ? settings.settings.web_dir : std::string();
}

// Page and JSON come from the same snapshot with one time stamp, so they can't disagree about when
// they were made. Returns the fault text of write_web_files, empty on success.
std::string write_board_web(const std::string& dir) {
    const WebStandings s = board_web_standings(platform::dos_get_date_time());
    return write_web_files(
        dir, {{WEB_PAGE_FILE, standings_page(s)}, {WEB_JSON_FILE, standings_json(s)}});
}

}  // namespace

// Does nothing when no web folder is set. It doesn't read or sort the statistics, so it belongs
// after both steps. A failed write goes to error_exit.
void write_standings_web() {
    const std::string dir = web_folder();
    if (dir.empty()) return;
    if (std::string fault = write_board_web(dir); !fault.empty())
        error_exit("Can't write: " + fault);
}

// Makes the web files from the command line, without a game being played, and returns the exit
// code: 0 when both files are written, FATAL_EXIT_CODE after one line on standard error otherwise.
int run_web_once(std::string_view dir, const std::vector<std::string>& positional) {
    auto fail = [](const std::string& line) {
        platform::write_standard_error("doorgame: " + line + "\n");
        return FATAL_EXIT_CODE;
    };
    if (positional.size() > 1) return fail("--web takes at most a CONFIG_FILE besides its DIR");
    reset_game_records();
    // The configuration name has to be in the session before read_door_config is called; without
    // an argument it is zorvane.cfg.
    door_session().config_file =
        positional.empty() ? std::string_view("zorvane.cfg") : std::string_view(positional.front());
    try {
        // Kept outside the inner try, so that a missing configuration file is reported as a
        // failure and isn't mistaken for missing statistics.
        read_door_config();
        try {
            read_standings_table();
        } catch (const RuntimeError& failure) {
            // No statistics file yet: no players yet.
            if (failure.code != platform::DOS_FILE_NOT_FOUND) throw;
        }
        // Needed even though the records have just been read: they come in file order, while
        // web_ranks and the chart expect the highest points first.
        sort_standings();
    } catch (const RuntimeError& failure) {
        // An error that carries no file name is reported against the statistics file, so the
        // message always names one.
        const std::string file = failure.file.empty() ? std::string(STATS_FILE) : failure.file;
        return fail(file + ": " + dos_failure_text(failure.code));
    }
    if (std::string fault = write_board_web(std::string(dir)); !fault.empty()) {
        return fail("can't write " + fault);
    }
    return 0;
}
