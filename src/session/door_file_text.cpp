// SPDX-License-Identifier: MIT
#include "session/door_file_text.h"

#include <array>

#include "util/dos_file_services.h"

DoorFileBytes read_door_file(std::string_view dos_name, std::size_t limit) {
    DoorFileBytes result;
    if (dos_name.size() > DOOR_FILE_NAME_LIMIT) {
        result.status = DoorFileStatus::NAME_TOO_LONG;
        return result;
    }
    // Asked before opening, so that an absent file gives MISSING without the error report a failed
    // open makes.
    if (!path_exists(dos_name)) {
        result.status = DoorFileStatus::MISSING;
        return result;
    }
    const int handle = file_open_path(dos_name, FILE_READ);
    if (handle < 0) {
        result.status = DoorFileStatus::UNREADABLE;
        return result;
    }
    std::array<char, 4096> chunk{};
    for (;;) {
        const int got = file_read(handle, chunk.data(), static_cast<std::uint16_t>(chunk.size()));
        if (got < 0) {
            result.status = DoorFileStatus::UNREADABLE;
            break;
        }
        if (got == 0) break;
        // The limit itself still passes: with the default, 65536 bytes are OK and 65537 are
        // TOO_LARGE. At most one chunk beyond the limit is held.
        result.bytes.append(chunk.data(), static_cast<std::size_t>(got));
        // One byte past the limit is enough to know; the rest is never read.
        if (result.bytes.size() > limit) {
            result.status = DoorFileStatus::TOO_LARGE;
            break;
        }
    }
    file_close(handle);
    // A failure part-way leaves no partial text for a caller to take as the whole file.
    if (result.status != DoorFileStatus::OK) result.bytes.clear();
    return result;
}

// "a\r\nb\x1ac" gives "a" and "b": the Ctrl-Z stops the loop, and the unfinished line before it is
// still added below.
std::vector<std::string> door_file_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\x1a') break;
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is emptied before the next line.
            line.clear();
            continue;
        }
        line.push_back(c);
    }
    // "a\n" gives one line and "a\n\n" two, the second empty.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The casts keep bytes of 128 and above from counting as negative and being trimmed. The result
// points into the caller's text and lives no longer than it.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}
