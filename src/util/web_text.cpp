// SPDX-License-Identifier: MIT
#include "util/web_text.h"

#include <cstdio>

#include "platform/console/cp437.h"

std::string cp437_to_utf8(std::string_view cp437) {
    std::string utf8;
    utf8.reserve(cp437.size());
    for (char c : cp437) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the control test
        // below, turning every accented letter and box glyph into a space.
        const auto byte = static_cast<std::uint8_t>(c);
        // A control byte is no glyph of a name: what a page shows of it is a space.
        if (byte < 0x20) {
            utf8 += ' ';
        } else {
            utf8 += platform::cp437_utf8(byte);
        }
    }
    return utf8;
}

// Going byte by byte cannot split a character, since all bytes of a multi-byte UTF-8 sequence are
// 0x80 or above and none equals the five tested here. Each input byte is looked at once, so the &
// of a reference just written is not escaped again.
std::string html_escaped_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string html_text(std::string_view cp437) {
    return html_escaped_utf8(cp437_to_utf8(cp437));
}

std::string json_string(std::string_view cp437) {
    std::string out = "\"";
    for (char c : cp437_to_utf8(cp437)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
