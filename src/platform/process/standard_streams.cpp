// SPDX-License-Identifier: MIT
#include "platform/process/standard_streams.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Each round drops from the view what write took, so a short write goes on where it stopped. An
// error other than EINTR drops the rest, and the caller is not told.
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

}  // namespace platform
