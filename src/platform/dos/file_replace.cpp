#include "platform/dos/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

std::string directory_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool begin_file_replacement(const std::string& target_path, int like_fd, FileReplacement& out) {
    // A name that is a symbolic link has its file replaced where it lies; the link stays.
    std::string target = target_path;
    if (char* real = ::realpath(target_path.c_str(), nullptr)) {
        target = real;
        ::free(real);
    }
    std::string name = target + ".XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    out.fd = fd;
    out.temp_path.assign(pattern.data());
    out.target_path = target;

    struct stat like {};
    if (like_fd >= 0 && ::fstat(like_fd, &like) == 0) {
        // Only root may give a file away; for anyone else the owner is theirs already.
        if (::fchown(fd, like.st_uid, like.st_gid) != 0) errno = 0;
        if (::fchmod(fd, like.st_mode & 07777) != 0) {
            abandon_file_replacement(out);
            return false;
        }
    }
    return true;
}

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
    if (::rename(replacement.temp_path.c_str(), replacement.target_path.c_str()) != 0) {
        abandon_file_replacement(replacement);
        return false;
    }
    replacement.temp_path.clear();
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
    if (!replacement.temp_path.empty()) ::unlink(replacement.temp_path.c_str());
    replacement.temp_path.clear();
    errno = saved;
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
