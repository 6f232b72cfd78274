// SPDX-License-Identifier: MIT
#include "session/pcboard_dat.h"

#include <cstdint>
#include <string>

#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "session/pcboard_dat_table.h"
#include "util/local_console.h"

namespace {

constexpr char COMMENT_CHAR = '#';
constexpr std::size_t SETTING_TEXT_LENGTH = 254;
constexpr std::size_t NUMBER_FIELD_LENGTH = 9;

// Drops lines that begin with '#' and returns the first other line, which may be empty. There is
// no other way out of the loop, so the source must go on giving a line without '#' after its last
// real one.
Text<255> skipping_read(const std::function<Text<255>()>& next_line) {
    for (;;) {
        Text<255> line = next_line();
        if (line.empty() || line[0] != COMMENT_CHAR) return line;
    }
}

// A line can hold 255 characters but a setting keeps 254, so a completely full line loses its last
// character.
Text<255> setting_text(const Text<255>& line) {
    return Text<255>(line.view().substr(0, SETTING_TEXT_LENGTH));
}

// The two colour parts go back to the caller instead of into the session, because they stand on
// separate lines and are joined only after the walk. Fields without a case are read and dropped.
void store_text(DatField field, int line_number, const Text<255>& line, Text<255>& colour_first,
                Text<255>& colour_second) {
    DoorSession& s = door_session();
    BbsSettings& b = s.bbs;
    const Text<255> text = setting_text(line);
    switch (field) {
        case DatField::SYSOP_NAME:
            b.sysop_name = text;
            break;
        case DatField::USERS_PATH:
            b.users_path = text;
            break;
        case DatField::CALLER_LOG_PATH:
            b.caller_log_path = text;
            break;
        case DatField::NODE_STATUS_PATH:
            b.node_status_path = text;
            break;
        case DatField::CLOSING_FILE:
            b.closing_file = text;
            break;
        case DatField::COM_PORT:
            // Parsed from the whole line; the result is a number in the session itself, not a text
            // among the BBS settings.
            s.com_port = dat_com_port(line);
            break;
        case DatField::OFFHOOK_COMMAND:
            b.offhook_command = text;
            break;
        case DatField::NODE_ID:
            b.node_id = text;
            break;
        case DatField::ARCHIVE_EXT:
            b.archive_ext = text;
            break;
        case DatField::FUNCTION_KEY:
            b.function_key_texts[line_number - 97] = text;
            break;
        case DatField::COLOUR_SECOND:
            colour_second = text;
            break;
        case DatField::COLOUR_FIRST:
            colour_first = text;
            break;
        case DatField::EVENT_TIME:
            b.event_time = text;
            break;
        case DatField::PRINTER_NUMBER:
            b.printer_number = text;
            break;
        default:
            break;
    }
}

void store_flag(DatField field, bool on) {
    DoorSession& s = door_session();
    BbsSettings& b = s.bbs;
    switch (field) {
        case DatField::LOCAL_GRAPHICS:
            b.local_graphics = on;
            break;
        case DatField::IGNORE_CTS:
            s.ignore_cts = on;
            break;
        case DatField::HANGUP_AT_LOGOFF:
            b.hangup_at_logoff = on;
            break;
        case DatField::ACCEPT_ALL_CHARS:
            b.accept_all_chars = on;
            break;
        case DatField::EXIT_FLAG_AT_LOGOFF:
            b.exit_flag_at_logoff = on;
            break;
        case DatField::CHECK_EXPIRY:
            b.check_expiry = on;
            break;
        case DatField::MULTI_NODE:
            b.multi_node = on;
            break;
        case DatField::EVENT_ACTIVE:
            b.event_active = on;
            break;
        case DatField::EVENT_NO_REDUCE:
            b.event_no_reduce = on;
            break;
        default:
            break;
    }
}

void store_number(DatField field, std::int16_t value) {
    BbsSettings& b = door_session().bbs;
    switch (field) {
        case DatField::INACTIVITY_MINUTES:
            b.inactivity_minutes = value;
            break;
        case DatField::EVENT_LEAD_MINUTES:
            b.event_lead_minutes = value;
            break;
        default:
            break;
    }
}

}  // namespace

// Only the first character counts, and case matters: "-1" and "Yes" are on, while "y", "1", " Y"
// and an empty line are off.
bool dat_flag(std::string_view line) {
    return !line.empty() && (line[0] == '-' || line[0] == 'Y');
}

std::int16_t dat_number(std::string_view line) {
    // Leading blanks use up part of the nine characters: eight blanks followed by "123" read as 1.
    line = line.substr(0, std::min(line.size(), NUMBER_FIELD_LENGTH));
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    // An empty or blank field, or a sign with nothing after it, counts as 0.
    if (i == line.size()) return 0;
    std::int32_t value = 0;
    for (; i < line.size(); ++i) {
        // One wrong character voids the whole number, even a trailing blank: "12 " gives 0, not
        // 12.
        if (line[i] < '0' || line[i] > '9') return 0;
        value = value * 10 + (line[i] - '0');
        // 32768 must pass here because "-32768" is a valid value; without the minus sign it is
        // turned into 0 after the loop.
        if (value > 32768) return 0;
    }
    if (negative) value = -value;
    if (value > 32767) return 0;
    return static_cast<std::int16_t>(value);
}

std::int16_t dat_com_port(std::string_view line) {
    // Only the fourth character counts: COM1, COM2 or NONE. A shorter line names no port and
    // keeps the port the door had (COM1 at start).
    if (line.size() < 4) return door_session().com_port;
    if (line[3] == 'E') return -1;
    // "COM1" gives '1' - '1' = 0 and "COM2" gives 1. The unsigned cast keeps bytes above 127 from
    // counting as negative where char is signed.
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(line[3]) - '1');
}

bool dat_version_ok(std::string_view line) {
    // The length test comes first so that a short line fails the check instead of being indexed
    // past its end.
    return line.size() >= 22 && line[20] == '1' && line[21] == '4';
}

void apply_pcboard_dat(const std::function<Text<255>()>& next_line) {
    DoorSession& s = door_session();
    Text<255> colour_first;
    Text<255> colour_second;
    for (int n = 1; n <= PCBOARD_DAT_LINES; ++n) {
        const DatLine& entry = PCBOARD_DAT_TABLE[n];
        // A PLAIN entry keeps a line that starts with '#' as its value; skipping it there would
        // shift every later setting by one line.
        Text<255> line = entry.read == DatRead::SKIPPING ? skipping_read(next_line) : next_line();
        // Handled before the switch because the table marks this line as TEXT. A mismatch only
        // prints the warning, and reading goes on.
        if (entry.field == DatField::VERSION) {
            if (!dat_version_ok(line))
                console_write_line("Warning: DOOR not tested with this version of PCBoard!");
            continue;
        }
        switch (entry.kind) {
            case DatKind::TEXT:
                store_text(entry.field, n, line, colour_first, colour_second);
                break;
            case DatKind::FLAG:
                store_flag(entry.field, dat_flag(line));
                break;
            case DatKind::NUMBER:
                store_number(entry.field, dat_number(line));
                break;
            case DatKind::IGNORED:
                break;
        }
    }
    Text<8> colour(colour_first + ";" + colour_second);
    caller_io().colour_table[0] = colour;
    s.bbs.highest_conference = 0;
}
