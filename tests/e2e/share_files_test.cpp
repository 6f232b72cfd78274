// SPDX-License-Identifier: MIT
// The files installed with the door hold what the game and the door layer rely on: the board
// screen leaves the game's cells free and has a figure under every mark, no screen line is
// wider than the caller's screen or longer than a line the game reads, the screens fit above
// the local status line, and the sample BBS passes the door's checks for a LOCAL run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/ansi_console.h"
#include "platform/console/pc_screen.h"

namespace {

namespace fs = std::filesystem;

const fs::path SHARE = ZV_SHARE_DIR;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's lines; every line must end in CR LF and no CR or LF may stand alone.
std::vector<std::string> crlf_lines(const fs::path& path) {
    const std::string data = read_file(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << path << ": the last line has no CR LF";
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
            << path << " line " << lines.size() + 1 << ": a lone CR or LF";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The screen as the caller's ANSI terminal shows it after the game's clear screen and the
// file's lines (rows and columns counted from 1 below).
void render(std::string_view bytes) {
    platform::reset_pc_screen();
    platform::reset_ansi_console();
    platform::ansi_console_write("\x1b[2J");
    platform::ansi_console_write(bytes);
}

const platform::ScreenCell& cell(int column, int row) {
    return platform::screen_cell(row - 1, column - 1);
}

bool blank(const platform::ScreenCell& c) {
    return (c.character == ' ' || c.character == 0) && (c.attribute & 0x70) == 0;
}

int cursor_row() {
    return platform::pc_screen().cursor_row + 1;
}

struct Area {
    int left, right, top, bottom;
};

// The cells of the area that are not blank, as "column,row" (empty when all are blank).
std::string used_cells(const Area& a) {
    std::string used;
    for (int row = a.top; row <= a.bottom; ++row) {
        for (int column = a.left; column <= a.right; ++column) {
            if (!blank(cell(column, row))) {
                used += " " + std::to_string(column) + "," + std::to_string(row);
            }
        }
    }
    return used;
}

TEST(BoardScreen, LeavesTheGameItsCells) {
    render(read_file(SHARE / "zorvane2.scr"));
    const Area game_areas[] = {
        {25, 37, 10, 16},  // left die box
        {45, 57, 10, 16},  // right die box
        {68, 80, 13, 13},  // what is left of the roll (cleared to the end of the row)
        {1, 80, 18, 18},   // total points
        {1, 80, 21, 22},   // move prompt and rule line
    };
    for (const Area& a : game_areas) {
        EXPECT_EQ(used_cells(a), "")
            << "columns " << a.left << "-" << a.right << ", rows " << a.top << "-" << a.bottom;
    }
    // The file ends above the prompt rows, with nothing scrolled off the top.
    EXPECT_LE(cursor_row(), 18);
    EXPECT_EQ(platform::ansi_background(platform::ansi_console()), 0)
        << "a background colour is left on";
}

TEST(BoardScreen, EveryNumberIsAFigureUnderItsMark) {
    render(read_file(SHARE / "zorvane2.scr"));
    struct Mark {
        int number, first, last;
    };
    constexpr Mark marks[] = {{1, 7, 11},  {2, 16, 19}, {3, 24, 27}, {4, 32, 35}, {5, 40, 43},
                              {6, 48, 51}, {7, 56, 59}, {8, 64, 67}, {9, 72, 75}};
    std::set<std::string> shapes;
    for (const Mark& m : marks) {
        std::string shape;
        int ink = 0;
        for (int row = 2; row <= 4; ++row) {
            for (int column = m.first; column <= m.last; ++column) {
                shape += static_cast<char>(cell(column, row).character);
                if (!blank(cell(column, row))) ++ink;
            }
        }
        EXPECT_GE(ink, 4) << "no figure under the mark of " << m.number;
        shapes.insert(shape);
    }
    EXPECT_EQ(shapes.size(), std::size(marks)) << "two figures look the same";
    // Between two marks nothing, so that a mark covers its figure whole.
    for (std::size_t i = 0; i + 1 < std::size(marks); ++i) {
        EXPECT_EQ(used_cells({marks[i].last + 1, marks[i + 1].first - 1, 2, 4}), "")
            << "between " << marks[i].number << " and " << marks[i + 1].number;
    }
}

// Strips the colour and screen codes from a line; anything else that is not printable text
// (a tab, a cursor move that could push text past the edge) is reported.
std::string visible_text(const std::string& line, const std::string& where) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b == 0x1B) {
            EXPECT_TRUE(i + 1 < line.size() && line[i + 1] == '[') << where << ": bare ESC";
            std::size_t end = line.find_first_not_of("0123456789;", i + 2);
            EXPECT_NE(end, std::string::npos) << where << ": unfinished sequence";
            if (end == std::string::npos) break;
            const std::string_view finals = "mJH";
            EXPECT_NE(finals.find(line[end]), std::string_view::npos)
                << where << ": sequence ending in " << line[end];
            i = end;
        } else {
            EXPECT_GE(b, 32) << where << ": control byte " << int{b};
            text += static_cast<char>(b);
        }
    }
    return text;
}

