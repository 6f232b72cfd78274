// SPDX-License-Identifier: MIT
#include "tools/userconvert.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "game/player_stats_record.h"
#include "platform/process/standard_streams.h"
#include "tools/stats_file_tool.h"

namespace {

constexpr std::string_view BACKUP_FILE_NAME = "zorvaneu.bak";

// Both text fields of the record at `bytes` have a length byte within their capacity; the
// fields lie at the same offsets in both layouts.
bool length_bytes_sound(const std::uint8_t* bytes) {
    using namespace stats_layout;
    return bytes[NAME_OFFSET] <= NAME_CAPACITY && bytes[LAST_DATE_OFFSET] <= LAST_DATE_CAPACITY;
}

// Looks at every whole record of the block as laid out in records of `size` bytes.
bool block_sound(const std::uint8_t* block, std::size_t bytes, std::size_t size) {
    // A tail shorter than one record is passed over, and an empty block counts as sound: 100 bytes
    // at size 44 are tested at 0 and 44, and the last 12 are left to the size test in
    // reads_only_as_current.
    for (std::size_t at = 0; at + size <= bytes; at += size) {
        if (!length_bytes_sound(block + at)) return false;
    }
    return true;
}

void refuse_current_file() {
    platform::write_standard_error(
        "zorvane.usr is already a file of 48-byte records: nothing converted, nothing "
        "changed\r\n");
}

}  // namespace

void add_to_layouts(StatsFileLayouts& seen, const std::uint8_t* block, std::size_t bytes) {
    // Each flag can only go from true to false, so one unsound record settles that layout for the
    // whole file.
    seen.old_sound = seen.old_sound && block_sound(block, bytes, LEGACY_PLAYER_STATS_SIZE);
    seen.current_sound = seen.current_sound && block_sound(block, bytes, PLAYER_STATS_SIZE);
    seen.size += bytes;
}

// A 96-byte file is two 48-byte records but leaves 8 bytes over at 44, so sound length bytes make
// it current. At 528 bytes both sizes divide evenly and only the length bytes decide. An empty
// file passes as both, which gives false, and is converted to an empty one.
bool reads_only_as_current(const StatsFileLayouts& seen) {
    const bool current = seen.size % PLAYER_STATS_SIZE == 0 && seen.current_sound;
    const bool old = seen.size % LEGACY_PLAYER_STATS_SIZE == 0 && seen.old_sound;
    return current && !old;
}

std::string_view userconvert_usage() {
    return "Converts zorvane.usr, in the current directory, from the older 44-byte records to\n"
           "the current 48-byte ones (points 0), keeping the old file as zorvaneu.bak. A file\n"
           "that is already of 48-byte records is left as it is (exit code 1).\n";
}

int run_userconvert() {
    LockedStatsFile usr;
    if (!open_locked_stats_file(usr)) {
        platform::write_standard_output("Zorvane user file not found\r\n");
        return 0;
    }

    // One reading of the file tells its layout and converts it; the new file is only put in
    // place (after the backup) once the whole file reads as the older layout.
    NewStatsFile fresh;
    begin_new_stats_file(fresh, usr);
    std::vector<std::uint8_t> block(TOOL_BLOCK_BYTES);
    std::vector<std::uint8_t> converted(block.size() / LEGACY_PLAYER_STATS_SIZE *
                                        PLAYER_STATS_SIZE);
    StatsFileLayouts seen;
    for (;;) {
        std::size_t got = read_block(usr.handle, block.data(), block.size(), STATS_FILE_NAME);
        add_to_layouts(seen, block.data(), got);
        std::size_t whole = got / LEGACY_PLAYER_STATS_SIZE;
        for (std::size_t i = 0; i < whole; ++i) {
            convert_legacy_bytes(block.data() + i * LEGACY_PLAYER_STATS_SIZE,
                                 converted.data() + i * PLAYER_STATS_SIZE);
        }
        write_block(fresh.file.fd, converted.data(), whole * PLAYER_STATS_SIZE, STATS_FILE_NAME);
        if (got < block.size()) break;
    }
    if (reads_only_as_current(seen)) {
        refuse_current_file();
        return USERCONVERT_REFUSED_EXIT_CODE;
    }
    // The only copy of the old records once the new file is in place.
    const auto old_records = static_cast<std::int64_t>(seen.size / LEGACY_PLAYER_STATS_SIZE);
    keep_backup(usr, old_records * static_cast<std::int64_t>(LEGACY_PLAYER_STATS_SIZE),
                BACKUP_FILE_NAME);
    put_new_stats_file_in_place(fresh);
    return 0;
}
