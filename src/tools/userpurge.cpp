// SPDX-License-Identifier: MIT
#include "tools/userpurge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

using stats_layout::LAST_DATE_CAPACITY;
using stats_layout::LAST_DATE_OFFSET;
using stats_layout::NAME_CAPACITY;
using stats_layout::NAME_OFFSET;

// The text of the field at `offset` of the record at `bytes`, its length clamped to the
// capacity, where it lies.
std::string_view text_field(const std::uint8_t* bytes, std::size_t offset, std::size_t capacity) {
    return {reinterpret_cast<const char*>(bytes + offset + 1),
            std::min<std::size_t>(bytes[offset], capacity)};
}

// The purge key of the record at `bytes`.
std::array<char, 6> key_of(const std::uint8_t* bytes) {
    std::array<char, 6> key;
    const std::uint8_t* positions = bytes + LAST_DATE_OFFSET + 1;
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(positions[KEY_POSITIONS[i]]);
    }
    return key;
}

// purge_keeps for the key of the record at `bytes`, read where it lies rather than gathered.
bool record_kept(const std::uint8_t* bytes, std::string_view purge_date) {
    const std::uint8_t* positions = bytes + LAST_DATE_OFFSET + 1;
    const std::size_t common = std::min<std::size_t>(6, purge_date.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned k = positions[KEY_POSITIONS[i]];
        const auto d = static_cast<unsigned char>(purge_date[i]);
        if (k != d) return k > d;
    }
    return purge_date.size() < 6;
}

// The purge's line of the record at `bytes`: "User:  ", its name, four spaces, its date and
// the verdict (" Saved " or " Purged "). Plain output takes the line in one piece, built with
// copies of fixed sizes (a record always holds the full capacity of both fields).
void screen_show_user_line(const std::uint8_t* bytes, std::string_view verdict) {
    const std::string_view name = text_field(bytes, NAME_OFFSET, NAME_CAPACITY);
    const std::string_view date = text_field(bytes, LAST_DATE_OFFSET, LAST_DATE_CAPACITY);
    if (tool_screen().terminal) {
        screen_show("User:  ");
        screen_show_file_text(name);
        screen_show("    ");
        screen_show_file_text(date);
        screen_show_line(verdict);
        return;
    }
    // Written straight into the screen's buffer, at most the longest line's bytes, and cut back
    // to what the line holds.
    constexpr std::size_t MOST_VERDICT = 8;
    constexpr std::size_t LONGEST = 7 + NAME_CAPACITY + 4 + LAST_DATE_CAPACITY + MOST_VERDICT + 2;
    std::string& out = tool_screen().pending;
    const std::size_t start = out.size();
    out.resize(start + LONGEST);
    char* line = out.data() + start;
    std::size_t n = 0;
    std::memcpy(line, "User:  ", 7);
    n += 7;
    std::memcpy(line + n, bytes + NAME_OFFSET + 1, NAME_CAPACITY);
    n += name.size();
    std::memcpy(line + n, "    ", 4);
    n += 4;
    std::memcpy(line + n, bytes + LAST_DATE_OFFSET + 1, LAST_DATE_CAPACITY);
    n += date.size();
    verdict.copy(line + n, MOST_VERDICT);
    n += verdict.size();
    line[n++] = '\r';
    line[n++] = '\n';
    out.resize(start + n);
}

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

// The line of dots that shows the backup's progress: one dot per record up to 50 records, and
// 50 dots, each for a fiftieth of the records, for a larger file.
constexpr std::int64_t MOST_DOTS = 50;

struct DotLine {
    std::int64_t records = 0;  // whole records in the file
    std::int64_t shown = 0;    // dots on the screen

    std::int64_t total() const { return records < MOST_DOTS ? records : MOST_DOTS; }
    // Shows the dots due once `copied` records are copied.
    void show_up_to(std::int64_t copied) {
        if (records == 0) return;
        if (copied > records) copied = records;
        const std::int64_t due = copied * total() / records;
        if (due <= shown) return;
        screen_show(std::string(static_cast<std::size_t>(due - shown), '.'));
        screen_flush();
        shown = due;
    }
};