TEST(ScreenFiles, LinesFitTheCallersScreen) {
    for (const char* name : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
        const std::vector<std::string> lines = crlf_lines(SHARE / name);
        ASSERT_FALSE(lines.empty()) << name;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string where = std::string(name) + " line " + std::to_string(n + 1);
            // The game reads a screen line into a text of 255 characters.
            EXPECT_LE(lines[n].size(), 255u) << where;
            // Column 80 would wrap the caller's terminal.
            EXPECT_LE(visible_text(lines[n], where).size(), 79u) << where;
            EXPECT_EQ(lines[n].find('$'), std::string::npos) << where << ": shown as typed";
        }
        const std::string data = read_file(SHARE / name);
        EXPECT_EQ(data.find('\x1a'), std::string::npos) << name << ": a Ctrl-Z ends the file";
        // A terminal of the xterm family does not home the cursor on an erase of the display.
        for (std::size_t at = data.find("\x1b[2J"); at != std::string::npos;
             at = data.find("\x1b[2J", at + 1)) {
            const std::string after = data.substr(at + 4, 6);
            EXPECT_TRUE(after.starts_with("\x1b[H") || after.starts_with("\x1b[1;1H")) << name;
        }
    }
}

// The local screen keeps rows 24 and 25 for the status line: whatever the game shows after a
// screen file must end on row 23 at the latest, or the screen scrolls under the status line.
TEST(ScreenFiles, FitAboveTheStatusLine) {
    struct Case {
        const char* name;
        int rows_after;  // line ends the game sends after the file, its prompt then follows
    };
    const Case cases[] = {
        // two line ends, four credit lines, two line ends, then "Press (Enter) to continue:"
        // after one more line end
        {"zorvane1.scr", 2 + 4 + 2 + 1},
        // "Press (Enter) to continue:" after one line end
        {"zorvane.hlp", 1},
    };
    for (const Case& c : cases) {
        render(read_file(SHARE / c.name));
        EXPECT_LE(cursor_row() + c.rows_after, 23) << c.name;
        EXPECT_EQ(platform::ansi_background(platform::ansi_console()), 0) << c.name;
    }
}

TEST(SampleConfig, HasEightLinesTheGameTakes) {
    const std::vector<std::string> lines = crlf_lines(SHARE / "zorvane.cfg");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_FALSE(lines[1].empty()) << "the BBS's name";
    EXPECT_GT(std::stoi(lines[5]), 0) << "games per session";
    EXPECT_FALSE(lines[6].empty()) << "the bulletin's name";
    EXPECT_GT(std::stoi(lines[7]), 0) << "plays per day";
    // The first letter must leave the serial driver as it is: I, H and P change it.
    EXPECT_EQ(std::string_view("IiHhPp").find(lines[0].substr(0, 1)), std::string_view::npos);
}

TEST(SampleBbs, PcboardDatPassesTheDoorsChecks) {
    const std::vector<std::string> lines = crlf_lines(SHARE / "bbs" / "PCBOARD.DAT");
    ASSERT_EQ(lines.size(), 150u);
    ASSERT_GE(lines[0].size(), 22u);
    EXPECT_EQ(lines[0].substr(20, 2), "14") << "the version check";
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Some lines are read past comment lines: a '#' would shift every later line.
        EXPECT_FALSE(lines[n].starts_with("#")) << "line " << n + 1;
    }
    struct Expect {
        int line;
        const char* value;
    };
    const Expect settings[] = {
        {5, "-1"},                         // graphics in a LOCAL run
        {29, "bbs\\USERS"},                // relative to the play directory, where the door runs
        {30, "bbs\\CALLER"},               // the caller log
        {52, "NONE"},                      // no modem port
        {89, "5"},                         // inactivity minutes
        {96, ".ZIP"},        {110, "40"},  // the default colour 0;37;40 ...
        {111, "0;37"},       {112, "0"},   // no scheduled event
    };
    for (const Expect& e : settings) {
        EXPECT_EQ(lines[e.line - 1], e.value) << "line " << e.line;
    }
    // ... which must fit the colour table's eight characters.
    EXPECT_LE(lines[110].size() + 1 + lines[109].size(), 8u);
    // The USERS path names the shipped file.
    std::string users = lines[28];
    for (char& ch : users) ch = ch == '\\' ? '/' : ch;
    EXPECT_TRUE(fs::exists(SHARE / users)) << users;
}

TEST(SampleBbs, UsersHoldsTheOperatorAsRecordOne) {
    const std::string users = read_file(SHARE / "bbs" / "USERS");
    ASSERT_EQ(users.size(), 400u);
    auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(users[offset]); };
    EXPECT_EQ(users.substr(0, 25), "SYSOP" + std::string(20, ' '));
    EXPECT_EQ(byte(107), 110) << "security level";
    EXPECT_EQ(byte(110), 23) << "page length";
    EXPECT_EQ(users.substr(185, 6), "000000") << "never expires";
    EXPECT_EQ(users.substr(49, 12), std::string(12, ' ')) << "no password is shipped";
    struct Field {
        std::size_t offset, width;
    };
    // The texts are space-padded, without a length byte or a terminator.
    const Field texts[] = {{0, 25}, {25, 24}, {49, 12},  {61, 13},  {74, 13},
                           {87, 6}, {93, 5},  {123, 30}, {153, 30}, {185, 6}};
    for (const Field& f : texts) {
        for (std::size_t i = f.offset; i < f.offset + f.width; ++i) {
            EXPECT_GE(byte(i), 32) << "offset " << i;
        }
    }
}

}  // namespace
