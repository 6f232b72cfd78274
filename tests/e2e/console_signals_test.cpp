// A LOCAL door on a pty, full screen with its keyboard raw, ended by each signal that ends a
// process: the terminal's modes come back as they were and the alternate screen is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <cstring>
#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

constexpr std::string_view ENTER_ALTERNATE = "\x1b[?1049h";
constexpr std::string_view LEAVE_ALTERNATE = "\x1b[?1049l";

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(ConsoleSignals, EverySignalThatEndsTheDoorRestoresTheTerminal) {
    for (int signal_number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGABRT, SIGHUP, SIGTERM}) {
        const std::string what = std::string("signal ") + ::strsignal(signal_number);
        RemoteBbs t;
        t.prepare('B');
        remote_line::Options options = t.options(Line::stdio_pty);
        options.args.push_back("LOCAL");
        RemoteDoor door(options);
        termios before{};
        ASSERT_EQ(::tcgetattr(door.slave_fd(), &before), 0);
        ASSERT_TRUE(door.wait_for(ENTER_ALTERNATE)) << what << door.console();
        termios raw{};
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(::tcgetattr(door.slave_fd(), &raw), 0);
            if (!(raw.c_lflag & ICANON)) break;
            door.settle(10);
        }
        ASSERT_FALSE(raw.c_lflag & (ICANON | ECHO)) << what << ": the keyboard is raw";

        door.signal(signal_number);
        door.wait_exit(5000);
        termios after{};
        ASSERT_EQ(::tcgetattr(door.slave_fd(), &after), 0);
        EXPECT_TRUE(same_modes(before, after)) << what;
        door.settle(50);
        const std::string& shown = door.received();
        EXPECT_NE(shown.find(LEAVE_ALTERNATE, shown.rfind(ENTER_ALTERNATE)), std::string::npos)
            << what << ": the alternate screen was left";
    }
}

}  // namespace
