// SPDX-License-Identifier: MIT
#include "game/standings.h"

#include <cstdlib>
#include <utility>

#include "door/door_log.h"
#include "game/board_screen.h"
#include "game/game_records.h"
#include "game/player_stats_file.h"
#include "game/standings_web.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/file_display.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/file_replace.h"
#include "platform/process/host_process.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"
#include "util/plain_name.h"
#include "util/program_end.h"
#include "util/text_utils.h"

namespace {

constexpr char DOUBLE_VERTICAL = '\xBA';
constexpr char DOUBLE_TOP_RIGHT = '\xBB';
constexpr char DOUBLE_BOTTOM_RIGHT = '\xBC';
constexpr char DOUBLE_BOTTOM_LEFT = '\xC8';
constexpr char DOUBLE_TOP_LEFT = '\xC9';
constexpr char DOUBLE_HORIZONTAL = '\xCD';

constexpr std::string_view FIRST_LINE = "\x1b[40m\x1b[2J\x1b[0m";
constexpr std::string_view TITLE = "Zorvane Statistics";
constexpr std::string_view HEADER =
    "User Name                     Games Played   Games Won  Percent     Points";
constexpr std::string_view NO_WINNERS = "No Winners yet!!!!";

// The box of the plain files and the colour bulletin holds 72 lines across; the colour work
// file's holds 74.
constexpr int NARROW_BOX = 72;
constexpr int WIDE_BOX = 74;

std::string box_top(int width) {
    return std::string(1, DOUBLE_TOP_LEFT) +
           std::string(static_cast<std::size_t>(width), DOUBLE_HORIZONTAL) + DOUBLE_TOP_RIGHT;
}

std::string box_bottom(int width) {
    return std::string(1, DOUBLE_BOTTOM_LEFT) +
           std::string(static_cast<std::size_t>(width), DOUBLE_HORIZONTAL) + DOUBLE_BOTTOM_RIGHT;
}

std::string date_line(const Text<8>& date, const Text<8>& time) {
    return "Date: " + date + std::string(48, ' ') + "Time: " + time;
}

// A standings file is built whole in memory and then put in place whole, so that a BBS
// showing the bulletin while a node rebuilds it never shows half of it.
struct StandingsFile {
    std::string name;
    std::string bytes;
    bool own = false;  // a work file: no other process reads it, so it is written directly
};

void text_write(StandingsFile& file, std::string_view text) {
    file.bytes += text;
}

void text_write_line(StandingsFile& file, std::string_view text) {
    file.bytes += text;
    file.bytes += "\r\n";
}

// The file is named in the fatal error, and so in $door.err: a link of another user, a FIFO,
// a directory or a full disk where a standings file should be.
[[noreturn]] void cant_write(const std::string& name, int code) {
    prepare_file_name(name);
    report_dos_error(code);
    error_exit("Can't write: " + name + " (" + dos_failure_text(code) + ")");
}

// Writes the bytes into the file created (or emptied) under the name: 0 or the DOS error.
int write_directly(const StandingsFile& file) {
    platform::DosResult created = platform::dos_create(file.name);
    if (!created.ok()) return created.error;
    const int handle = static_cast<int>(created.value);
    platform::DosResult written = platform::dos_write(handle, file.bytes.data(), file.bytes.size());
    platform::dos_close(handle);
    if (!written.ok()) return written.error;
    if (static_cast<std::size_t>(written.value) != file.bytes.size())
        return platform::DOS_DISK_FULL;
    return 0;
}

void put_in_place(const StandingsFile& file) {
    int code = 0;
    if (file.own || platform::is_device_name(file.name)) {
        // A work file is read by nobody but this door, so it is written where it lies (a
        // killed door leaves only the file of its own name, which the next door removes); a
        // bulletin named for a DOS device (NUL) goes to that device.
        code = write_directly(file);
    } else if (int error = platform::replace_file_whole(platform::host_path(file.name), file.bytes);
               error != 0) {
        code = platform::dos_error_code(error);
    }
    if (code != 0) cant_write(file.name, code);
}

void write_plain_header(StandingsFile& file, const std::string& date_time) {
    text_write_line(file, date_time);
    text_write_line(file, box_top(NARROW_BOX));
    std::string title = std::string(1, DOUBLE_VERTICAL) + std::string(29, ' ') + std::string(TITLE);
    title += std::string(73 - title.size(), ' ');
    text_write_line(file, title + DOUBLE_VERTICAL + ' ');
    text_write_line(file, box_bottom(NARROW_BOX));
    text_write_line(file, HEADER);
}

// The box's width decides the closing column of the title (74 or 76).
void write_colour_header(StandingsFile& file, const std::string& date_time, int box) {
    text_write_line(file, yellow() + date_time);
    text_write_line(file, red() + box_top(box));
    text_write(file, red() + DOUBLE_VERTICAL + std::string(26, ' '));
    text_write(file, cyan() + "   " + std::string(TITLE));
    std::size_t shown = 1 + 26 + 3 + TITLE.size();
    std::size_t closing_column = static_cast<std::size_t>(box) + 2;
    text_write_line(file,
                    red() + std::string(closing_column - 1 - shown, ' ') + DOUBLE_VERTICAL + ' ');
    text_write_line(file, red() + box_bottom(box));
    text_write_line(file, white() + std::string(HEADER));
}

// A number right-aligned in width characters (wider when it needs more).
std::string right_aligned(std::string_view digits, std::size_t width) {
    std::string text(digits);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string right_aligned(std::int64_t value, std::size_t width) {
    return right_aligned(std::to_string(value), width);
}

}  // namespace

std::string plain_work_file() {
    return std::string(WORK_FILE_PREFIX) + std::to_string(platform::process_id());
}

std::string colour_work_file() {
    return plain_work_file() + "g";
}

void remove_leftovers_of_killed_doors() {
    const std::string prefix(WORK_FILE_PREFIX);
    platform::remove_leftovers_of_gone_processes(
        ".", {{prefix, ""}, {prefix, "g"}, {prefix + "new", ".tmp"}});
    // A bulletin's temporary lies beside it: its name, a dot, the process number and ".tmp".
    const Text<255>& bulletin = door_config().bulletin_name;
    for (const std::string& name : {std::string(bulletin.view()), bulletin + "g"}) {
        std::string path = platform::host_path(name);
        if (path.empty()) continue;
        std::size_t slash = path.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        platform::remove_leftovers_of_gone_processes(dir, {{base + ".", ".tmp"}});
    }
}

std::string percent_text(std::int32_t won, std::int32_t played) {
    // Tenths of a percent, rounded half away from zero in exact integer arithmetic.
    std::int64_t tenths = 0;
    if (played != 0) {
        std::int64_t numerator = std::int64_t{won} * 1000;
        std::int64_t denominator = played;
        bool negative = (numerator < 0) != (denominator < 0);
        numerator = std::llabs(numerator);
        denominator = std::llabs(denominator);
        tenths = numerator / denominator;
        if (2 * (numerator % denominator) >= denominator) ++tenths;
        if (negative) tenths = -tenths;
    }
    std::int64_t magnitude = std::llabs(tenths);
    std::string digits = std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
    if (tenths < 0) digits.insert(0, "-");
    return right_aligned(digits, 6);
}

void sort_standings() {
    StandingsTable& table = standings_table();
    int n = table.count;
    bool swapped = false;
    do {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            auto& a = table.entries[static_cast<std::size_t>(i)];
            auto& b = table.entries[static_cast<std::size_t>(i + 1)];
            if (a.points() < b.points()) {
                std::swap(a, b);
                swapped = true;
            }
        }
        if (n > 1) --n;
    } while (swapped);
}

