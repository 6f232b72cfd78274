// SPDX-License-Identifier: MIT
// The caller's line is never the operator's console, whatever its address says: a socket on
// standard input and output named fd:0, the path of the pty that is standard input, output
// and error, or "stdio" with standard error on the caller's socket too or a pipe. The console
// then has no keyboard, nothing it renders reaches the caller, and standard error gets nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "remote_line_support.h"

namespace {

namespace fs = std::filesystem;
using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

struct CallerOnStdio {
    const char* what;
    Line line;
    const char* address;  // JAMCOM1; "" leaves it unset (stdio)
    bool stderr_on_line;
};

constexpr CallerOnStdio LINES[] = {
    {"socket on 0/1 named fd:0", Line::stdio_socket, "fd:0", false},
    {"pty on 0/1/2 named by its path", Line::stdio_pty, "PTY", true},
    {"socket on 0/1/2 named stdio", Line::stdio_socket, "", true},
    {"pty on 0/1, standard error a pipe", Line::stdio_pty, "", false},
};

// The status line is drawn on the full-screen console alone, and the console shows code page
// 437 glyphs in UTF-8 (the opening screen's block is U+2588), where the caller gets the bytes.
constexpr std::string_view STATUS_LINE_TEXT = "(Home)=Help";
constexpr std::string_view BLOCK_IN_UTF8 = "\xe2\x96\x88";

TEST(CallerConsole, TheCallersLineGetsNoKeyboardAndNoConsoleRendering) {
    // F5 (shell), F8 (log-off), Alt-X (the next-call flag) and Alt-I with a file's name, as a
    // terminal sends them.
    for (const CallerOnStdio& c : LINES) {
        char name[] = "/tmp/zvcon.XXXXXX";
        const fs::path scripts = ::mkdtemp(name);
        const fs::path script = scripts / "cs.sh";
        std::ofstream(script) << "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n";
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(scripts / "SECRET") << "the operator's secret\r\n";

        RemoteBbs t;
        t.prepare('B');
        remote_line::Options options = t.options(c.line);
        options.stdio_address = c.address;
        options.stderr_on_line = c.stderr_on_line;
        options.environment = {{"COMSPEC", script.string()}};
        RemoteDoor door(options);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << c.what << door.console();
        const std::string sequences =
            "\x1b[15~\x1b[19~\x1bx\x1bi" + (scripts / "SECRET").string() + "\r";
        for (int i = 0; i < 20; ++i) door.send(sequences);
        door.settle(300);
        door.send("\r");
        EXPECT_TRUE(door.wait_for("Do you need help?")) << c.what << door.console();
        door.settle(200);
        door.drop();
        EXPECT_EQ(door.wait_exit(), 0) << c.what;

        EXPECT_FALSE(fs::exists(scripts / "ran")) << c.what << ": no shell";
        const std::string log = t.bbs_.read("CALLER");
        EXPECT_EQ(log.find("Automatic Disconnect"), std::string::npos) << c.what << log;
        const std::vector<std::uint8_t> sys = t.bbs_.read_bytes("PCBOARD.SYS");
        ASSERT_EQ(sys.size(), 128u) << c.what;
        for (std::size_t i = 0; i <= 8; ++i) {
            EXPECT_EQ(sys[i], t.pcbsys_before_[i]) << c.what << ": switch byte " << i;
        }

        const std::string& received = door.received();
        EXPECT_EQ(received.find("operator's secret"), std::string::npos) << c.what;
        EXPECT_EQ(received.find(STATUS_LINE_TEXT), std::string::npos) << c.what;
        EXPECT_EQ(received.find("\x1b[?1049h"), std::string::npos) << c.what;
        EXPECT_EQ(received.find(BLOCK_IN_UTF8), std::string::npos) << c.what << ": no UTF-8 glyphs";
        EXPECT_NE(received.find('\xdb'), std::string::npos) << c.what << ": the block as a byte";
        // The console draws only on a terminal that is not the caller's: standard error that
        // is his line, or a pipe (a BBS's log), gets nothing.
        EXPECT_EQ(door.console_err(), "") << c.what;
        fs::remove_all(scripts);
    }
}

}  // namespace
