// SPDX-License-Identifier: MIT
// The operator's-key tests: a LOCAL door with its keyboard open (keys arrive as the test
// types them), the caller log in the scratch directory, and on demand a caller on a socket
// whose bytes reach the door's line.
#pragma once

#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/serial_port.h"
#include "io_test_env.h"

namespace sysop_test {

class SysopTest : public io_test::IoTest {
  protected:
    void SetUp() override {
        IoTest::SetUp();
        platform::set_test_clock(
            platform::DosDateTime{platform::DosDate{2024, 5, 6}, platform::DosTime{10, 7, 0, 0}});
        door_session().bbs.caller_log_path = "CALLER.LOG";
        door_session().door_name = DOOR_NAME;
        type_local("");  // the keyboard is there; keys come as the test types them
    }

    void TearDown() override {
        if (caller_fd_ >= 0) {
            reset_com_port();
            ::close(caller_fd_);
            ::unsetenv("JAMCOM1");
        }
        IoTest::TearDown();
    }

    // A caller on a socket: what he types arrives on the door's line.
    void connect_caller() {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ::setenv("JAMCOM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
        door_session().local_caller = false;
        ASSERT_TRUE(com_open(0));
        caller_fd_ = fds[1];
    }

    static void put(int fd, std::string_view bytes) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Bytes that reach the keyboard (or the caller's line) at given idle waits of the door.
    struct Arrival {
        int wait;
        bool from_caller;
        std::string bytes;
    };
    void arrive(std::vector<Arrival> arrivals) {
        run_clock_fast(0, [this, arrivals](int waits) {
            for (const Arrival& a : arrivals) {
                if (a.wait == waits) put(a.from_caller ? caller_fd_ : key_pipe_, a.bytes);
            }
        });
    }

    std::string read_file(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string caller_log() { return read_file("CALLER.LOG"); }

    // One caller-log entry written by log_event: six spaces, the text, padded to 62.
    static std::string log_entry(const std::string& text) {
        std::string entry = "      " + text;
        entry.resize(62, ' ');
        return entry + "\r\n";
    }

    int caller_fd_ = -1;
};

}  // namespace sysop_test
