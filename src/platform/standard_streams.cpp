/*
 * Writes bytes to descriptors 1 and 2 until all are out or an error other than EINTR drops the
 * rest. Both calls share one loop, which moves past what each write took. A separate check
 * compares fstat data to tell whether descriptor 2 leads to the same place as 0 or 1.
 */
#include "platform/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void write_standard_output(std::string_view bytes) { write_all(1, bytes); }
void write_standard_error(std::string_view bytes) { write_all(2, bytes); }

bool standard_error_shares_input_or_output() {
    struct stat error {};
    if (::fstat(2, &error) != 0) return false;
    for (int fd : {0, 1}) {
        struct stat other {};
        if (::fstat(fd, &other) != 0) continue;
        // Character devices compare by device number, so one terminal reached through two device
        // nodes still matches; anything else needs the same device and inode.
        bool same = S_ISCHR(error.st_mode)
                        ? S_ISCHR(other.st_mode) && error.st_rdev == other.st_rdev
                        : error.st_dev == other.st_dev && error.st_ino == other.st_ino;
        if (same) return true;
    }
    return false;
}

}  // namespace platform
