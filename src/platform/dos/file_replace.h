// SPDX-License-Identifier: MIT
// Replacing a file whole: the new contents are written to a temporary file in the same
// directory, flushed to the disk and renamed over the old name, so that the name always holds
// either the complete old file or the complete new one, whenever the writer stops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileReplacement {
    int fd = -1;              // the temporary, open for writing
    std::string temp_path;    // where it lies until it takes the target's place
    std::string target_path;  // the host path it replaces (symbolic links resolved)
    int dir_fd = -1;          // the directory of both, open while the replacement lasts
    std::string temp_name;    // their names in it
    std::string target_name;
};

// Every name here is found as write_place.h has it: a symbolic link of another user on the way
// is refused (EACCES), and so is a target that is a FIFO, socket or device.
//
// INT 21h 5Ah (create a temporary file) in the target's directory: creates an empty temporary
// beside target_path, named for the target and this process (blt99.1234.tmp), so that one a
// killed writer left is known and removed by the next writer of the target once that process
// is gone. It that will get the permission bits (and, where
// allowed, the owner) of the file open as like_fd, so that every node can still open it;
// without one (like_fd -1), the bits a newly created file gets (0666 less the umask).
// False with errno set when it cannot be made.
[[nodiscard]] bool begin_file_replacement(const std::string& target_path, int like_fd,
                                          FileReplacement& out);
// INT 21h 68h (commit file) and 56h (rename), the rename allowed over an existing name:
// flushes the temporary, renames it over the target and flushes the directory entry; the
// temporary's descriptor is closed either way. On failure the temporary is removed, the
// target is left as it was, and errno says why.
[[nodiscard]] bool commit_file_replacement(FileReplacement& replacement);
// Closes and removes the temporary; the target is left as it was.
void abandon_file_replacement(FileReplacement& replacement);
// As begin_file_replacement, for a writer that holds a lock keeping every other writer of the
// target out: the temporary has the fixed name of the target followed by `suffix`, so that one
// left behind by a killed writer is known. Such a leftover is removed first.
[[nodiscard]] bool begin_locked_file_replacement(const std::string& target_path,
                                                 const std::string& suffix, int like_fd,
                                                 FileReplacement& out);
// Removes the temporary a killed writer of begin_locked_file_replacement left beside the target.
void remove_leftover_replacement(const std::string& target_path, const std::string& suffix);
// For a program that simply ends on SIGTERM, SIGHUP and SIGINT (the maintenance tools): from now
// on such a signal first removes the temporary of the locked replacement under way, then ends
// the program as the signal would have. A signal ignored when the program started stays ignored.
void remove_replacement_on_termination_signals();
// INT 21h 68h (commit file): flushes a file's data to the disk (fsync). False with errno set on
// failure.
[[nodiscard]] bool flush_file_to_disk(int fd);

// Makes the file at target_path hold, whole, the first `length` bytes of the file open as
// source_fd, which lies at source_path: a backup of a file that its writer is about to replace
// by a rename and never writes again. Where the whole file is wanted and the file system allows
// it, the backup is a second name of the same file (nothing read or written); otherwise a copy
// made by the kernel, with the source's permission bits. Either way it is made under a
// temporary name beside the target and renamed over it, flushed to the disk, so that the target
// holds the previous backup whole until the new one is complete. Every name is found as
// write_place.h has it. 0, or the errno of the failure (ENOSPC for a short copy).
int keep_copy_of_file(int source_fd, const std::string& source_path, std::int64_t length,
                      const std::string& target_path);

// Puts bytes in place as the whole contents of the file at host_path: written to a temporary
// beside it and renamed over it (keeping the old file's permission bits and, where allowed,
// its owner), so that a writer stopped at any moment leaves the old file or the new one.
// Where the directory does not let us create a file (access denied), the bytes are written
// over the file where it lies, without emptying it first. A FIFO, socket or device at the name
// is refused (EACCES) without waiting, as is a link of another user. 0 on success, otherwise
// the errno of the failure (ENOSPC for a short write).
[[nodiscard]] int replace_file_whole(const std::string& host_path, std::string_view bytes);

// What a killed program leaves: files in `directory` named prefix + its process number +
// suffix. Removes the regular files of such names whose process is gone (no such process, or
// one started after the file was last written); those of a process still running stay.
struct LeftoverName {
    std::string prefix;
    std::string suffix;
};
void remove_leftovers_of_gone_processes(const std::string& directory,
                                        const std::vector<LeftoverName>& names);

}  // namespace platform
