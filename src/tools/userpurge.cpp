#include "tools/userpurge.h"

#include <string>

#include "tools/stats_file_tool.h"
#include "tools/tool_screen.h"

namespace {

constexpr int LIGHT_GREY = 7;
constexpr int LIGHT_GREEN = 10;
constexpr int LIGHT_CYAN = 11;
constexpr int WHITE = 15;

constexpr std::string_view BACKUP_FILE_NAME = "zorvane.bak";

// Positions (from 0) of last_date that make the key YYMMDD out of MM-DD-YY.
constexpr std::size_t KEY_POSITIONS[] = {6, 7, 0, 1, 3, 4};

bool is_yes(std::string_view answer) {
    return answer == "y" || answer == "Y";
}

// Asks whether to go on and for the date. False when the operator declines.
bool run_dialogue(std::string& purge_date) {
    screen_clear();
    screen_set_colour(LIGHT_CYAN);
    screen_show_line("This program will purge your ZORVANE Users file");
    screen_show_line("This purge will be done base on a date that you will be prompted for.");
    screen_show_line();
    screen_set_colour(LIGHT_GREEN);

    screen_show("Do you want to continue? ");
    std::string first = screen_read_answer().substr(0, 6);
    if (!is_yes(first)) return false;
    for (int i = 0; i < 4; ++i) screen_show_line();

    screen_show("Enter Date to purge from as YYMMDD ");
    purge_date = screen_read_answer().substr(0, 6);
    screen_show_line("The date you entered was " + purge_date);

    screen_show("Is this correct  (y/N) ");
    std::string confirmation = screen_read_answer().substr(0, 1);
    return is_yes(confirmation);
}

// Copies every whole record of zorvane.usr to zorvane.bak, a dot for each.
void back_up(const LockedStatsFile& usr) {
    ToolFile backup;
    create_tool_file(backup, BACKUP_FILE_NAME);
    PlayerStats record;
    while (read_record(usr.handle, record.bytes.data(), PLAYER_STATS_SIZE, STATS_FILE_NAME)) {
        write_record(backup.handle, record.bytes.data(), PLAYER_STATS_SIZE, BACKUP_FILE_NAME);
        screen_show(".");
    }
    // The purge reads the backup back, and it must outlast the file it replaces.
    close_tool_file(backup, true);
    screen_show_line();
    screen_show_line("Done!!!");
    screen_show_line();
}

// Writes the records of zorvane.bak dated after the purge date to the new zorvane.usr.
void purge(const LockedStatsFile& usr, std::string_view purge_date) {
    NewStatsFile fresh;
    begin_new_stats_file(fresh, usr);
    ToolFile backup;
    open_tool_file(backup, BACKUP_FILE_NAME);
    PlayerStats record;
    while (read_record(backup.handle, record.bytes.data(), PLAYER_STATS_SIZE, BACKUP_FILE_NAME)) {
        screen_show("User:  ");
        screen_show_file_text(record.name());
        screen_show("    ");
        screen_show_file_text(record.last_date());
        if (purge_keeps(purge_key(record), purge_date)) {
            // The record as its field values: a length byte past its capacity is clamped.
            PlayerStats saved = record;
            saved.set_name(record.name());
            saved.set_last_date(record.last_date());
            write_record(fresh.file.fd, saved.bytes.data(), PLAYER_STATS_SIZE, STATS_FILE_NAME);
            screen_show_line(" Saved ");
        } else {
            screen_show_line(" Purged ");
        }
    }
    close_tool_file(backup, false);
    put_new_stats_file_in_place(fresh);
}

}  // namespace

Text<6> purge_key(const PlayerStats& record) {
    Text<stats_layout::LAST_DATE_CAPACITY> positions = record.last_date_positions();
    Text<6> key;
    for (std::size_t p : KEY_POSITIONS) key.push_back(positions[p]);
    return key;
}

bool purge_keeps(std::string_view key, std::string_view purge_date) {
    // std::string_view compares char as unsigned char, byte by byte, shorter first on a tie.
    return key > purge_date;
}

int run_userpurge() {
    reset_tool_screen();
    screen_clear();
    screen_set_colour(LIGHT_GREY);

    std::string purge_date;
    if (!run_dialogue(purge_date)) {
        screen_set_colour(WHITE);
        screen_show_line("Aborted!!!");
        return 0;
    }

    screen_show("Backing up user file...");
    LockedStatsFile usr;
    if (!open_locked_stats_file(usr)) {
        screen_show_line("Zorvane user file not found");
        return 0;
    }
    back_up(usr);
    purge(usr, purge_date);
    return 0;
}
