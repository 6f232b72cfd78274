// SPDX-License-Identifier: MIT
// The drop files today's BBSes write for a door: DOOR32.SYS (11 lines) and DOOR.SYS (up to 52
// lines). Each reader takes the file's bytes and gives the caller and the visit as a plain
// record, or one line naming the file and the line that is wrong. PCBOARD.SYS keeps its own
// reader (pcboard_sys.h); drop_file_kind only tells it apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

enum class DropFileKind : std::uint8_t { UNKNOWN, DOOR32_SYS, DOOR_SYS, PCBOARD_SYS };

// How the caller reaches the door, as the file tells it. No drop file ever puts the caller at
// the operator's console: what the file calls a local link (DOOR32.SYS comm type 0, DOOR.SYS
// COM0) is, on Linux, a caller on the door's standard input and output, and so is a socket
// link without a handle (line 2 empty or negative). Only the command line makes a console visit.
enum class CallerLink : std::uint8_t {
    STDIO,   // the caller is on standard input and output
    SERIAL,  // on the serial line the environment names for COM1 (JAMCOM1), else stdio
    SOCKET,  // on the inherited descriptor `handle`
};

// Numbers the door keeps in its 16-bit fields.
inline constexpr std::int16_t DROP_NUMBER_MAX = 32767;

// A time left above a day is no caller's: the BBS means a caller without a time limit.
inline constexpr std::int64_t NO_LIMIT_ABOVE_MINUTES = 1440;

// Which of the drop file's names the door shows other callers (zorvane.ini's public_name).
enum class PublicName : std::uint8_t { ALIAS, REAL };

struct DropFileSession {
    DropFileKind kind = DropFileKind::UNKNOWN;
    // Names are code page 437 bytes as the BBS wrote them without their control characters
    // and escape sequences (without_controls), blanks at either end removed, cut to the door's
    // name capacity.
    Text<30> real_name;
    Text<30> alias;
    // The name the BBS knows the caller by, for its own files (the caller log, PCBOARD.SYS):
    // the real name, or the alias when the real name is empty.
    Text<30> caller_name;
    // Its first word.
    Text<20> first_name;
    // Minutes left this call; negative figures count as 0. A figure above a day means no time
    // limit: no_time_limit is set and minutes_left is 32767.
    std::int16_t minutes_left = 0;
    bool no_time_limit = false;
    // DOOR.SYS only: the caller's times on (line 16; 0 when no number) and the last date he
    // called (line 17, MM-DD-YY or MM-DD-YYYY) as YYMMDD, empty when it is no such date.
    std::int16_t times_on = 0;
    Text<6> last_date_yymmdd;
    std::int16_t node = 0;
    bool ansi = false;
    std::int16_t security = 0;
    // Where the caller calls from (DOOR.SYS only), cut to the USERS record's 24 characters.
    Text<24> where_from;
    CallerLink link = CallerLink::STDIO;
    // The inherited descriptor of a SOCKET link; -1 otherwise.
    int handle = -1;
    // A SOCKET link whose line 2 is no handle at all (not a number, or out of range): the line
    // to show when nothing on the command line names the caller's line instead (-H wins over
    // line 2 whatever it holds). `handle` is then -1.
    std::string handle_error;
    // The line's speed as the BBS gives it; 0 when it gives none or no number.
    std::uint32_t baud = 0;
};

// The name other callers see (the standings, the bulletins, the statistics record, the
// operator's list of nodes): the alias, or the real name when the alias is empty; with REAL the
// real name, or the alias when the real name is empty.
Text<30> public_caller_name(const DropFileSession& session, PublicName choice);
// The name the door greets the caller by: the alias whole when it is the public name, else
// the real name's first word.
Text<20> greeting_name(const DropFileSession& session, PublicName choice);

struct DropFileResult {
    DropFileSession session;
    // Empty when the file was read; otherwise the one line to show, such as
    // "DOOR32.SYS line 9: time left is not a number".
    std::string error;
    bool ok() const { return error.empty(); }
};

// Which drop file a path names, by its last component in any letter case (door32.sys and
// DOOR32.SYS alike); both / and \ separate components.
DropFileKind drop_file_kind(std::string_view path);
// "DOOR32.SYS", "DOOR.SYS", "PCBOARD.SYS", or "" for UNKNOWN.
std::string_view drop_file_kind_name(DropFileKind kind);

// The readers over the file's bytes. `label` names the file in the error line.
DropFileResult parse_door32_sys(std::string_view bytes, std::string_view label = "DOOR32.SYS");
DropFileResult parse_door_sys(std::string_view bytes, std::string_view label = "DOOR.SYS");

// Reads the DOOR32.SYS or DOOR.SYS the path names through the door's file services (at most
// DOOR_FILE_LIMIT bytes) and hands its bytes to its reader; errors name the path.
DropFileResult read_drop_file(std::string_view path);
