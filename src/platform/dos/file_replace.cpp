// SPDX-License-Identifier: MIT
#include "platform/dos/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/dos/write_place.h"
#include "platform/process/host_process.h"

namespace platform {
namespace {

// 0, or the errno of the failure; a write that makes no progress is a full disk.
int write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The old way, for a directory we may not create in: the bytes over the file's own, the
// file cut to their length only afterwards, so that it is never left empty.
int write_in_place(const WritePlace& place, std::string_view bytes) {
    int fd = open_at_place(place, O_WRONLY | O_CREAT, 0666, false);
    if (fd < 0) return errno;
    int error = write_all(fd, bytes);
    struct stat st {};
    if (error == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error == 0 && !flush_file_to_disk(fd)) error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

// The temporary of this process for a target: its name, the process number and ".tmp".
std::string temporary_name(const std::string& target_name) {
    return target_name + "." + std::to_string(process_id()) + ".tmp";
}

std::string directory_part(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The process number in `name` when it is prefix + digits + suffix; -1 otherwise.
long leftover_process(std::string_view name, const LeftoverName& pattern) {
    if (name.size() <= pattern.prefix.size() + pattern.suffix.size() ||
        !name.starts_with(pattern.prefix) || !name.ends_with(pattern.suffix))
        return -1;
    std::string_view digits = name.substr(
        pattern.prefix.size(), name.size() - pattern.prefix.size() - pattern.suffix.size());
    if (digits.size() > 9) return -1;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Removes the leftovers of gone processes in the directory open as dir_fd (any kind of open).
void remove_leftovers_in(int dir_fd, const std::vector<LeftoverName>& names) {
    int listing = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<std::string> gone;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        for (const LeftoverName& pattern : names) {
            long pid = leftover_process(name, pattern);
            if (pid < 0) continue;
            struct stat st {};
            // Only a file: a directory or a link of that name is left to the operator.
            if (::fstatat(listing, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && !process_may_still_run(pid, st.st_mtime))
                gone.emplace_back(name);
            break;
        }
    }
    for (const std::string& name : gone) ::unlinkat(listing, name.c_str(), 0);
    ::closedir(dir);
}

// Takes a found place into the replacement record.
void take_place(WritePlace& place, FileReplacement& out) {
    out.dir_fd = place.dir_fd;
    place.dir_fd = -1;
    out.target_name = place.name;
    out.target_path = place.path;
}

void close_directory(FileReplacement& replacement) {
    if (replacement.dir_fd >= 0) ::close(replacement.dir_fd);
    replacement.dir_fd = -1;
}

// 0 when what is at the place may be replaced: nothing yet, or a regular file. A FIFO, socket
// or device is no file of ours (EACCES), a directory cannot be (EISDIR).
int replaceable(const WritePlace& place) {
    struct stat st {};
    if (::fstatat(place.dir_fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISREG(st.st_mode)) return 0;
    return refuse_not_a_file(st);
}

// The temporary a termination signal removes: a path of its own, since the handler may use
// nothing that allocates.
char pending_temporary[4096];
volatile std::sig_atomic_t temporary_pending = 0;

constexpr int TERMINATION_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};

// Keeps the termination signals out while the pending temporary and the file system change
// together, so that a signal finds either both before or both after.
class TerminationSignalsHeld {
  public:
    TerminationSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : TERMINATION_SIGNALS) sigaddset(&set, sig);
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~TerminationSignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

void remember_temporary(const std::string& path) {
    // A path too long to keep is left to the next run's leftover removal.
    if (path.size() >= sizeof pending_temporary) return;
    std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
    temporary_pending = 1;
}

void forget_temporary(const std::string& path) {
    if (temporary_pending && path == pending_temporary) temporary_pending = 0;
}

extern "C" void remove_temporary_and_end(int sig) {
    int saved = errno;
    if (temporary_pending) ::unlink(pending_temporary);
    temporary_pending = 0;
    // The action is the default again (SA_RESETHAND): the signal ends the program as it would
    // have without this handler.
    ::raise(sig);
    errno = saved;
}

// Gives the new temporary the permission bits (and, where allowed, the owner) of like_fd.
bool take_permissions(int like_fd, FileReplacement& out);

}  // namespace

namespace {

// Makes the temporary `temp_name` in the place's directory, a leftover of that name removed
// first; the place then belongs to the replacement. False with errno set.
bool create_temporary(WritePlace& place, const std::string& temp_name, FileReplacement& out) {
    if (::unlinkat(place.dir_fd, temp_name.c_str(), 0) != 0 && errno != ENOENT) return false;
    int fd = ::openat(place.dir_fd, temp_name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    out.fd = fd;
    out.temp_name = temp_name;
    take_place(place, out);
    out.temp_path = directory_part(out.target_path) + temp_name;
    return true;
}

bool begin_at_place(WritePlace& place, int like_fd, FileReplacement& out) {
    if (int error = replaceable(place); error != 0) {
        errno = error;
        return false;
    }
    // What a killed writer of this target left, once its process is gone.
    remove_leftovers_in(place.dir_fd, {{place.name + ".", ".tmp"}});
    if (!create_temporary(place, temporary_name(place.name), out)) return false;
    return take_permissions(like_fd, out);
}

}  // namespace

bool begin_file_replacement(const std::string& target_path, int like_fd, FileReplacement& out) {
    WritePlace place;
    if (int error = find_write_place(target_path, place); error != 0) {
        errno = error;
        return false;
    }
    return begin_at_place(place, like_fd, out);
}

bool begin_locked_file_replacement(const std::string& target_path, const std::string& suffix,
                                   int like_fd, FileReplacement& out) {
    TerminationSignalsHeld held;
    WritePlace place;
    if (int error = find_write_place(target_path, place); error != 0) {
        errno = error;
        return false;
    }
    if (int error = replaceable(place); error != 0) {
        errno = error;
        return false;
    }
    if (!create_temporary(place, place.name + suffix, out)) return false;
    remember_temporary(out.temp_path);
    return take_permissions(like_fd, out);
}

void remove_leftover_replacement(const std::string& target_path, const std::string& suffix) {
    WritePlace place;
    if (find_write_place(target_path, place) != 0) return;
    const std::string temp = place.name + suffix;
    struct stat info {};
    // Only a file: a directory of that name is the operator's.
    if (::fstatat(place.dir_fd, temp.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
        ::unlinkat(place.dir_fd, temp.c_str(), 0);
}

void remove_replacement_on_termination_signals() {
    for (int sig : TERMINATION_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporary_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &action, nullptr);
    }
}

namespace {

bool take_permissions(int like_fd, FileReplacement& out) {
    int fd = out.fd;
    struct stat like {};
    if (like_fd < 0) {
        // mkstemp makes the file 0600; a new file of ours is as open as any other we create.
        mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) {
            abandon_file_replacement(out);
            return false;
        }
    } else if (::fstat(like_fd, &like) == 0) {
        // Only root may give a file away; for anyone else the owner is theirs already.
        if (::fchown(fd, like.st_uid, like.st_gid) != 0) errno = 0;
        if (::fchmod(fd, like.st_mode & 07777) != 0) {
            abandon_file_replacement(out);
            return false;
        }
    }
    return true;
}

}  // namespace

bool commit_file_replacement(FileReplacement& replacement) {
    if (replacement.fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!flush_file_to_disk(replacement.fd)) {
        abandon_file_replacement(replacement);
        return false;
    }
    if (::close(replacement.fd) != 0) {
        replacement.fd = -1;
        abandon_file_replacement(replacement);
        return false;
    }
    replacement.fd = -1;
    {
        TerminationSignalsHeld held;
        if (::renameat(replacement.dir_fd, replacement.temp_name.c_str(), replacement.dir_fd,
                       replacement.target_name.c_str()) != 0) {
            abandon_file_replacement(replacement);
            return false;
        }
        forget_temporary(replacement.temp_path);
        replacement.temp_path.clear();
        replacement.temp_name.clear();
    }
    // The rename itself reaches the disk only with its directory.
    int dir = ::openat(replacement.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    close_directory(replacement);
    return true;
}

void abandon_file_replacement(FileReplacement& replacement) {
    int saved = errno;
    if (replacement.fd >= 0) ::close(replacement.fd);
    replacement.fd = -1;
    TerminationSignalsHeld held;
    if (!replacement.temp_name.empty() && replacement.dir_fd >= 0) {
        ::unlinkat(replacement.dir_fd, replacement.temp_name.c_str(), 0);
    }
    forget_temporary(replacement.temp_path);
    replacement.temp_path.clear();
    replacement.temp_name.clear();
    close_directory(replacement);
    errno = saved;
}

int replace_file_whole(const std::string& host_path, std::string_view bytes) {
    WritePlace place;
    if (int error = find_write_place(host_path, place); error != 0) return error;
    if (int error = replaceable(place); error != 0) return error;
    // Opened only to be looked at (replaceable() saw a regular file or nothing).
    int like = ::openat(place.dir_fd, place.name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (like >= 0 && (::fstat(like, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(like);
        return S_ISREG(st.st_mode) ? EACCES : refuse_not_a_file(st);
    }
    FileReplacement replacement;
    if (!begin_at_place(place, like, replacement)) {
        int error = errno;
        if (like >= 0) ::close(like);
        // A directory we may not create in: the file is written where it lies.
        if ((error == EACCES || error == EPERM) && place.dir_fd >= 0) {
            return write_in_place(place, bytes);
        }
        return error;
    }
    if (like >= 0) ::close(like);
    if (int error = write_all(replacement.fd, bytes); error != 0) {
        abandon_file_replacement(replacement);
        return error;
    }
    if (!commit_file_replacement(replacement)) return errno != 0 ? errno : EIO;
    return 0;
}

namespace {

// Copies the first `length` bytes of source_fd (from its start, its file position untouched)
// to out_fd: by the kernel where it can, through a buffer where it cannot. 0 or the errno.
int copy_file_bytes(int source_fd, std::int64_t length, int out_fd) {
    off_t at = 0;
    while (at < length) {
        ssize_t n = ::copy_file_range(source_fd, &at, out_fd, nullptr,
                                      static_cast<std::size_t>(length - at), 0);
        if (n > 0) continue;
        if (n == 0) return 0;  // the source is shorter than it was: what it has is copied
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    std::vector<char> buffer(1 << 20);
    while (at < length) {
        ssize_t got = ::pread(source_fd, buffer.data(),
                              static_cast<std::size_t>(std::min<std::int64_t>(
                                  length - at, static_cast<std::int64_t>(buffer.size()))),
                              at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        if (int error = write_all(out_fd, {buffer.data(), static_cast<std::size_t>(got)});
            error != 0)
            return error;
        at += got;
    }
    return 0;
}

// A second name `temp_name` in the place's directory for the file open as source_fd, found at
// source_path; the place then belongs to the replacement. False where the file system makes no
// such name, or the name no longer leads to that file (then nothing is left behind).
bool link_temporary(int source_fd, const std::string& source_path, WritePlace& place,
                    const std::string& temp_name, FileReplacement& out) {
    struct stat source {};
    if (::fstat(source_fd, &source) != 0) return false;
    if (::linkat(AT_FDCWD, source_path.c_str(), place.dir_fd, temp_name.c_str(), 0) != 0)
        return false;
    struct stat linked {};
    int fd = ::openat(place.dir_fd, temp_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &linked) != 0 || linked.st_dev != source.st_dev ||
        linked.st_ino != source.st_ino) {
        if (fd >= 0) ::close(fd);
        ::unlinkat(place.dir_fd, temp_name.c_str(), 0);
        return false;
    }
    out.fd = fd;
    out.temp_name = temp_name;
    take_place(place, out);
    out.temp_path = directory_part(out.target_path) + temp_name;
    return true;
}

}  // namespace

int keep_copy_of_file(int source_fd, const std::string& source_path, std::int64_t length,
                      const std::string& target_path) {
    WritePlace place;
    if (int error = find_write_place(target_path, place); error != 0) return error;
    if (int error = replaceable(place); error != 0) return error;
    remove_leftovers_in(place.dir_fd, {{place.name + ".", ".tmp"}});
    const std::string temp_name = temporary_name(place.name);
    if (::unlinkat(place.dir_fd, temp_name.c_str(), 0) != 0 && errno != ENOENT) return errno;
    FileReplacement backup;
    struct stat source {};
    if (::fstat(source_fd, &source) != 0) return errno;
    const bool whole = length == static_cast<std::int64_t>(source.st_size);
    if (!whole || !link_temporary(source_fd, source_path, place, temp_name, backup)) {
        if (!create_temporary(place, temp_name, backup)) return errno;
        if (::fchmod(backup.fd, source.st_mode & 07777) != 0) {
            int error = errno;
            abandon_file_replacement(backup);
            return error;
        }
        if (int error = copy_file_bytes(source_fd, length, backup.fd); error != 0) {
            abandon_file_replacement(backup);
            return error;
        }
    }
    if (!commit_file_replacement(backup)) return errno != 0 ? errno : EIO;
    return 0;
}

void remove_leftovers_of_gone_processes(const std::string& directory,
                                        const std::vector<LeftoverName>& names) {
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    remove_leftovers_in(dir, names);
    ::close(dir);
}

bool flush_file_to_disk(int fd) {
    while (::fsync(fd) != 0) {
        // A file system that cannot sync (a pipe, some special files) has nothing to flush.
        if (errno == EINVAL) return true;
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace platform
