// SPDX-License-Identifier: MIT
#include "platform/dos/record_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {
namespace {

// Locks, tries and unlocks all go through one fcntl() helper covering the whole file; the waiting
// and immediate forms differ only in the command passed.
bool set_lock(int fd, short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however far it grows
    lock.l_pid = 0;  // must be 0 for open-file-description locks
    while (::fcntl(fd, command, &lock) != 0) {
        // A signal can interrupt the waiting form; the request is simply made again.
        if (errno != EINTR) return false;
    }
    return true;
}

short lock_type(LockKind kind) {
    return kind == LockKind::exclusive ? static_cast<short>(F_WRLCK) : static_cast<short>(F_RDLCK);
}

}  // namespace

bool lock_whole_file(int fd, LockKind kind) {
    return set_lock(fd, lock_type(kind), F_OFD_SETLKW);
}

bool try_lock_whole_file(int fd, LockKind kind) {
    return set_lock(fd, lock_type(kind), F_OFD_SETLK);
}

LockTry try_lock_whole_file_once(int fd, LockKind kind) {
    if (set_lock(fd, lock_type(kind), F_OFD_SETLK)) return LockTry::locked;
    // Both codes mean that another open file holds a conflicting lock; any other error is reported
    // as locking being unsupported.
    return errno == EAGAIN || errno == EACCES ? LockTry::held : LockTry::unsupported;
}

void unlock_whole_file(int fd) {
    set_lock(fd, F_UNLCK, F_OFD_SETLK);
}

bool is_same_file(int fd, const std::string& host_path) {
    struct stat open_file {};
    struct stat named_file {};
    // stat() follows links, as an ordinary open does. A name that is gone gives false, the same
    // answer as a replaced file.
    if (::fstat(fd, &open_file) != 0 || ::stat(host_path.c_str(), &named_file) != 0) return false;
    return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

}  // namespace platform
