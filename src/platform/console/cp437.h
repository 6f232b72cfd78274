// SPDX-License-Identifier: MIT
// Code page 437, the PC's character set, as Unicode: how each screen byte is shown on a host
// terminal that speaks UTF-8. The control range 0..31 and 127 show their PC glyphs.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The Unicode code point of the PC glyph for the byte (0 shows as a space).
char32_t cp437_code_point(std::uint8_t byte);
// The glyph's UTF-8 bytes (1 to 3 of them).
std::string_view cp437_utf8(std::uint8_t byte);

}  // namespace platform
