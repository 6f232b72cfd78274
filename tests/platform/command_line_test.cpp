// SPDX-License-Identifier: MIT
// The shared command-line reader on a table of its own: what getopt_long gives, the whole-name
// rule for long options, and the usage text's layout.
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::CommandLine;
using platform::ProgramOption;

enum { OPTION_DIR, OPTION_QUIET };
constexpr ProgramOption TABLE[] = {
    {OPTION_DIR, 'd', "directory", "DIR", "the folder"},
    {OPTION_QUIET, '\0', "quiet", "", "say less"},
    platform::HELP_OPTION,
    platform::VERSION_OPTION,
};

using Words = std::vector<std::string>;

TEST(CommandLine, OptionsAndOperandsInTheirOrder) {
    const CommandLine line = platform::read_command_line(
        Words{"a", "-d", "x", "--quiet", "b", "-", "--directory=y"}, TABLE);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.operands, (Words{"a", "b", "-"}));
    ASSERT_EQ(line.options.size(), 3u);
    EXPECT_EQ(line.options[0].written, "-d");
    EXPECT_EQ(line.options[0].value, "x");
    EXPECT_EQ(line.options[1].id, OPTION_QUIET);
    EXPECT_EQ(line.options[2].written, "--directory");
    EXPECT_EQ(line.options[2].value, "y");
    // A second reading starts afresh, whatever the first left behind.
    EXPECT_EQ(platform::read_command_line(Words{"-hV"}, TABLE).options.size(), 2u);
}

TEST(CommandLine, AWrongOptionIsNamedAndEndsTheReading) {
    struct Case {
        Words words;
        std::string error;
    };
    const Case cases[] = {
        {{"--dir", "x"}, "unknown option --dir"},  // a part of a name is no name
        {{"--quie"}, "unknown option --quie"},
        {{"--quiet=1"}, "option --quiet takes no value"},
        {{"--directory"}, "option --directory needs a value"},
        {{"-d"}, "option -d needs a value"},
        {{"-qd", "x"}, "unknown option -q"},
        {{"a", "--", "--bogus"}, ""},  // after "--" nothing is an option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(platform::read_command_line(c.words, TABLE).error, c.error);
    }
}

TEST(CommandLine, UsageTextLaysOutEveryProgramAlike) {
    const std::string_view synopsis[] = {"tool [options] FILE", "tool -h | -V"};
    EXPECT_EQ(platform::usage_text(synopsis, TABLE, "More.\n"),
              "Usage: tool [options] FILE\n"
              "       tool -h | -V\n"
              "Options:\n"
              "  -d, --directory DIR  the folder\n"
              "      --quiet          say less\n"
              "  -h, --help           show this text and end\n"
              "  -V, --version        show the version and end\n"
              "\n"
              "More.\n");
}

}  // namespace
