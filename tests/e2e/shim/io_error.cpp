// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into the real door by the end-to-end tests, as a failing disk: every
// read of a file whose last path part ZV_EIO_READ names fails with EIO, and with
// ZV_EIO_DIRECTORY_FSYNC set, so does every fsync of a directory.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include <cstdlib>
#include <cstring>

namespace {

using Read = ssize_t (*)(int, void*, size_t);
using Fsync = int (*)(int);

// The descriptor is open on a file whose last path part is `name`.
bool names(int fd, const char* name) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    const char* failing = std::getenv("ZV_EIO_READ");
    if (failing != nullptr && *failing != '\0' && names(fd, failing)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count);
}

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (std::getenv("ZV_EIO_DIRECTORY_FSYNC") != nullptr && ::fstat(fd, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}
