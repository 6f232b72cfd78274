// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor of the host.
#pragma once

#include <cstddef>

namespace platform {

// Writes every byte, retrying short writes and interrupted calls; false with errno set on
// failure.
[[nodiscard]] bool write_all(int fd, const char* bytes, std::size_t size);

}  // namespace platform
