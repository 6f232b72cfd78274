// SPDX-License-Identifier: MIT
// The maintenance tools' command lines, run for real: -h, --help, -V and --version answer and
// touch nothing, and every other argument is refused before any file is looked at.
#include <gtest/gtest.h>

#include "tools_e2e_support.h"

namespace {

using namespace tools_e2e;

struct ToolCase {
    const char* tool;
    std::string usr;     // the zorvane.usr a run would change
    const char* backup;  // the backup a run would overwrite
    const char* input;   // what would make a run go through
};

// A file each tool would change if it ran: 48-byte records for the purge (which its answers
// would empty), 44-byte ones for the conversion.
std::vector<ToolCase> tool_cases() {
    std::string current = bytes_of(player("ANNE AXEL", "12-31-89").bytes);
    LegacyPlayerStats old;
    old.bytes.fill(' ');
    old.set_name("OLD PLAYER");
    old.set_last_date("12-31-89");
    return {{"userpurge", current + current, "zorvane.bak", "y\n991231\ny\n"},
            {"userconvert", bytes_of(old.bytes) + bytes_of(old.bytes), "zorvaneu.bak", ""}};
}

void expect_untouched(const ToolDir& dir, const ToolCase& tool) {
    EXPECT_EQ(read_file(dir / "zorvane.usr"), tool.usr);
    EXPECT_EQ(read_file(dir / tool.backup), "the earlier backup");
    EXPECT_TRUE(files_starting_with(dir.path, "zorvane.usr.").empty());
}

TEST(ToolCommandLine, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    for (const ToolCase& tool : tool_cases()) {
        SCOPED_TRACE(tool.tool);
        {
            ToolDir dir;
            write_file(dir / "zorvane.usr", tool.usr);
            write_file(dir / tool.backup, "the earlier backup");
            Result r = run(tool.tool, dir.path, tool.input, {"--help"});
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(r.out.starts_with("Usage: " + std::string(tool.tool) + " [options]\n"))
                << r.out;
            EXPECT_NE(r.out.find("zorvane.usr"), std::string::npos);
            EXPECT_NE(r.out.find(tool.backup), std::string::npos);
            EXPECT_EQ(r.err, "");
            expect_untouched(dir, tool);
        }
        {
            ToolDir dir;
            write_file(dir / "zorvane.usr", tool.usr);
            write_file(dir / tool.backup, "the earlier backup");
            Result r = run(tool.tool, dir.path, tool.input, {"--version"});
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.out, std::string(tool.tool) + " (Zorvane) " + ZV_PROJECT_VERSION + "\n");
            EXPECT_EQ(r.err, "");
            expect_untouched(dir, tool);
        }
    }
}

TEST(ToolCommandLine, AnyOtherArgumentIsRefusedWithTheUsageAndTouchesNothing) {
    struct Refused {
        std::vector<std::string> args;
        std::string complaint;  // the line that names what was refused
    };
    const Refused cases[] = {
        {{"--helpme"}, "unknown option --helpme"},
        {{"--hel"}, "unknown option --hel"},
        {{"-x"}, "unknown option -x"},
        {{"--help=now"}, "option --help takes no value"},
        {{"zorvane.usr"}, "unexpected argument: zorvane.usr"},
        {{""}, "unexpected argument: "},
        {{"891231", "--bogus"}, "unknown option --bogus"},
        {{"891231"}, "unexpected argument: 891231"},
    };
    for (const ToolCase& tool : tool_cases()) {
        for (const Refused& c : cases) {
            SCOPED_TRACE(std::string(tool.tool) + " " + c.complaint);
            ToolDir dir;
            write_file(dir / "zorvane.usr", tool.usr);
            write_file(dir / tool.backup, "the earlier backup");
            Result r = run(tool.tool, dir.path, tool.input, c.args);
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(
                r.err.starts_with(std::string(tool.tool) + ": " + c.complaint + "\nUsage: "))
                << r.err;
            expect_untouched(dir, tool);
        }
    }
}

}  // namespace
