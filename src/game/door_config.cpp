// SPDX-License-Identifier: MIT
#include "game/door_config.h"

#include "door/door_log.h"
#include "session/door_session.h"
#include "util/dos_text_file.h"
#include "util/program_end.h"
#include "util/text_utils.h"

namespace {

// The line's number; one too large for 16 bits counts as the largest there is, so that a
// big number never turns into a negative limit.
std::int16_t config_number(const Text<255>& line) {
    std::int32_t value = text_to_long(line);
    return value > 32767 ? std::int16_t{32767} : static_cast<std::int16_t>(value);
}

}  // namespace

DoorConfig door_config_from_lines(const ConfigLines& lines) {
    DoorConfig config;
    config.games_per_session = config_number(lines[5]);
    config.plays_per_day = config_number(lines[7]);
    if (config.plays_per_day == 0) config.plays_per_day = DEFAULT_PLAYS_PER_DAY;
    if (config.games_per_session == 0) config.games_per_session = DEFAULT_GAMES_PER_SESSION;
    config.bulletin_name = lines[6].empty() ? Text<255>(DEFAULT_BULLETIN) : lines[6];
    config.bbs_name = lines[1];
    return config;
}

void read_door_config() {
    DosTextFile file;
    assign_dos_text(file, door_session().config_file);
    // The door reports it in the words of every start; --web names the file itself.
    if (int status = text_open_read(file); status != 0)
        throw RuntimeError{status, 0, 0, std::string(door_session().config_file.view()),
                           config_failure_text(status)};
    ConfigLines lines;
    for (Text<255>& line : lines) text_read_line(file, line);
    text_close(file);
    door_config() = door_config_from_lines(lines);
}
