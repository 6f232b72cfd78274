// SPDX-License-Identifier: MIT
// The five programs speak alike, run for real: -h and --help show the usage on standard output,
// -V and --version the version line, both with exit code 0; a wrong option gives one line
// naming it and the usage on standard error, with the exit code the program's manual gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/door_runner.h"
#include "support/temp_dir.h"

namespace {

using door_runner::DoorProcess;

struct Program {
    const char* name;
    int wrong_option_exit_code;
};
constexpr Program PROGRAMS[] = {
    {"doorgame", 99}, {"userpurge", 2}, {"userconvert", 2}, {"doorspy", 2}, {"doorleague", 2},
};

TEST(ProgramsCommandLine, EveryProgramAnswersHelpVersionAndAWrongOptionAlike) {
    TempDir dir("zv-programs");
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        const std::string path = door_runner::program_path(program.name);
        const std::string usage_start = "Usage: " + std::string(program.name) + " [options]";
        for (const char* help : {"-h", "--help"}) {
            DoorProcess run({path, {help}, dir.path(), {}});
            EXPECT_EQ(run.wait_exit(), 0) << help;
            EXPECT_EQ(run.output().rfind(usage_start, 0), 0u) << help << ": " << run.output();
            for (const char* row : {"\nOptions:\n", "\n  -h, --help ", "\n  -V, --version "})
                EXPECT_NE(run.output().find(row), std::string::npos) << row;
            EXPECT_EQ(run.errors(), "");
        }
        std::string versions[2];
        for (int i = 0; const char* version : {"-V", "--version"}) {
            DoorProcess run({path, {version}, dir.path(), {}});
            EXPECT_EQ(run.wait_exit(), 0) << version;
            versions[i++] = run.output();
            EXPECT_EQ(
                run.output().rfind(std::string(program.name) + " (Zorvane) " ZV_PROJECT_VERSION, 0),
                0u)
                << version << ": " << run.output();
            EXPECT_EQ(std::count(run.output().begin(), run.output().end(), '\n'), 1);
            EXPECT_EQ(run.errors(), "");
        }
        EXPECT_EQ(versions[0], versions[1]);
        for (const char* wrong : {"--bogus", "-x"}) {
            DoorProcess run({path, {wrong}, dir.path(), {}});
            EXPECT_EQ(run.wait_exit(), program.wrong_option_exit_code) << wrong;
            EXPECT_EQ(run.output(), "");
            EXPECT_EQ(run.errors().rfind(std::string(program.name) + ": unknown option " + wrong +
                                             "\n" + usage_start,
                                         0),
                      0u)
                << run.errors();
        }
    }
}

}  // namespace
