// SPDX-License-Identifier: MIT
// Where a file the door or a tool writes lies. Every writer goes through here (the DOS create
// and open for writing, the whole-file replacement), so that two rules hold for all of them:
// - a symbolic link on the way is followed only when it belongs to the program's own user or
//   to root, as the kernel's protected_symlinks rule has it for shared directories: a link
//   another user planted (to /etc/shadow, say) is refused, never written through;
// - what lies at the name is a regular file or nothing yet: a FIFO, socket or device is
//   refused, and nothing is ever waited on to open it;
// - a file with more than one name (a hard link) is written only when it belongs to the
//   program's own user, as the kernel's protected_hardlinks rule would have kept another
//   user from making it.
// A refusal is EACCES, as the kernel's own refusal of such a link; write_refusal says what
// was refused.
#pragma once

#include <string>

struct stat;

namespace platform {

// A name's place: the directory that holds it, open, and its name there, which is no
// symbolic link when it was found. Closes the directory when it goes.
struct WritePlace {
    int dir_fd = -1;
    std::string name;
    std::string path;  // the same as a host path, links resolved

    WritePlace() = default;
    WritePlace(const WritePlace&) = delete;
    WritePlace& operator=(const WritePlace&) = delete;
    WritePlace(WritePlace&& other) noexcept;
    WritePlace& operator=(WritePlace&& other) noexcept;
    ~WritePlace();
};

// Follows host_path one name at a time under the link rule. 0, or the errno why the name
// cannot be written (EACCES for a link of another user, ELOOP for too many links).
[[nodiscard]] int find_write_place(const std::string& host_path, WritePlace& place);

// Opens the file at its place (flags as open(2) takes them; O_CREAT may be among them) without
// following a link and without waiting. A FIFO, socket or device is refused (EACCES) unless
// devices_allowed (a DOS device: NUL or a printer); a directory always is (EISDIR). The
// descriptor, or -1 with errno set.
[[nodiscard]] int open_at_place(const WritePlace& place, int flags, int mode, bool devices_allowed);

// What the last search or open above refused, for the message that names the file: "a FIFO",
// "a device", "a directory", "a symbolic link of user mallory" ("... at PATH" when it is on
// the way), "a hard link to a file of user mallory". Empty when the last one was not refused
// by these rules (it succeeded, or failed for another reason).
const std::string& write_refusal();
// For a reader that takes regular files only: forgets the last refusal, and keeps what the
// file open as fd is as the refusal of it.
void forget_refusal();
void refuse_open_file(int fd);
// Refuses what is not a regular file (as it was looked at): EISDIR for a directory, EACCES
// otherwise, with what it is kept as the refusal.
int refuse_not_a_file(const struct stat& st);

// find_write_place and open_at_place in one.
[[nodiscard]] int open_for_writing(const std::string& host_path, int flags, int mode,
                                   bool devices_allowed);

}  // namespace platform
