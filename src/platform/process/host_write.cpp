// SPDX-License-Identifier: MIT
#include "platform/process/host_write.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

// A short write moves both values on by what was taken: 3 of 10 bytes leaves 7 for the next round.
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
