// SPDX-License-Identifier: MIT
// Fixed-offset access to the BBS's binary records (PCBOARD.SYS, a USERS record): little-endian
// numbers, fixed-width space-padded texts without a length byte, and the two-character
// switches "-1" (on) and " 0" (off).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace byte_image {

template <std::size_t N>
std::int16_t get_i16(const std::array<std::uint8_t, N>& b, std::size_t off) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)));
}

template <std::size_t N>
void set_i16(std::array<std::uint8_t, N>& b, std::size_t off, std::int16_t value) {
    auto u = static_cast<std::uint16_t>(value);
    b[off] = static_cast<std::uint8_t>(u & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>(u >> 8);
}

// The width bytes at off, as they stand (not trimmed).
template <std::size_t N>
Text<128> get_text(const std::array<std::uint8_t, N>& b, std::size_t off, std::size_t width) {
    Text<128> t;
    for (std::size_t i = 0; i < width; ++i) t.push_back(static_cast<char>(b[off + i]));
    return t;
}

// fixed_field: width spaces, then the first min(width, length) characters of the text (the
// text is first cut to 128 characters).
template <std::size_t N>
void set_text(std::array<std::uint8_t, N>& b, std::size_t off, std::size_t width,
              std::string_view text) {
    text = text.substr(0, std::min<std::size_t>(text.size(), 128));
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(off), width, std::uint8_t{' '});
    std::size_t n = std::min(width, text.size());
    for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(text[i]);
}

// A switch is on when its first character is '-'.
template <std::size_t N>
bool get_switch(const std::array<std::uint8_t, N>& b, std::size_t off) {
    return b[off] == '-';
}

template <std::size_t N>
void set_switch(std::array<std::uint8_t, N>& b, std::size_t off, bool on) {
    b[off] = on ? '-' : ' ';
    b[off + 1] = on ? '1' : '0';
}

}  // namespace byte_image
