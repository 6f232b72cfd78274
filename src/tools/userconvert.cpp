#include "tools/userconvert.h"

#include <string_view>

#include "game/player_stats_record.h"
#include "platform/process/standard_streams.h"
#include "tools/stats_file_tool.h"

namespace {

constexpr std::string_view BACKUP_FILE_NAME = "zorvaneu.bak";

}  // namespace

int run_userconvert() {
    LockedStatsFile usr;
    if (!open_locked_stats_file(usr)) {
        platform::write_standard_output("Zorvane user file not found\r\n");
        return 0;
    }

    LegacyPlayerStats old;
    {
        ToolFile backup;
        create_tool_file(backup, BACKUP_FILE_NAME);
        while (
            read_record(usr.handle, old.bytes.data(), LEGACY_PLAYER_STATS_SIZE, STATS_FILE_NAME)) {
            write_record(backup.handle, old.bytes.data(), LEGACY_PLAYER_STATS_SIZE,
                         BACKUP_FILE_NAME);
        }
        // The only copy of the old records once the new file is in place.
        close_tool_file(backup, true);
    }

    NewStatsFile fresh;
    begin_new_stats_file(fresh, usr);
    ToolFile backup;
    open_tool_file(backup, BACKUP_FILE_NAME);
    while (
        read_record(backup.handle, old.bytes.data(), LEGACY_PLAYER_STATS_SIZE, BACKUP_FILE_NAME)) {
        PlayerStats converted = convert_legacy_record(old);
        write_record(fresh.file.fd, converted.bytes.data(), PLAYER_STATS_SIZE, STATS_FILE_NAME);
    }
    close_tool_file(backup, false);
    put_new_stats_file_in_place(fresh);
    return 0;
}
