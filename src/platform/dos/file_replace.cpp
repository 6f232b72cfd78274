#include "platform/dos/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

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
int write_in_place(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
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

std::string directory_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name that is a symbolic link has its file replaced where it lies; the link stays.
std::string resolved_target(const std::string& target_path) {
    std::string target = target_path;
    if (char* real = ::realpath(target_path.c_str(), nullptr)) {
        target = real;
        ::free(real);
    }
    return target;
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

bool begin_file_replacement(const std::string& target_path, int like_fd, FileReplacement& out) {
    std::string target = resolved_target(target_path);
    std::string name = target + ".XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    out.fd = fd;
    out.temp_path.assign(pattern.data());
    out.target_path = target;
    return take_permissions(like_fd, out);
}

bool begin_locked_file_replacement(const std::string& target_path, const std::string& suffix,
                                   int like_fd, FileReplacement& out) {
    TerminationSignalsHeld held;
    std::string target = resolved_target(target_path);
    std::string temp = target + suffix;
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return false;
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    out.fd = fd;
    out.temp_path = temp;
    out.target_path = target;
    remember_temporary(temp);
    return take_permissions(like_fd, out);
}

void remove_leftover_replacement(const std::string& target_path, const std::string& suffix) {
    std::string temp = resolved_target(target_path) + suffix;
    struct stat info {};
    // Only a file: a directory of that name is the operator's.
    if (::lstat(temp.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(temp.c_str());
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
        if (::rename(replacement.temp_path.c_str(), replacement.target_path.c_str()) != 0) {
            abandon_file_replacement(replacement);
            return false;
        }
        forget_temporary(replacement.temp_path);
        replacement.temp_path.clear();
    }
    // The rename itself reaches the disk only with its directory.
    int dir =
        ::open(directory_of(replacement.target_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void abandon_file_replacement(FileReplacement& replacement) {
    int saved = errno;
    if (replacement.fd >= 0) ::close(replacement.fd);
    replacement.fd = -1;
    TerminationSignalsHeld held;
    if (!replacement.temp_path.empty()) ::unlink(replacement.temp_path.c_str());
    forget_temporary(replacement.temp_path);
    replacement.temp_path.clear();
    errno = saved;
}

int replace_file_whole(const std::string& host_path, std::string_view bytes) {
    // Opened only to be looked at; O_NONBLOCK keeps a FIFO from waiting for a writer.
    int like = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (like >= 0 && ::fstat(like, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(like);
        return write_in_place(host_path, bytes);
    }
    FileReplacement replacement;
    if (!begin_file_replacement(host_path, like, replacement)) {
        int error = errno;
        if (like >= 0) ::close(like);
        if (error == EACCES || error == EPERM) return write_in_place(host_path, bytes);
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

bool flush_file_to_disk(int fd) {
    while (::fsync(fd) != 0) {
        // A file system that cannot sync (a pipe, some special files) has nothing to flush.
        if (errno == EINVAL) return true;
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace platform
