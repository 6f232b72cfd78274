// SPDX-License-Identifier: MIT
// Shared by the local-screen tests: a clean screen and session, row texts and attributes
// read off the PC screen, and a check that host output holds only the renderer's own bytes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>

#include "io/local_screen.h"
#include "platform/console/cp437.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"

namespace console_test {

inline void reset_console() {
    platform::reset_host_terminal();
    platform::reset_host_keyboard();
    platform::reset_wait_sources();
    reset_door_session();
    door_session().pcbsys = initial_pcbsys_image();
    reset_caller_io();
    reset_local_screen();
}

// The 80 characters of a row (1-based), trailing blanks kept.
inline std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < platform::PC_COLUMNS; ++c) {
        s += static_cast<char>(platform::screen_cell(row - 1, c).character);
    }
    return s;
}

inline std::uint8_t attribute_at(int column, int row) {
    return platform::screen_cell(row - 1, column - 1).attribute;
}

inline std::string drain(int fd) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// One strict UTF-8 character at out[i]; nullopt when the bytes are no well-formed one.
inline std::optional<char32_t> utf8_at(const std::string& out, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(out[k]); };
    unsigned char c = b(i);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= out.size() + (extra == 0)) {
        return std::nullopt;
    }
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : (c & 0x0F);
    for (int k = 1; k <= extra; ++k) {
        if ((b(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Fails the test unless the output is made of the renderer's own pieces only: its cursor,
// colour, screen and mode sequences (full screen), BEL (full screen), CR LF (teletype) and
// code page 437 glyphs as UTF-8.
inline void expect_only_renderer_bytes(const std::string& out, bool full_screen) {
    std::set<char32_t> glyphs;
    for (int b = 0; b < 256; ++b)
        glyphs.insert(platform::cp437_code_point(static_cast<std::uint8_t>(b)));
    const std::string modes[] = {"\x1b[?1049h", "\x1b[?1049l", "\x1b[?7l", "\x1b[?7h",
                                 "\x1b[?25l",   "\x1b[?25h",   "\x1b[2J"};
    std::size_t i = 0;
    while (i < out.size()) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            ASSERT_TRUE(full_screen) << "escape in teletype text at " << i;
            bool known = false;
            for (const std::string& m : modes) {
                if (out.compare(i, m.size(), m) == 0) {
                    i += m.size();
                    known = true;
                    break;
                }
            }
            if (known) continue;
            // ESC [ digits and semicolons, then H (cursor) or m (colour).
            std::size_t k = i + 1;
            ASSERT_TRUE(k < out.size() && out[k] == '[') << "stray ESC at " << i;
            ++k;
            while (k < out.size() &&
                   (std::isdigit(static_cast<unsigned char>(out[k])) || out[k] == ';'))
                ++k;
            ASSERT_TRUE(k < out.size() && (out[k] == 'H' || out[k] == 'm'))
                << "foreign sequence at " << i << ": " << testing::PrintToString(out.substr(i, 12));
            i = k + 1;
        } else if (c == '\a') {
            ASSERT_TRUE(full_screen) << "bell in teletype text";
            ++i;
        } else if (c == '\r') {
            ASSERT_FALSE(full_screen) << "CR in the full-screen picture";
            ASSERT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << "CR without LF at " << i;
            i += 2;
        } else {
            std::size_t at = i;
            std::optional<char32_t> cp = utf8_at(out, i);
            ASSERT_TRUE(cp.has_value()) << "malformed UTF-8 at " << at;
            ASSERT_TRUE(glyphs.count(*cp)) << "not a screen glyph: U+" << std::hex
                                           << static_cast<unsigned>(*cp) << " at " << at;
        }
    }
}

}  // namespace console_test
