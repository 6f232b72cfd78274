// SPDX-License-Identifier: MIT
// CRC-32 of zip and PNG, written here again so that the tests that edit a league file check its
// format, not the code that writes it.
#pragma once

#include <cstdint>
#include <string>

namespace zip_crc32 {

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace zip_crc32