void read_standings_table() {
    StandingsTable& table = standings_table();
    table.count = 0;
    read_stats_winners([&](const PlayerStats& record) {
        table.entries[table.count++] = record;
        return table.count < STANDINGS_CAPACITY;
    });
}

void build_standings() {
    StandingsTable& table = standings_table();
    read_standings_table();
    if (!door_session().disconnect_flag) {
        clear_screen();
        for (int i = 0; i < 6; ++i) new_line();
        display_line(green() + centre_text("Hang on a second or two!!!"));
    }
    sort_standings();

    const Text<255>& bulletin = door_config().bulletin_name;
    StandingsFile plain_bulletin{std::string(bulletin.view()), {}};
    StandingsFile colour_bulletin{bulletin + "g", {}};
    StandingsFile plain_work{plain_work_file(), {}, true};
    StandingsFile colour_work{colour_work_file(), {}, true};

    text_write_line(plain_bulletin, FIRST_LINE);
    text_write_line(colour_bulletin, FIRST_LINE);

    std::string date_time = date_line(date_text(), time_text());
    write_plain_header(plain_bulletin, date_time);
    write_plain_header(plain_work, date_time);
    write_colour_header(colour_bulletin, date_time, NARROW_BOX);
    write_colour_header(colour_work, date_time, WIDE_BOX);

    for (std::size_t i = 0; i < table.count; ++i) {
        const PlayerStats& entry = table.entries[i];
        // A record an older door stored keeps its bytes; what every caller is shown holds no
        // control character of its name.
        std::string name(pad_text(without_controls(entry.name().view()), 24));
        std::string numbers = right_aligned(entry.games_played(), 6) + std::string(8, ' ') +
                              right_aligned(entry.games_won(), 6) + std::string(5, ' ') +
                              percent_text(entry.games_won(), entry.games_played()) + "%" +
                              right_aligned(entry.points(), 11);
        text_write_line(plain_bulletin, name + std::string(5, ' ') + numbers);
        for (StandingsFile* file : {&colour_bulletin, &plain_work, &colour_work}) {
            text_write_line(*file, green() + name + std::string(7, ' ') + numbers);
        }
    }
    // No row written (a 16-bit total of the wins could come round to 0 on a big board).
    if (table.count == 0) {
        text_write(plain_bulletin, std::string(15, ' ') + std::string(NO_WINNERS));
        for (StandingsFile* file : {&colour_bulletin, &plain_work, &colour_work}) {
            text_write(*file, std::string(15, ' ') + yellow() + std::string(NO_WINNERS));
        }
    }
    put_in_place(plain_bulletin);
    put_in_place(colour_bulletin);
    put_in_place(plain_work);
    put_in_place(colour_work);
    write_standings_web();
}

