// SPDX-License-Identifier: MIT
// The program's own place on the host and the host-path file services that lay out a door
// directory from the installed files (`doorgame --init`). DOS had no counterpart: these take
// host paths as they stand, never DOS names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The running program's own file (/proc/self/exe); empty when the host cannot tell.
std::string own_program_path();

enum class PathKind : std::uint8_t { MISSING, DIRECTORY, REGULAR_FILE, OTHER };
// What is at a host path, following symbolic links.
PathKind path_kind(std::string_view path);

// Creates a directory and any missing directories above it (mode 0777 less the umask). Empty
// on success (also when it is already a directory), otherwise why not, as one short text.
std::string make_directories(std::string_view path);

// The absolute form of an existing path with its links resolved; the path as given when the
// host cannot tell.
std::string absolute_path(std::string_view path);

// Whether the path itself (not what it leads to) is a symbolic link.
bool is_symbolic_link(std::string_view path);

enum class CopyOutcome : std::uint8_t { COPIED, KEPT, FOREIGN_LINK, FAILED };
struct CopyResult {
    CopyOutcome outcome = CopyOutcome::FAILED;
    std::string error;  // why, for FAILED; whose link, for FOREIGN_LINK ("user nobody")
};
// Copies a file to a new one (mode 0666 less the umask). Never replaces anything: when `to`
// exists in any form (a file, a directory, a dangling link) the result is KEPT, or
// FOREIGN_LINK when it is a symbolic link of a user other than this program's or root (left
// alone and never followed). A copy that fails half-way removes what it wrote.
CopyResult copy_to_new_file(std::string_view from, std::string_view to);
// Writes a new file with these bytes, executable (mode 0777 less the umask) or not (0666).
// Never replaces anything, as copy_to_new_file.
CopyResult write_new_file(std::string_view to, std::string_view bytes, bool executable);

// The name of the user this program runs as (its effective user), or "uid N" when the host's
// user database has no name for it.
std::string own_user_name();
// The name of the user with this number, or "uid N" when the user database has none.
std::string user_name_of(std::uint32_t uid);
// The name of the user who owns what is at a host path; empty when there is nothing there.
std::string path_owner_name(std::string_view path);

}  // namespace platform
