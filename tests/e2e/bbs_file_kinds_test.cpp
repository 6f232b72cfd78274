// SPDX-License-Identifier: MIT
// A BBS file the door reads as records or text that is a FIFO or a device (a symlink to
// /dev/zero) would hold the door in a read for ever. The real door refuses it as it opens it:
// a fatal error naming the file, exit code 99 once its prompt is over, nothing written back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::RemoteBbs;

TEST(BbsFileKinds, AFifoOrADeviceForAFileTheDoorReadsIsFatalAtOnce) {
    struct Case {
        const char* file;  // as the door names it in "Can't open: "
        bool fifo;         // else a symlink to /dev/zero
    };
    const Case cases[] = {
        {"PCBOARD.DAT", true},
        {"PCBOARD.DAT", false},
        {"zorvane.cfg", true},
        {"zorvane.cfg", false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + (c.fifo ? " as a FIFO" : " as /dev/zero");
        RemoteBbs bbs;
        bbs.prepare('B');
        std::filesystem::path path = bbs.bbs_.file(c.file);
        std::filesystem::remove(path);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << what;
        } else {
            std::filesystem::create_symlink("/dev/zero", path);
        }
        auto started = std::chrono::steady_clock::now();
        door_runner::DoorProcess door({door_runner::program_path("doorgame"),
                                       {"zorvane.cfg", bbs.bbs_.path()},
                                       bbs.bbs_.path(),
                                       {{"JAMCOM1", "fd:57"}}});
        // Before the caller's line is open the console has no keyboard, so the fatal error's
        // 15-second prompt runs out by itself: the door ends within that and a few seconds.
        EXPECT_EQ(door.wait_exit(30000), 99) << what << door.output() << door.errors();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25)) << what;
        // Until the line is known the console is on standard error (the second port may be
        // stdio), and a pipe there (a BBS's log) is drawn nothing but the reason, one line.
        std::size_t at = door.errors().find("Error: Can't open: ");
        ASSERT_NE(at, std::string::npos) << what << door.errors();
        EXPECT_NE(door.errors().find(c.file, at), std::string::npos) << what << door.errors();
        EXPECT_EQ(door.output(), "") << what;
        std::string err = bbs.bbs_.read("$door.err");
        EXPECT_NE(err.find("Can't open: "), std::string::npos) << what << err;
        EXPECT_NE(err.find(c.file), std::string::npos) << what << err;
        EXPECT_EQ(bbs.bbs_.read_bytes("PCBOARD.SYS"), bbs.pcbsys_before_) << what;
        EXPECT_EQ(bbs.bbs_.read_bytes("USERS"), bbs.users_before_) << what;
    }
}

}  // namespace