void review_standings() {
    clear_screen();
    caller_io().line_counter = 0;
    display_data_file(plain_work_file());
    wait_for_enter();
}

void show_final_score() {
    clear_screen();
    goto_xy(1, 10);
    display_line(red() + centre_text("Well " + door_session().caller_first_name +
                                     " you have won a total of " +
                                     int_to_text(session_score().session_points) + " points"));
    new_line();
    display_line(green() + centre_text("Try your luck again later."));
    for (int i = 0; i < 3; ++i) new_line();
    wait_for_enter();
    build_standings();
    for (int i = 0; i < 3; ++i) new_line();
    // One colour wrapper per expression: each changes the colour cache, and the operands of +
    // may be evaluated in any order.
    const auto ask = [] {
        std::string question = yellow() + "Would you like to review the point standings? ";
        display(question + white() + "(y/N) ");
    };
    PromptAgain again([&ask] {
        new_line();
        ask();
    });
    ask();
    Text<255> answer;
    input_line(answer, 1);
    upper_text(answer);
    if (answer == "Y") review_standings();
    offer_league_standings();
}

namespace {

// Asks whether to show the bulletin and shows it, paged, on Y; no question when the door
// directory holds no such bulletin.
void offer_bulletin(std::string_view bulletin, std::string_view what) {
    platform::DosFileInfo info;
    if (!platform::dos_stat(bulletin, info).ok() || !info.ordinary) return;
    const auto ask = [what] {
        new_line();
        std::string question =
            yellow() + "Would you like to review the " + std::string(what) + "? ";
        display(question + white() + "(y/N) ");
    };
    PromptAgain again(ask);
    ask();
    Text<255> answer;
    input_line(answer, 1);
    upper_text(answer);
    if (answer != "Y") return;
    clear_screen();
    caller_io().line_counter = 0;
    display_data_file(bulletin);
    wait_for_enter();
}

}  // namespace

void offer_league_standings() {
    offer_bulletin(LEAGUE_BULLETIN, "league standings");
    offer_bulletin(LEAGUE_RANKING_BULLETIN, "league's board ranking");
}
