// SPDX-License-Identifier: MIT
// A remote caller whose terminal sends the sequences of the operator's keys: on the real door
// they are bytes of his input and nothing else, on a line of its own and on standard input
// (where the console has no keyboard at all).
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

TEST(SysopRemote, TheCallersSequencesStartNoOperatorAction) {
    // F5, F10, F8, F3, F9, Alt-X, Alt-N, Alt-I, Alt-M, up arrow and Shift-F3 as xterm sends them.
    const std::string sequences =
        "\x1b[15~\x1b[21~\x1b[19~\x1bOR\x1b[20~\x1bx\x1bn\x1bi\x1bm\x1b[A\x1b[1;2R";
    for (Line line : {Line::socket_fd, Line::stdio_socket}) {
        const std::string what = remote_line::line_name(line);
        char name[] = "/tmp/zvsh.XXXXXX";
        const fs::path scripts = ::mkdtemp(name);
        const fs::path script = scripts / "cs.sh";
        std::ofstream(script) << "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n";
        fs::permissions(script, fs::perms::owner_all);

        RemoteBbs t;
        t.prepare('B', 60, 5, {{99, "SOME MACRO"}});
        remote_line::Options options = t.options(line);
        options.environment = {{"COMSPEC", script.string()}};
        RemoteDoor door(options);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << what << door.console();
        door.send(sequences);
        door.settle(300);
        door.send("\r");
        EXPECT_TRUE(door.wait_for("Do you need help?")) << what << door.console();
        door.drop();
        EXPECT_EQ(door.wait_exit(), 0) << what;

        EXPECT_FALSE(fs::exists(scripts / "ran")) << what << ": no shell";
        const std::string log = t.bbs_.read("CALLER");
        EXPECT_EQ(log.find("Sysop"), std::string::npos) << what << log;
        EXPECT_EQ(log.find("Automatic Disconnect"), std::string::npos) << what << log;
        EXPECT_NE(log.find("Carrier Lost"), std::string::npos) << what << log;
        const std::vector<std::uint8_t> sys = t.bbs_.read_bytes("PCBOARD.SYS");
        ASSERT_EQ(sys.size(), 128u) << what;
        for (std::size_t i = 0; i <= 8; ++i) {
            EXPECT_EQ(sys[i], t.pcbsys_before_[i]) << what << ": switch byte " << i;
        }
        EXPECT_EQ(door.received().find("SOME MACRO"), std::string::npos) << what;
        fs::remove_all(scripts);
    }
}

}  // namespace