// Keeps every whole record of zorvane.usr as zorvane.bak, with the line of dots.
void back_up(const LockedStatsFile& usr) {
    DotLine dots;
    dots.records =
        tool_file_size(usr.handle, STATS_FILE_NAME) / static_cast<std::int64_t>(PLAYER_STATS_SIZE);
    keep_backup(usr, dots.records * static_cast<std::int64_t>(PLAYER_STATS_SIZE), BACKUP_FILE_NAME);
    dots.show_up_to(dots.records);
    screen_show_line();
    screen_show_line("Done!!!");
    screen_show_line();
    screen_flush();
}

// Writes the records of zorvane.usr dated after the purge date to the new zorvane.usr, a block
// at a time: the block's kept records first, then its screen lines. The backup holds the same
// records, so the file is read once.
void purge(const LockedStatsFile& usr, std::string_view purge_date,
           std::vector<std::uint8_t>& block) {
    NewStatsFile fresh;
    begin_new_stats_file(fresh, usr);
    rewind_tool_file(usr.handle, STATS_FILE_NAME);
    std::vector<std::uint8_t> kept(block.size());
    tool_screen().pending.reserve(block.size() / PLAYER_STATS_SIZE * 64);
    for (;;) {
        std::size_t got = read_block(usr.handle, block.data(), block.size(), STATS_FILE_NAME);
        std::size_t whole = got / PLAYER_STATS_SIZE;
        std::size_t kept_bytes = 0;
        for (std::size_t i = 0; i < whole; ++i) {
            const std::uint8_t* bytes = block.data() + i * PLAYER_STATS_SIZE;
            if (record_kept(bytes, purge_date)) {
                // The record as its field values: a length byte past its capacity is clamped.
                std::uint8_t* saved = kept.data() + kept_bytes;
                std::memcpy(saved, bytes, PLAYER_STATS_SIZE);
                kept_bytes += PLAYER_STATS_SIZE;
                saved[NAME_OFFSET] = std::min<std::uint8_t>(saved[NAME_OFFSET], NAME_CAPACITY);
                saved[LAST_DATE_OFFSET] =
                    std::min<std::uint8_t>(saved[LAST_DATE_OFFSET], LAST_DATE_CAPACITY);
                screen_show_user_line(bytes, " Saved ");
            } else {
                screen_show_user_line(bytes, " Purged ");
            }
        }
        write_block(fresh.file.fd, kept.data(), kept_bytes, STATS_FILE_NAME);
        screen_flush();
        if (got < block.size()) break;
    }
    put_new_stats_file_in_place(fresh);
}

}  // namespace

Text<6> purge_key(const PlayerStats& record) {
    const std::array<char, 6> key = key_of(record.bytes.data());
    return Text<6>(std::string_view(key.data(), key.size()));
}

bool purge_keeps(std::string_view key, std::string_view purge_date) {
    // Byte by byte as unsigned values; on a tie the shorter text is the smaller one.
    const std::size_t common = std::min(key.size(), purge_date.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto k = static_cast<unsigned char>(key[i]);
        const auto d = static_cast<unsigned char>(purge_date[i]);
        if (k != d) return k > d;
    }
    return key.size() > purge_date.size();
}

namespace {

// What waits on the screen goes out however the run ends, before any error report.
struct ScreenFlushAtEnd {
    ScreenFlushAtEnd() = default;
    ScreenFlushAtEnd(const ScreenFlushAtEnd&) = delete;
    ScreenFlushAtEnd& operator=(const ScreenFlushAtEnd&) = delete;
    ~ScreenFlushAtEnd() { screen_flush(); }
};

}  // namespace

std::string_view userpurge_usage() {
    return "Removes from zorvane.usr, in the current directory, every player whose last play\n"
           "is on or before a date it asks for (YYMMDD), after copying the whole file to\n"
           "zorvane.bak. It asks before it changes anything.\n";
}

int run_userpurge() {
    reset_tool_screen();
    ScreenFlushAtEnd flush_at_end;
    screen_clear();
    screen_set_colour(LIGHT_GREY);

    std::string purge_date;
    if (!run_dialogue(purge_date)) {
        screen_set_colour(WHITE);
        screen_show_line("Aborted!!!");
        return 0;
    }

    screen_show("Backing up user file...");
    // Shown while the lock is awaited.
    screen_flush();
    LockedStatsFile usr;
    if (!open_locked_stats_file(usr)) {
        screen_show_line("Zorvane user file not found");
        return 0;
    }
    std::vector<std::uint8_t> block(TOOL_BLOCK_BYTES);
    back_up(usr);
    purge(usr, purge_date, block);
    return 0;
}
