// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into a real program by the end-to-end tests: the first write() that
// puts bytes into a file whose name starts with ZV_STOP_AFTER_WRITE_TO stops the program
// (SIGSTOP) right after, so that a test finds it in the middle of writing that file however
// fast it runs, and signals it there. It stops once.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

bool names_watched_file(int fd) {
    const char* prefix = std::getenv("ZV_STOP_AFTER_WRITE_TO");
    if (prefix == nullptr || *prefix == '\0') return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    const char* name = slash != nullptr ? slash + 1 : target;
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    static bool stopped = false;
    const ssize_t result = real(fd, bytes, count);
    if (result > 0 && !stopped) {
        const int saved = errno;
        if (names_watched_file(fd)) {
            stopped = true;
            ::raise(SIGSTOP);
        }
        errno = saved;
    }
    return result;
}
