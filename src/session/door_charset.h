// SPDX-License-Identifier: MIT
// The character set the caller's terminal takes: the door's own code page 437 bytes, UTF-8,
// or asked of the terminal at the start. Chosen on the command line or in the door directory
// settings file; both take the same names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class Charset : std::uint8_t { CP437, UTF8, AUTO };

struct CharsetName {
    std::string_view name;
    Charset charset;
};
inline constexpr std::array<CharsetName, 3> CHARSET_NAMES = {{
    {"cp437", Charset::CP437},
    {"utf8", Charset::UTF8},
    {"auto", Charset::AUTO},
}};
// How an error message lists the names.
inline constexpr std::string_view CHARSET_CHOICES = "cp437, utf8 or auto";

// The charset a name stands for, in any letter case (operators write UTF8 as often as utf8).
constexpr std::optional<Charset> parse_charset(std::string_view text) {
    for (const CharsetName& entry : CHARSET_NAMES) {
        if (entry.name.size() != text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != entry.name[i]) same = false;
        }
        if (same) return entry.charset;
    }
    return std::nullopt;
}

constexpr std::string_view charset_name(Charset charset) {
    for (const CharsetName& entry : CHARSET_NAMES)
        if (entry.charset == charset) return entry.name;
    return "cp437";
}
