// Replacing a file whole: the new contents are written to a temporary file in the same
// directory, flushed to the disk and renamed over the old name, so that the name always holds
// either the complete old file or the complete new one, whenever the writer stops.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct FileReplacement {
    int fd = -1;              // the temporary, open for writing
    std::string temp_path;    // where it lies until it takes the target's place
    std::string target_path;  // the host path it replaces (a symbolic link resolved)
};

// INT 21h 5Ah (create a temporary file) in the target's directory: creates an empty temporary
// beside target_path that will get the permission bits (and, where
// allowed, the owner) of the file open as like_fd, so that every node can still open it;
// without one (like_fd -1), the bits a newly created file gets (0666 less the umask).
// False with errno set when it cannot be made.
bool begin_file_replacement(const std::string& target_path, int like_fd, FileReplacement& out);
// INT 21h 68h (commit file) and 56h (rename), the rename allowed over an existing name:
// flushes the temporary, renames it over the target and flushes the directory entry; the
// temporary's descriptor is closed either way. On failure the temporary is removed, the
// target is left as it was, and errno says why.
bool commit_file_replacement(FileReplacement& replacement);
// Closes and removes the temporary; the target is left as it was.
void abandon_file_replacement(FileReplacement& replacement);
// As begin_file_replacement, for a writer that holds a lock keeping every other writer of the
// target out: the temporary has the fixed name of the target followed by `suffix`, so that one
// left behind by a killed writer is known. Such a leftover is removed first.
bool begin_locked_file_replacement(const std::string& target_path, const std::string& suffix,
                                   int like_fd, FileReplacement& out);
// Removes the temporary a killed writer of begin_locked_file_replacement left beside the target.
void remove_leftover_replacement(const std::string& target_path, const std::string& suffix);
// For a program that simply ends on SIGTERM, SIGHUP and SIGINT (the maintenance tools): from now
// on such a signal first removes the temporary of the locked replacement under way, then ends
// the program as the signal would have. A signal ignored when the program started stays ignored.
void remove_replacement_on_termination_signals();
// INT 21h 68h (commit file): flushes a file's data to the disk (fsync). False with errno set on
// failure.
bool flush_file_to_disk(int fd);

// Puts bytes in place as the whole contents of the file at host_path: written to a temporary
// beside it and renamed over it (keeping the old file's permission bits and, where allowed,
// its owner), so that a writer stopped at any moment leaves the old file or the new one.
// Where the directory does not let us create a file (access denied), and for a name that is a
// device or FIFO rather than a file, the bytes are written over the file where it lies,
// without emptying it first. 0 on success, otherwise the errno of the failure (ENOSPC for a
// short write).
int replace_file_whole(const std::string& host_path, std::string_view bytes);

}  // namespace platform
