// SPDX-License-Identifier: MIT
// Why the door ends a visit early reaches the operator when its console is no terminal (a
// BBS's log on a pipe): standard error gets the console's line, and the exit code stays.
#include <gtest/gtest.h>

#include <string>

#include "support/bbs_fixture.h"
#include "support/door_runner.h"

namespace {

using bbs_fixture::BbsDir;
using door_runner::DoorProcess;

TEST(ConsoleReasons, ANoCallerRecordIsSaidOnStandardErrorWhenTheConsoleIsAPipe) {
    BbsDir bbs;
    bbs.write_pcboard_dat();
    bbs.write_users({bbs_fixture::UserFields{}});
    bbs.write("zorvane.cfg", "B\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n9\r\n");
    bbs_fixture::SysCaller nobody = bbs_fixture::remote_caller();
    nobody.full_name = "";
    bbs.write_pcboard_sys(nobody);
    // The caller on standard input and output: the console is standard error, a pipe; and
    // once more with the console a pipe on standard output (the caller on /dev/null).
    for (const char* line : {"stdio", "/dev/null"}) {
        DoorProcess door({door_runner::program_path("doorgame"),
                          {"zorvane.cfg", bbs.path()},
                          bbs.path(),
                          {{"JAMCOM1", line}}});
        EXPECT_EQ(door.wait_exit(), 0) << line;
        EXPECT_NE(door.errors().find("User not logged in or Invalid PCBOARD.SYS!\n"),
                  std::string::npos)
            << line << ": " << door.errors();
        EXPECT_EQ(door.errors().find("\r"), std::string::npos) << line << ": one plain line";
    }
}

}  // namespace
