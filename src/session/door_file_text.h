// SPDX-License-Identifier: MIT
// The small text files the door reads whole (drop files, the door directory settings file):
// read through the door's DOS file services with a bound on their size, then cut into lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Larger than any drop file or settings file a BBS or operator writes; a bigger file is not
// one of them and is refused before it is held in memory.
inline constexpr std::size_t DOOR_FILE_LIMIT = 64 * 1024;
// The longest path Linux opens (PATH_MAX less its NUL): a drop file's path is taken whole, never
// cut to the 64 characters of a DOS name, which would open another file.
inline constexpr std::size_t DOOR_FILE_NAME_LIMIT = 4095;
// The longest line the door's text reader keeps whole.
inline constexpr std::size_t DOOR_LINE_LIMIT = 255;

enum class DoorFileStatus { OK, MISSING, UNREADABLE, TOO_LARGE, NAME_TOO_LONG };

struct DoorFileBytes {
    DoorFileStatus status = DoorFileStatus::OK;
    std::string bytes;
};

// Opens the path (a DOS name or a host path, never cut) for reading and reads it whole. MISSING
// when no such file exists (no report); UNREADABLE when it exists but cannot be opened or read (the
// file services have reported the DOS error on the local console); TOO_LARGE past `limit` bytes.
DoorFileBytes read_door_file(std::string_view dos_name, std::size_t limit = DOOR_FILE_LIMIT);

// The lines of a text file as the door reads text: LF ends a line, every CR is dropped (so CR LF
// and LF alone both end lines), a Ctrl-Z ends the file. A last line without its LF counts.
std::vector<std::string> door_file_lines(std::string_view bytes);

// A line without the characters of code 32 or less at either end.
std::string_view trim_blanks(std::string_view text);
