// SPDX-License-Identifier: MIT
// The operator's typed lines and the screen's colours.
#include "platform/console/tool_console.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tool_screen.h"

namespace {

// Feeds typed input through a pipe to the line reader and checks the escape codes for the screen
// colours. The helper writes all the input before it reads, so a case has to fit into the pipe's
// buffer, and it closes the writing end so that the reader meets the end of input instead of
// waiting. One reader serves all lines of a case.
std::vector<std::string> lines_of(const std::string& input, std::size_t keep, std::size_t count) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    EXPECT_EQ(::write(p[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(p[1]);
    platform::LineReader reader;
    reader.fd = p[0];
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(platform::read_typed_line(reader, keep));
    ::close(p[0]);
    return lines;
}

TEST(ReadTypedLine, SplitsCutsAndEndsWithEmptyLines) {
    struct Case {
        std::string input;
        std::size_t keep;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"y\n891231\nYes\n", 6, {"y", "891231", "Yes", ""}},
        {"abc\r\nd\r\n", 6, {"abc", "d", ""}},        // CR LF line ends
        {"a\rb\n", 6, {"a\rb", ""}},                  // a CR inside the line was typed
        {"12345678\r\nx\n", 6, {"123456", "x", ""}},  // the rest of a long line is dropped
        {"12345\r\n", 6, {"12345", ""}},
        {"123456\r\n", 6, {"123456", ""}},
        {"no end", 6, {"no end", "", ""}},  // input ending without a line end
        {"", 6, {"", ""}},
        {std::string("\0\xff\n", 3), 6, {std::string("\0\xff", 2), ""}},
        {std::string(5000, 'q') + "\nnext\n", 255, {std::string(255, 'q'), "next", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        // The length of the expected list sets the number of reads; its trailing empty entries are
        // reads made after the input has ended.
        EXPECT_EQ(lines_of(c.input, c.keep, c.lines.size()), c.lines);
    }
}

TEST(ToolScreen, PcColoursBecomeTheirSgrCodes) {
    struct Case {
        int colour;
        const char* sgr;
    };
    // Colours from 8 up add the bold code: 12 is 8 + 4. PC colours have blue as 1 and red as 4,
    // SGR the other way round, so 1 becomes 34 and 4 becomes 31.
    const Case cases[] = {
        {7, "\x1b[0;37m"},    {10, "\x1b[0;1;32m"}, {11, "\x1b[0;1;36m"},
        {15, "\x1b[0;1;37m"}, {1, "\x1b[0;34m"},    {12, "\x1b[0;1;31m"},
    };
    for (const Case& c : cases) EXPECT_EQ(sgr_for_pc_colour(c.colour), c.sgr) << c.colour;
}

}  // namespace
