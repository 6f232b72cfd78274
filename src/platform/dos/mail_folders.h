// SPDX-License-Identifier: MIT
// The folders a mailer shares with the door: its inbound (files other systems sent), its
// outbound (flow files naming what to send) and the door's own folders beside them. DOS had
// no counterpart for some of these; all take host paths as they stand, never DOS names, and
// none follows a symbolic link where a file is expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// INT 21h 4Eh/4Fh (find first, find next) over a whole folder: the names of the regular files
// in it (never a directory, a device, a FIFO or a symbolic link), sorted. An empty list when
// the folder cannot be read; errno_out (when given) then says why, 0 otherwise.
std::vector<std::string> list_regular_files(const std::string& folder, int* errno_out = nullptr);

// INT 21h 3Dh + 3Fh: reads the whole regular file at path (a symbolic link, FIFO or device is
// refused with ELOOP or EINVAL, never waited on) into out, at most max_bytes; a file longer
// than that sets oversized and leaves out with its first max_bytes + 1 bytes. mode (when given)
// gets the permission bits of the file read (0644 and the like), so that a file holding a
// secret can be refused when others may read it. 0 or the errno.
[[nodiscard]] int read_capped_file(const std::string& path, std::size_t max_bytes, std::string& out,
                                   bool& oversized, unsigned* mode = nullptr);

// INT 21h 56h across folders, never over an existing name: moves the file at path into the
// folder under its own name, or that name with ".1", ".2", ... added when the name is taken.
// A folder on another file system gets a copy and the original is removed. placed is the new
// path. 0 or the errno.
int move_file_into(const std::string& path, const std::string& folder, std::string& placed);

// INT 21h 5Bh (create a new file): makes an empty file that must not exist yet, as a mailer's
// busy flag is taken. 0, EEXIST when it is there, or another errno.
[[nodiscard]] int create_new_file(const std::string& path);
// INT 21h 41h on a host path. 0 or the errno (ENOENT included).
int remove_file(const std::string& path);
// Appends bytes at the end of the regular file at path, creating it when missing, flushed to
// the disk. 0 or the errno.
int append_to_file(const std::string& path, const std::string& bytes);
// Writes bytes as a new file at path (which must not exist), flushed to the disk; 0 or the
// errno (EEXIST when the name is taken).
[[nodiscard]] int write_new_file(const std::string& path, const std::string& bytes);

// The system clock as seconds since 1970 (UTC), for numbers that must keep growing from run
// to run.
std::int64_t seconds_since_1970();
// Sleeps ms milliseconds (a bounded pause between tries).
void pause_ms(int ms);

}  // namespace platform
