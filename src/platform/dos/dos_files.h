// SPDX-License-Identifier: MIT
// DOS file services by handle (INT 21h) over the host's files. A DOS handle is the host file
// descriptor, so other platform code (the statistics file's record lock) works on the same
// handle. Every name is a DOS name, turned into a host path by host_path(). Errors are DOS
// error codes made from errno (dos_error_code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// DOS error codes the door names in its reports.
inline constexpr int DOS_FILE_NOT_FOUND = 2;
inline constexpr int DOS_PATH_NOT_FOUND = 3;
inline constexpr int DOS_TOO_MANY_FILES = 4;
inline constexpr int DOS_ACCESS_DENIED = 5;
inline constexpr int DOS_INVALID_HANDLE = 6;
inline constexpr int DOS_SHARING_VIOLATION = 32;
inline constexpr int DOS_DISK_FULL = 39;

// Access modes of INT 21h 3Dh (the low bits of AL).
inline constexpr int DOS_OPEN_READ = 0;
inline constexpr int DOS_OPEN_WRITE = 1;
inline constexpr int DOS_OPEN_READ_WRITE = 2;

// Seek methods of INT 21h 42h.
inline constexpr int DOS_SEEK_START = 0;
inline constexpr int DOS_SEEK_CURRENT = 1;
inline constexpr int DOS_SEEK_END = 2;

// What a service returns: on success (error 0) the handle, byte count or new position; on
// failure the DOS error code, as the carry flag and AX of the real service.
struct DosResult {
    std::int64_t value = 0;
    int error = 0;
    bool ok() const { return error == 0; }
};

// The DOS error code for an errno value: ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4,
// EACCES/EPERM/EISDIR/EROFS/EEXIST 5, EBADF 6, ETXTBSY/EBUSY 32 (sharing violation),
// ENOSPC/EDQUOT 39 (disk full); any other errno keeps a code of its own, 1000 + errno.
int dos_error_code(int errno_value);

// INT 21h 3Dh: opens an existing file with sharing deny-none, never waiting. Anything but a
// regular file (a directory, a FIFO, a device) is refused (access denied), except the
// devices NUL and the printers; a printer opened for writing is added to at its end and its
// plain file is made when missing. Opened for writing, the name follows a symbolic link only
// when it belongs to this program's user or root (write_place.h); another's is access denied.
// The handle is not inherited by programs the door runs.
[[nodiscard]] DosResult dos_open(std::string_view dos_name, int access);
// INT 21h 3Ch with normal attributes: creates the file, or truncates an existing one. A
// directory, FIFO, socket or device is refused (access denied), never waited on, and so is a
// symbolic link of another user than this program's or root (write_place.h). A DOS device
// (NUL, a printer) is opened for writing instead, never truncated.
[[nodiscard]] DosResult dos_create(std::string_view dos_name);
// INT 21h 3Fh: reads up to count bytes; 0 at end of file. A handle not open for reading is
// access denied (5), one not open at all an invalid handle (6).
[[nodiscard]] DosResult dos_read(int handle, void* buffer, std::size_t count);
// INT 21h 40h: writes count bytes (a short host write is continued until all are written or
// the host reports an error). value is the number of bytes written. A handle not open for
// writing is access denied (5).
[[nodiscard]] DosResult dos_write(int handle, const void* buffer, std::size_t count);
// INT 21h 42h: moves the file position; value is the new position from the start.
DosResult dos_seek(int handle, std::int64_t offset, int method);
// INT 21h 3Eh.
DosResult dos_close(int handle);
// INT 21h 41h: deletes an ordinary file (never a directory). A read-only file (no write
// permission bit) is refused (access denied); deleting a device does nothing.
DosResult dos_delete(std::string_view dos_name);
// INT 21h 56h: renames a file; like DOS it refuses when the new name exists or is a device
// (access denied). Renaming a device does nothing.
[[nodiscard]] DosResult dos_rename(std::string_view from_dos_name, std::string_view to_dos_name);

// INT 21h 43h and 57h: what the door asks about a file.
struct DosFileInfo {
    std::int64_t size = 0;
    bool directory = false;
    bool ordinary = false;      // a regular file (or a device or FIFO that stands for one)
    bool read_only = false;     // no write permission for anyone
    std::int64_t modified = 0;  // seconds since 1970
};
DosResult dos_stat(std::string_view dos_name, DosFileInfo& info);

// INT 21h 4Eh with attribute mask 21h (ordinary and read-only files): the first ordinary file
// that the name matches, with the DOS wildcards * and ? in its last component, without regard
// to case. Directories never match. A device is found whenever it stands for a path here.
// Returns the host path found, or an empty string.
std::string dos_find_first(std::string_view dos_pattern);

// DOS 8.3-style wildcard match without regard to case: '?' matches any one character, '*' any
// run of characters. Exposed for the tests and for the directory search.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace platform
