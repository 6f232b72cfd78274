// SPDX-License-Identifier: MIT
#include "platform/console/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/console/ansi_console.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/pc_screen.h"
#include "platform/process/host_signals.h"
#include "platform/process/host_wait.h"

using namespace platform;

namespace {

// Everything the descriptor has ready now.
std::string drain(int fd, int wait_ms = 0) {
    std::string out;
    for (;;) {
        // wait_ms applies anew on every round, so the drain ends once that long passes with
        // nothing to read, not after a fixed total.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0 || !(p.revents & POLLIN)) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// A new pseudo-terminal: the side a terminal program would hold, and the program's side.
void open_pty(int& master, int& slave) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
}

class HostTerminalTest : public ::testing::Test {
  protected:
    int fds[2] = {-1, -1};
    void SetUp() override {
        reset_host_terminal();
        reset_wait_sources();
        reset_pc_screen();
        reset_ansi_console();
        ASSERT_EQ(::pipe(fds), 0);
    }
    void TearDown() override {
        // Some tests leave the terminal open on fds[1], so it is reset while that descriptor is
        // still valid.
        reset_host_terminal();
        reset_wait_sources();
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

TEST_F(HostTerminalTest, FullScreenRedrawsOnlyWhatChangedAndNothingWhenNothingDid) {
    host_terminal_open(fds[1], -1, MonitorMode::full_screen);
    host_terminal_present();
    std::string first = drain(fds[0]);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(first.rfind("\x1b[?1049h\x1b[?7l", 0), 0u);  // alternate screen, no wrap

    std::uint64_t writes = host_terminal().writes;
    host_terminal_present();
    host_wait(0);  // the idle wait shows the screen too
    EXPECT_EQ(host_terminal().writes, writes);
    EXPECT_EQ(drain(fds[0]), "");

    bios_set_cursor(2, 5);
    bios_write_char_attr('Z', 0x1E);
    bios_set_cursor(0, 0);
    // The idle wait shows a changed screen at most every few tens of milliseconds: this wait
    // sleeps until then and the next one shows it.
    host_wait(1000);
    host_wait(0);
    // Row 2, column 5 count from 0 and become 3;6 on the host. Attribute 0x1E is foreground 14,
    // bright yellow (93), on background 1, blue (44). The cursor is hidden while drawing, then put
    // back at 0,0, sent as 1;1.
    EXPECT_EQ(drain(fds[0]), "\x1b[?25l\x1b[3;6H\x1b[0;93;44mZ\x1b[1;1H\x1b[?25h");
    EXPECT_EQ(host_terminal().writes, writes + 1);  // one write per showing

    bios_set_cursor(4, 4);
    host_terminal_present();
    // A cursor move alone sends just the new position, without hiding the cursor or setting a
    // colour.
    EXPECT_EQ(drain(fds[0]), "\x1b[5;5H");

    // Writing what a cell already holds changes nothing on the host.
    bios_write_char_attr(' ', 7);
    host_terminal_present();
    EXPECT_EQ(drain(fds[0]), "");

    host_terminal_close();
    std::string last = drain(fds[0]);
    EXPECT_EQ(last, "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l");
}

TEST_F(HostTerminalTest, CellsShowAsCodePage437InUtf8WithTheirColours) {
    host_terminal_open(fds[1], -1, MonitorMode::full_screen);
    host_terminal_present();
    drain(fds[0]);
    // Bold lifts white from 37 to 97, while blink stays a 5 of its own and does not brighten the
    // background.
    ansi_console_write("\x1b[1;37;44m\xc9\xcd\xbb\x01\x1b[0;5;31;47m\xb0");
    host_terminal_present();
    std::string out = drain(fds[0]);
    EXPECT_NE(out.find("\x1b[0;97;44m\u2554\u2550\u2557\u263a"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[0;5;31;47m\u2591"), std::string::npos) << out;
    // A forced redraw draws every cell again.
    host_terminal_redraw();
    host_terminal_present();
    // Every cell takes at least one byte, so more bytes than cells fits a full redraw and not a
    // partial one.
    EXPECT_GT(drain(fds[0]).size(), static_cast<std::size_t>(PC_CELLS));
}

TEST_F(HostTerminalTest, AWindowChangeDrawsEverythingAgain) {
    // The handler must be in place before the raise, which returns only after it has run, so the
    // next present already knows of the change.
    install_console_signals();
    host_terminal_open(fds[1], -1, MonitorMode::full_screen);
    host_terminal_present();
    drain(fds[0]);
    ::raise(SIGWINCH);
    host_terminal_present();
    std::string out = drain(fds[0]);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_GT(out.size(), static_cast<std::size_t>(PC_CELLS));
    host_terminal_present();
    EXPECT_EQ(drain(fds[0]), "");  // once
}

TEST_F(HostTerminalTest, TeletypeIsTheTextInOrderWithoutSequences) {
    host_terminal_open(fds[1], -1, MonitorMode::automatic);  // a pipe: teletype
    EXPECT_FALSE(host_terminal().full_screen);
    ansi_console_write("Hello\r\nWorld\x1b[31m!\a\x1b[2J\xc9\xcd\xbb\r\n\r\nend");
    host_terminal_present();
    // Colour and bell leave no trace, and clearing the screen ends the line that held "World!".
    EXPECT_EQ(drain(fds[0]), "Hello\r\nWorld!\r\n\u2554\u2550\u2557\r\n\r\nend");
    host_terminal_close();
    EXPECT_EQ(drain(fds[0]), "");
}

// A terminal whose type cannot move the cursor gets the plain lines a pipe gets, and one notice
// that says why, however often the console is opened.
TEST_F(HostTerminalTest, ATerminalWithoutATypeGetsPlainLinesAndOneNotice) {
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);  // the bytes as written, no LF made CR LF
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    const std::string term = std::getenv("TERM") ? std::getenv("TERM") : "";
    struct Case {
        const char* term;  // nullptr: unset
        const char* notice;
    };
    for (const Case& c : {Case{"dumb", "TERM is dumb"}, Case{nullptr, "TERM is not set"}}) {
        SCOPED_TRACE(c.notice);
        // The notice comes once in a program's life: each case runs in a child of its own.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            c.term ? ::setenv("TERM", c.term, 1) : ::unsetenv("TERM");
            for (int i = 0; i < 2; ++i) {
                host_terminal_open(slave, -1, MonitorMode::automatic);
                if (host_terminal().full_screen) ::_exit(2);
                ansi_console_write("\x1b[1;33mdrawn\r\n");
                host_terminal_close();
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(drain(master, 100), std::string(c.notice) +
                                          ": the console is shown as plain lines, not full "
                                          "screen\r\ndrawn\r\ndrawn\r\n");
    }
    // Any other type draws the full screen.
    ::setenv("TERM", "xterm", 1);
    host_terminal_open(slave, -1, MonitorMode::automatic);
    EXPECT_TRUE(host_terminal().full_screen);
    host_terminal_close();
    term.empty() ? ::unsetenv("TERM") : ::setenv("TERM", term.c_str(), 1);
    drain(master);
    ::close(slave);
    ::close(master);
}

TEST_F(HostTerminalTest, AMonitorWithNowhereToShowGathersNoRunningText) {
    // A console that shows nothing (standard error being the caller's line or a log) keeps its
    // screen but streams no glyph to anyone; one with a place to show it does.
    for (MonitorMode mode : {MonitorMode::teletype, MonitorMode::automatic}) {
        host_terminal_open(-1, -1, mode);
        // On the second round this also shows that the sink set for the pipe is gone.
        EXPECT_EQ(pc_screen().teletype.glyph, nullptr);
        ansi_console_write("Hello\r\nWorld");
        EXPECT_EQ(screen_cell(1, 4).character, 'd');
        host_terminal_close();
        host_terminal_open(fds[1], -1, mode);
        EXPECT_NE(pc_screen().teletype.glyph, nullptr);
        host_terminal_close();
        drain(fds[0]);
    }
}

TEST(HostSignals, AClaimedHangupOnlyRunsTheHook) {
    // Static, so the lambda reaches it without a capture, and of the type a signal handler may
    // write.
    static volatile std::sig_atomic_t seen = 0;
    install_console_signals();
    set_hangup_hook([](int signal_number) { seen = signal_number; });
    ::raise(SIGHUP);
    EXPECT_EQ(seen, SIGHUP);
    ::raise(SIGTERM);
    EXPECT_EQ(seen, SIGTERM);
    set_hangup_hook(nullptr);
    ::raise(SIGINT);  // ignored
    // Arriving here is the check: SIGINT's default action would have ended the process.
    SUCCEED();
}

// A child draws full screen on a pty and is ended by SIGTERM: the pty's modes come back and
// the alternate screen is left.
TEST(HostTerminalSignals, SigtermRestoresTheTerminalThenEndsTheProgram) {
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_console_signals();
        host_terminal_open(slave, slave, MonitorMode::automatic);
        ansi_console_write("\x1b[1;33mdrawn");
        host_terminal_present();
        char one = host_terminal().full_screen ? 'f' : 't';
        if (::write(ready[1], &one, 1) != 1) ::_exit(3);
        for (;;) host_wait(MAX_WAIT_MS);
    }
    ::close(ready[1]);
    std::string shown;
    char mode = 0;
    for (int i = 0; i < 100 && mode == 0; ++i) {
        shown += drain(master, 20);
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            ASSERT_EQ(::read(ready[0], &mode, 1), 1);
        }
    }
    ASSERT_EQ(mode, 'f');
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);

    ::kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        shown += drain(master, 10);
        if (::waitpid(child, &status, WNOHANG) == child) break;
    }
    shown += drain(master, 10);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_NE(shown.find("drawn"), std::string::npos);
    EXPECT_EQ(shown.rfind("\x1b[?1049h", 0), 0u);
    ASSERT_GE(shown.size(), 8u);
    EXPECT_EQ(shown.substr(shown.size() - 8), "\x1b[?1049l");
    ::close(ready[0]);
    ::close(slave);
    ::close(master);
}

}  // namespace
