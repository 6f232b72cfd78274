// SPDX-License-Identifier: MIT
// The folders a mailer shares with the door: its inbound (files other systems sent), its
// outbound (flow files naming what to send, busy flags) and the door's own folders beside
// them. DOS had no counterpart for some of these; all take host paths as they stand, never DOS
// names. Every folder and file written or moved into here is found as write_place.h has it: a
// symbolic link of another user on the way is refused (EACCES), and nothing but a regular file
// is written or read where a file is expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The modes of what the door shares with a mailer that runs as another user of the same group:
// files that user must read (and rewrite, for flow files), and folders it must delete in
// (setgid, so that what is made there keeps the mailer's group).
inline constexpr unsigned SHARED_FILE_MODE = 0664;
inline constexpr unsigned SHARED_FOLDER_MODE = 02775;
// A file that holds a secret.
inline constexpr unsigned PRIVATE_FILE_MODE = 0600;

// INT 21h 4Eh/4Fh (find first, find next) over a whole folder: the names of the regular files
// in it (never a directory, a device, a FIFO or a symbolic link), sorted. An empty list when
// the folder cannot be read; errno_out (when given) then says why, 0 otherwise.
std::vector<std::string> list_regular_files(const std::string& folder, int* errno_out = nullptr);

// INT 21h 3Dh + 3Fh: reads the whole regular file at path (a symbolic link, FIFO or device is
// refused with ELOOP or EINVAL, never waited on) into out, at most max_bytes; a file longer
// than that sets oversized and leaves out with its first max_bytes + 1 bytes. 0 or the errno.
[[nodiscard]] int read_capped_file(const std::string& path, std::size_t max_bytes, std::string& out,
                                   bool& oversized);

// Who may change a file that holds or guards a secret, as read_private_file found it.
struct PrivateFileFacts {
    unsigned mode = 0;           // its permission bits (0600 and the like)
    unsigned owner = 0;          // its owner's number
    std::string owner_name;      // and name
    bool owner_trusted = false;  // owned by this program's user or by root
    bool through_link = false;   // reached through a symbolic link (of this user or root)
};
// As read_capped_file, for a file whose owner and mode decide whether it may be trusted: a
// symbolic link is followed only under the link rule (EACCES for another user's), and facts
// says who owns what was read and who may write it.
[[nodiscard]] int read_private_file(const std::string& path, std::size_t max_bytes,
                                    std::string& out, bool& oversized, PrivateFileFacts& facts);

// INT 21h 5Bh (create a new file) with these bytes and exactly this mode (the umask aside),
// flushed to the disk; the name must not exist yet (EEXIST). 0 or the errno.
[[nodiscard]] int write_new_file_with_mode(const std::string& path, std::string_view bytes,
                                           unsigned mode);
// A second name for the file at existing (which this program has just written), in the same
// file system; the new name must not exist yet. 0 or the errno.
[[nodiscard]] int link_new_name(const std::string& existing, const std::string& new_path);
// Replaces the file at path whole (a temporary beside it renamed over it), leaving it with
// exactly this mode; flushed to the disk, or (for many small files) left to one
// flush_file_system after them all. 0 or the errno.
[[nodiscard]] int replace_file_with_mode(const std::string& path, std::string_view bytes,
                                         unsigned mode, bool flushed = true);
// Flushes everything written to the file system that holds path to the disk (syncfs). 0 or
// the errno.
[[nodiscard]] int flush_file_system(const std::string& path);

// Makes the folder at path (its parent must exist) with this mode, or takes the one that is
// there. A folder this program's user owns is given the mode's group bits as well. Empty on
// success, otherwise why not, as one short text.
std::string make_shared_folder(const std::string& path, unsigned mode);

// INT 21h 56h within one file system, never over an existing name: renames the file at path
// into the folder under its own name, or that name with ".1", ".2", ... added when the name is
// taken. Never copies: a folder on another file system is EXDEV. placed is the new path. 0 or
// the errno.
[[nodiscard]] int rename_into(const std::string& path, const std::string& folder,
                              std::string& placed);

// A mailer's busy flag for a node (NNNNnnnn.bsy): made whole with this process's number in
// it, as the mailer makes its own, and never over one that is there. 0, EEXIST when it is
// there, or another errno.
[[nodiscard]] int take_busy_flag(const std::string& path);
// Whether the busy flag at path was left by a process that is gone (its number is in it, and
// no process of that number that started before the flag was written still runs), or holds no
// number and is over a minute old.
bool busy_flag_is_stale(const std::string& path);

// INT 21h 41h on a host path. 0 or the errno (ENOENT included).
int remove_file(const std::string& path);

// Whether this program's user may write in (make and remove names in) the folder at path.
bool folder_writable(const std::string& path);
// Whether this program's user may read the folder or file at path.
bool path_readable(const std::string& path);
// What is at path (links followed), for a message that says who may do what there.
struct PathFacts {
    bool exists = false;
    bool directory = false;
    unsigned mode = 0;
    std::string owner;
    std::string group;
};
PathFacts path_facts(const std::string& path);

// The system clock as seconds since 1970 (UTC).
std::int64_t seconds_since_1970();
// Sleeps ms milliseconds (a bounded pause between tries).
void pause_ms(int ms);

}  // namespace platform
