// SPDX-License-Identifier: MIT
#include "util/plain_name.h"

#include <cstddef>

namespace {

constexpr unsigned char ESC = 0x1b;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char DEL = 0x7f;

// The unsigned type matters: as negative chars, bytes from 0x80 up would compare below 0x20 and be
// dropped; here they are kept.
bool is_control(unsigned char c) {
    return c < 0x20 || c == DEL;
}

// The index just past the escape sequence that starts at text[at], which is ESC.
std::size_t past_sequence(std::string_view text, std::size_t at) {
    const std::size_t n = text.size();
    std::size_t i = at + 1;
    if (i >= n) return n;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char kind = byte(i);
    if (kind == '[') {
        ++i;
        while (i < n && byte(i) >= 0x30 && byte(i) <= 0x3f) ++i;  // parameters
        while (i < n && byte(i) >= 0x20 && byte(i) <= 0x2f) ++i;  // intermediates
        // A byte outside the final range is not consumed, so the caller judges it as text or
        // control.
        if (i < n && byte(i) >= 0x40 && byte(i) <= 0x7e) ++i;     // the final byte
        return i;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (++i; i < n; ++i) {
            if (byte(i) == BEL) return i + 1;
            // ESC and a backslash end the string; any other ESC is left in place for the caller to
            // take as a new sequence.
            if (byte(i) == ESC) return i + 1 < n && text[i + 1] == '\\' ? i + 2 : i;
        }
        // An unterminated string swallows the rest of the text.
        return n;
    }
    while (i < n && byte(i) >= 0x20 && byte(i) <= 0x2f) ++i;  // intermediates
    if (i < n && byte(i) >= 0x30 && byte(i) <= 0x7e) ++i;     // the final byte
    return i;
}

}  // namespace

std::string without_controls(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ESC) {
            // The result is at least i + 1, so the loop always advances; ESC [ 3 1 m moves i by 5.
            i = past_sequence(text, i);
        } else {
            if (!is_control(c)) plain.push_back(text[i]);
            ++i;
        }
    }
    return plain;
}

// No sequence needs parsing here, since each starts with ESC, itself a control.
bool has_controls(std::string_view text) {
    for (char c : text)
        if (is_control(static_cast<unsigned char>(c))) return true;
    return false;
}
