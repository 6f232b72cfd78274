// SPDX-License-Identifier: MIT
// Whole decimal numbers as the door's options and small text files write them: digits only,
// no sign, no blanks. Long digit runs saturate instead of wrapping, so a range check after
// this never sees a wrapped value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::int64_t WHOLE_NUMBER_CEILING = 1'000'000'000'000'000'000;

// The value of the digits (WHOLE_NUMBER_CEILING when larger), or nothing when the text is
// empty or holds any byte that is not a digit.
constexpr std::optional<std::int64_t> whole_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Checked before the step, so that the product itself never passes the ceiling.
        const int digit = c - '0';
        value =
            value > (WHOLE_NUMBER_CEILING - digit) / 10 ? WHOLE_NUMBER_CEILING : value * 10 + digit;
    }
    return value;
}
