// SPDX-License-Identifier: MIT
// A LOCAL door on a pty, full screen with its keyboard raw, ended by each signal that ends a
// process: the terminal's modes come back as they were and the alternate screen is left. Stopped
// by SIGTSTP it puts the terminal back before it stops, and sets it again and draws the whole
// screen once it is continued.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <cstring>
#include <fstream>
#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

// Terminals of the xterm kind take mode 1049 with "h" to enter the alternate screen and with "l"
// to leave it. The tests look for these bytes in what the pty received.
constexpr std::string_view ENTER_ALTERNATE = "\x1b[?1049h";
constexpr std::string_view LEAVE_ALTERNATE = "\x1b[?1049l";

// The flag words are compared one by one and the control characters as bytes. A memcmp of the
// whole structure could also take in padding.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The state letter of a process in /proc ('T' when stopped).
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so the search
    // starts from the end. In "812 (door) T 1" the letter is two places after the last ')'. A
    // process that is gone gives an empty text and so '?'.
    const std::size_t at = text.rfind(')');
    return at != std::string::npos && at + 2 < text.size() ? text[at + 2] : '?';
}

// Both canonical input and echo must be off. A failed tcgetattr counts as not raw, so the loops
// that poll this go on until their own limit.
bool keyboard_raw(const RemoteDoor& door) {
    termios modes{};
    return ::tcgetattr(door.slave_fd(), &modes) == 0 && !(modes.c_lflag & (ICANON | ECHO));
}

TEST(ConsoleSignals, AStopPutsTheTerminalBackAndAContinueSetsItAgainAndRedraws) {
    RemoteBbs t;
    t.prepare('B');
    remote_line::Options options = t.options(Line::stdio_pty);
    options.args.push_back("LOCAL");
    options.own_process_group = true;
    RemoteDoor door(options);
    const termios before = door.modes_at_start();
    ASSERT_TRUE(door.wait_for("Graphics")) << door.console();
    for (int i = 0; i < 200 && !keyboard_raw(door); ++i) door.settle(10);
    ASSERT_TRUE(keyboard_raw(door));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round + 1));
        const std::size_t shown_before = door.received().size();
        door.signal(SIGTSTP);
        for (int i = 0; i < 500 && process_state(door.pid()) != 'T'; ++i) door.settle(10);
        ASSERT_EQ(process_state(door.pid()), 'T') << "the door stopped";
        termios stopped{};
        ASSERT_EQ(::tcgetattr(door.slave_fd(), &stopped), 0);
        EXPECT_TRUE(same_modes(before, stopped)) << "the terminal is as it was while stopped";
        // What the door wrote before it stopped reaches the test's reader in its own time.
        for (int i = 0;
             i < 500 && door.received().find(LEAVE_ALTERNATE, shown_before) == std::string::npos;
             ++i)
            door.settle(10);
        EXPECT_NE(door.received().find(LEAVE_ALTERNATE, shown_before), std::string::npos)
            << "the alternate screen was left";

        const std::size_t shown_stopped = door.received().size();
        door.signal(SIGCONT);
        for (int i = 0; i < 200 && !keyboard_raw(door); ++i) door.settle(10);
        EXPECT_TRUE(keyboard_raw(door)) << "raw again once continued";
        for (int i = 0;
             i < 500 && door.received().find("Graphics", shown_stopped) == std::string::npos; ++i)
            door.settle(10);
        const std::string redrawn = door.received().substr(shown_stopped);
        EXPECT_NE(redrawn.find(ENTER_ALTERNATE), std::string::npos) << "full screen again";
        EXPECT_NE(redrawn.find("Graphics"), std::string::npos) << "the whole screen drawn again";
    }
    // The door goes on: the operator's answer is taken.
    door.send("y\r");
    EXPECT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.signal(SIGTERM);
    door.wait_exit(5000);
    termios after{};
    ASSERT_EQ(::tcgetattr(door.slave_fd(), &after), 0);
    EXPECT_TRUE(same_modes(before, after));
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
        const termios before = door.modes_at_start();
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
