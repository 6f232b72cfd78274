// SPDX-License-Identifier: MIT
// Arbitrary bytes from the caller's terminal: the key reader gives the same keys however the
// bytes are split between reads, never more than it was given, never holds more than a
// sequence's worth, holds nothing once the ESC wait is over, passes bytes without an ESC as
// they are (but the NUL of a CR NUL, which is part of the Enter), and every key it gives is a byte
// of the input or a key the door has (DEL, Enter, a keypad digit or sign).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/caller_keys.h"

namespace {

std::string keys_of(std::span<const std::uint8_t> in, std::size_t piece, bool utf8) {
    platform::CallerKeys k;
    k.utf8 = utf8;
    std::string keys;
    std::vector<std::uint8_t> out(piece + 1);
    for (std::size_t at = 0; at < in.size(); at += piece) {
        std::span<const std::uint8_t> part = in.subspan(at, std::min(piece, in.size() - at));
        std::size_t n = platform::caller_keys_take(k, part, out.data(), 0);
        if (n > part.size() + 1 || k.count > platform::CALLER_SEQUENCE_MAX) std::abort();
        keys.append(reinterpret_cast<const char*>(out.data()), n);
    }
    std::uint8_t typed[2];
    keys.append(reinterpret_cast<const char*>(typed), platform::caller_keys_timeout(k, typed));
    if (platform::caller_keys_holding(k)) std::abort();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 16384) return 0;
    std::span<const std::uint8_t> in(data, size);
    const std::size_t piece = 1 + data[0] % 5;

    for (bool utf8 : {false, true}) {
        const std::string whole = keys_of(in, size, utf8);
        if (keys_of(in, piece, utf8) != whole || keys_of(in, 1, utf8) != whole) std::abort();
        if (whole.size() > size) std::abort();

        const std::string_view input(reinterpret_cast<const char*>(data), size);
        const bool introducers = input.find('\x1b') != std::string_view::npos ||
                                 (utf8 && input.find('\xc2') != std::string_view::npos);
        std::string plain;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] != '\0' || i == 0 || input[i - 1] != '\r') plain += input[i];
        }
        if (!introducers && whole != plain) std::abort();
        // At the end of the wait an 8-bit CSI or SS3 cut short goes on as ESC and its letter.
        const std::string_view door_keys =
            utf8 ? "\x7f\r=*+,-./0123456789\x1b[O" : "\x7f\r=*+,-./0123456789";
        for (char c : whole) {
            if (input.find(c) == std::string_view::npos &&
                door_keys.find(c) == std::string_view::npos)
                std::abort();
        }
    }
    return 0;
}
