// SPDX-License-Identifier: MIT
#include "platform/line/host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::HostLine;

// What the test plays: the caller's end of each kind of line, and the address that names the
// door's end. Standard input and output are swapped in for the stdio kinds and put back at
// the end, so checks of those kinds are made after the rig is gone (gtest writes to stdout).
enum class RigKind { SOCKET_FD, PTY_PATH, STDIO_PIPES, STDIO_SOCKET };

struct Rig {
    std::string address;
    int peer_read = -1;   // the caller reads the door's output here
    int peer_write = -1;  // and types here
    int saved_stdin = -1;
    int saved_stdout = -1;
    std::vector<int> door_side;  // the door's descriptors, closed at the end

    explicit Rig(RigKind kind, std::string_view options = "") {
        switch (kind) {
            case RigKind::SOCKET_FD: {
                int sv[2];
                EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
                door_side = {sv[0]};
                peer_read = sv[1];
                address = "fd:" + std::to_string(sv[0]);
                break;
            }
            case RigKind::PTY_PATH: {
                int master = ::posix_openpt(O_RDWR | O_NOCTTY);
                EXPECT_GE(master, 0);
                EXPECT_EQ(::grantpt(master), 0);
                EXPECT_EQ(::unlockpt(master), 0);
                peer_read = master;
                address = ::ptsname(master);
                break;
            }
            case RigKind::STDIO_PIPES: {
                int in[2];
                int out[2];
                EXPECT_EQ(::pipe(in), 0);
                EXPECT_EQ(::pipe(out), 0);
                swap_stdio(in[0], out[1]);
                door_side = {in[0], out[1]};
                peer_write = in[1];
                peer_read = out[0];
                address = "stdio";
                break;
            }
            case RigKind::STDIO_SOCKET: {
                int sv[2];
                EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
                swap_stdio(sv[0], sv[0]);
                door_side = {sv[0]};
                peer_read = sv[1];
                address = "stdio";
                break;
            }
        }
        if (peer_write < 0) peer_write = peer_read;
        address += options;
    }

    void swap_stdio(int in, int out) {
        std::fflush(stdout);
        saved_stdin = ::dup(0);
        saved_stdout = ::dup(1);
        ::dup2(in, 0);
        ::dup2(out, 1);
    }

    // The caller goes: every descriptor of his end closed.
    void hang_up() {
        if (peer_write != peer_read && peer_write >= 0) ::close(peer_write);
        if (peer_read >= 0) ::close(peer_read);
        peer_read = peer_write = -1;
    }

    ~Rig() {
        hang_up();
        if (saved_stdin >= 0) {
            ::dup2(saved_stdin, 0);
            ::dup2(saved_stdout, 1);
            ::close(saved_stdin);
            ::close(saved_stdout);
        }
        for (int fd : door_side) ::close(fd);
    }
};

std::string peer_read_some(int fd, std::size_t want, int timeout_ms = 1000) {
    std::string got;
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

void peer_write_all(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The door waits the way it always does, in the idle wait, until the bytes are there.
std::string door_read_some(HostLine& line, std::size_t want, int timeout_ms = 1000) {
    std::string got;
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && Clock::now() < until) {
        std::uint8_t buf[256];
        std::size_t n = platform::line_read(line, buf);
        got.append(reinterpret_cast<const char*>(buf), n);
        if (n == 0) platform::host_wait(50);
    }
    return got;
}

bool carrier_gone_within(HostLine& line, int timeout_ms) {
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
        if (!platform::line_modem_status(line).carrier) return true;
        platform::host_wait(50);
    }
    return false;
}

struct Visit {
    bool opened = false;
    bool carrier_at_start = false;
    bool cts = false;
    bool modem_control = true;
    std::string door_got;
    std::string peer_got;
    bool carrier_after_drop = true;
    bool hung_up_by_host = false;
    bool stays_down = false;
    std::size_t taken_after_drop = 0;
    bool writable_after_drop = false;
    bool flags_untouched = false;  // the BBS's descriptor stays blocking all along
};

std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

const std::string TYPED = every_byte();
const std::string SHOWN = "Welcome\r\n\x1b[2J\xff\x13\x0b" + every_byte();

// Every byte value travels both ways untouched; then the caller drops and the line stays down.
Visit visit(RigKind kind) {
    Visit v;
    const std::string& typed = TYPED;
    const std::string& shown = SHOWN;
    {
        Rig rig(kind);
        int door_fd = kind == RigKind::SOCKET_FD ? std::stoi(rig.address.substr(3)) : 0;
        int flags_before = ::fcntl(door_fd, F_GETFL);
        HostLine line;
        v.opened = platform::line_open(line, rig.address);
        if (!v.opened) return v;
        bool untouched = ::fcntl(door_fd, F_GETFL) == flags_before;
        platform::LineModemStatus st = platform::line_modem_status(line);
        v.carrier_at_start = st.carrier;
        v.cts = st.cts;
        v.modem_control = platform::line_has_modem_control(line);

        peer_write_all(rig.peer_write, typed);
        v.door_got = door_read_some(line, typed.size());
        std::size_t sent = 0;
        for (int i = 0; i < 100 && sent < shown.size(); ++i) {
            sent += platform::line_write(line, std::string_view(shown).substr(sent));
            if (sent < shown.size()) platform::host_wait(10);
        }
        platform::host_wait(0);  // the wait sends what the line gathered
        v.peer_got = peer_read_some(rig.peer_read, shown.size());

        rig.hang_up();
        v.carrier_after_drop = !carrier_gone_within(line, 1000);
        v.hung_up_by_host = platform::line_hung_up_by_host(line);
        v.stays_down = true;
        for (int i = 0; i < 3; ++i) {
            platform::host_wait(10);
            v.stays_down = v.stays_down && !platform::line_modem_status(line).carrier &&
                           platform::line_hung_up_by_host(line);
        }
        v.taken_after_drop = platform::line_write(line, "lost");
        v.writable_after_drop = platform::line_can_write(line);
        platform::line_close(line);
        v.flags_untouched = untouched && ::fcntl(door_fd, F_GETFL) == flags_before;
    }
    return v;
}

}  // namespace

TEST(HostLineAddress, ParsesEveryForm) {
    struct Case {
        const char* text;
        bool ok;
        platform::LineAddress::Where where;
        int fd;
        const char* path;
        bool telnet;
        bool offer = false;
    };
    using W = platform::LineAddress;
    const Case cases[] = {
        {"stdio", true, W::STDIO, -1, "", false},
        {"", true, W::STDIO, -1, "", false},
        {"stdio,telnet", true, W::STDIO, -1, "", true, true},
        {"fd:5", true, W::DESCRIPTOR, 5, "", false},
        {"fd:12,telnet", true, W::DESCRIPTOR, 12, "", true, true},
        {"fd:12,telnet-quiet", true, W::DESCRIPTOR, 12, "", true, false},
        {"/dev/ttyS0", true, W::DEVICE, -1, "/dev/ttyS0", false},
        {"/dev/pts/3,telnet", true, W::DEVICE, -1, "/dev/pts/3", true, true},
        {"fd:", false, W::STDIO, -1, "", false},
        {"fd:x", false, W::STDIO, -1, "", false},
        {"fd:3x", false, W::STDIO, -1, "", false},
        {"fd:-1", false, W::STDIO, -1, "", false},
        {"fd:99999999999", false, W::STDIO, -1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        platform::LineAddress address;
        ASSERT_EQ(platform::parse_line_address(c.text, address), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(address.where, c.where);
        EXPECT_EQ(address.fd, c.fd);
        EXPECT_EQ(address.path, c.path);
        EXPECT_EQ(address.telnet, c.telnet);
        EXPECT_EQ(address.telnet_offer, c.offer);
    }
    EXPECT_EQ(platform::line_address_without_telnet("fd:3,telnet-quiet"), "fd:3");
    EXPECT_EQ(platform::line_address_without_telnet("stdio,telnet"), "stdio");
    EXPECT_EQ(platform::line_address_without_telnet("/dev/ttyS0"), "/dev/ttyS0");
}

TEST(HostLineAddress, PortNamesItsEnvironmentVariable) {
    ::setenv("JAMCOM1", "fd:7,telnet", 1);
    ::setenv("JAMCOM2", "", 1);
    EXPECT_EQ(platform::line_address_for_port(0), "fd:7,telnet");
    EXPECT_EQ(platform::line_address_for_port(1), "stdio");
    // No port (NONE in PCBOARD.DAT) and ports beyond COM2 take COM1's line.
    EXPECT_EQ(platform::line_address_for_port(-1), "fd:7,telnet");
    EXPECT_EQ(platform::line_address_for_port(2), "fd:7,telnet");
    ::unsetenv("JAMCOM1");
    ::unsetenv("JAMCOM2");
    EXPECT_EQ(platform::line_address_for_port(0), "stdio");
}

TEST(HostLine, CannotOpenWhatIsNotThere) {
    int closed_fd = ::dup(2);
    ::close(closed_fd);
    for (std::string address : {std::string("/nonexistent/ttyS9"),
                                "fd:" + std::to_string(closed_fd), std::string("fd:zz")}) {
        SCOPED_TRACE(address);
        HostLine line;
        EXPECT_FALSE(platform::line_open(line, address));
        EXPECT_FALSE(platform::line_is_open(line));
        EXPECT_FALSE(platform::line_modem_status(line).carrier);
    }
}

TEST(HostLine, WholeVisitOverEveryKindOfLine) {
    struct Kind {
        const char* name;
        RigKind kind;
    };
    const Kind kinds[] = {{"socketpair as fd:N", RigKind::SOCKET_FD},
                          {"pty as a device path", RigKind::PTY_PATH},
                          {"stdio over two pipes", RigKind::STDIO_PIPES},
                          {"stdio over a socket", RigKind::STDIO_SOCKET}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Visit v = visit(k.kind);
        ASSERT_TRUE(v.opened);
        EXPECT_TRUE(v.carrier_at_start);
        EXPECT_TRUE(v.cts);
        EXPECT_FALSE(v.modem_control);
        EXPECT_EQ(v.door_got, TYPED) << "raw mode: no CR/LF change, no signals, no flow control";
        // The clear goes home, as on a BBS terminal, and nothing else changes.
        std::string expected = SHOWN;
        expected.insert(expected.find("\x1b[2J") + 4, "\x1b[H");
        EXPECT_EQ(v.peer_got, expected) << "raw mode: no output processing";
        EXPECT_FALSE(v.carrier_after_drop);
        EXPECT_TRUE(v.hung_up_by_host);
        EXPECT_TRUE(v.stays_down);
        EXPECT_EQ(v.taken_after_drop, 4u) << "output to a dead line is taken and dropped";
        EXPECT_TRUE(v.writable_after_drop);
        EXPECT_TRUE(v.flags_untouched);
    }
}

TEST(HostLine, PtyModesRawForTheRunAndRestoredAtClose) {
    Rig rig(RigKind::PTY_PATH);
    int watch = ::open(rig.address.c_str(), O_RDWR | O_NOCTTY);  // same terminal, to look at it
    ASSERT_GE(watch, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watch, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    HostLine line;
    ASSERT_TRUE(platform::line_open(line, rig.address));
    termios during{};
    ASSERT_EQ(::tcgetattr(watch, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB),
              before.c_cflag & (CSIZE | PARENB | CSTOPB));
    EXPECT_EQ(::cfgetospeed(&during), ::cfgetospeed(&before));

    // A typed line is not echoed by the terminal: the door does its own echo.
    peer_write_all(rig.peer_write, "abc\r");
    EXPECT_EQ(door_read_some(line, 4), "abc\r");
    EXPECT_EQ(peer_read_some(rig.peer_read, 1, 100), "");

    platform::line_close(line);
    termios after{};
    ASSERT_EQ(::tcgetattr(watch, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    platform::line_close(line);  // a second close does nothing
    ::close(watch);
}

TEST(HostLine, WritesNeverBlockOnAFullLine) {
    Rig rig(RigKind::SOCKET_FD);
    HostLine line;
    ASSERT_TRUE(platform::line_open(line, rig.address));
    const std::string block(65536, 'x');
    std::size_t total = 0;
    std::size_t last = 1;
    auto start = Clock::now();
    for (int i = 0; i < 1000 && last > 0; ++i) {
        last = platform::line_write(line, block);
        total += last;
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(last, 0u) << "the peer reads nothing, so the line must fill";
    EXPECT_FALSE(platform::line_can_write(line));
    EXPECT_TRUE(platform::line_modem_status(line).carrier) << "a full line is not a dropped one";

    // Once the line has room again, the next wait sends what the line gathered.
    const std::size_t gathered = platform::line_unsent(line);
    EXPECT_GT(gathered, 0u);
    EXPECT_EQ(peer_read_some(rig.peer_read, total - gathered).size(), total - gathered);
    platform::host_wait(0);
    EXPECT_TRUE(platform::line_can_write(line));
    EXPECT_EQ(platform::line_unsent(line), 0u);
    EXPECT_EQ(peer_read_some(rig.peer_read, gathered).size(), gathered);
    platform::line_close(line);
}

// A drain that flushes, is told bytes are left and waits for them: when the caller reads them
// all just before the wait, so that the wait's own flush sends the rest, nothing is left to
// watch for room, and the wait must still end at once instead of sleeping to its deadline.
TEST(HostLine, WaitForFlushedOutputEndsWhenItsOwnFlushSendsTheRest) {
    for (RigKind kind : {RigKind::PTY_PATH, RigKind::SOCKET_FD}) {
        SCOPED_TRACE(kind == RigKind::PTY_PATH ? "pty" : "socket");
        Rig rig(kind);
        HostLine line;
        ASSERT_TRUE(platform::line_open(line, rig.address));
        const std::string block(4096, 'x');
        std::size_t total = 0;
        for (int i = 0; i < 1000 && platform::line_can_write(line); ++i)
            total += platform::line_write(line, block);
        ASSERT_GT(platform::line_flush(line), 0u) << "the caller reads nothing: bytes are left";
        const std::size_t gathered = platform::line_unsent(line);
        ASSERT_EQ(peer_read_some(rig.peer_read, total - gathered).size(), total - gathered);

        auto start = Clock::now();
        platform::host_wait(10000);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(platform::line_unsent(line), 0u);
        EXPECT_EQ(peer_read_some(rig.peer_read, gathered).size(), gathered);
        platform::line_close(line);
    }
}

TEST(HostLine, FloodIsBufferedBoundedWithoutSpinning) {
    Rig rig(RigKind::SOCKET_FD);
    HostLine line;
    ASSERT_TRUE(platform::line_open(line, rig.address));
    std::string flood;
    for (int i = 0; i < 10000; ++i) flood.push_back(static_cast<char>('A' + i % 26));
    peer_write_all(rig.peer_write, flood);
    platform::host_wait(50);  // the wait takes what arrived into the line's buffer
    EXPECT_EQ(line.rx_count, platform::LINE_RECEIVE_CAPACITY);
    auto start = Clock::now();
    platform::host_wait(50);  // full buffer: the wait no longer wakes for reading
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_EQ(door_read_some(line, flood.size()), flood) << "nothing lost, nothing reordered";
    platform::line_close(line);
}

// A lone ESC from the caller is held for its moment: the wait sleeps until then, not longer and
// not in a loop, and the ESC is a key afterwards. Held behind a full receive buffer it keeps its
// place without a byte lost and without waking the wait, and comes once the door reads.
TEST(HostLine, ALoneEscWaitsItsMomentAndNothingIsLostBehindIt) {
    Rig rig(RigKind::SOCKET_FD);
    HostLine line;
    ASSERT_TRUE(platform::line_open(line, rig.address));
    peer_write_all(rig.peer_write, "ab\x1b");
    EXPECT_EQ(door_read_some(line, 2), "ab");
    EXPECT_EQ(platform::line_bytes_waiting(line), 0u) << "the ESC is held";
    auto start = Clock::now();
    platform::host_wait(1000);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "the wait overslept";
    if (platform::line_bytes_waiting(line) == 0) platform::host_wait(1000);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(platform::CALLER_ESC_WAIT_MS - 5));
    EXPECT_EQ(platform::line_read_byte(line), 27);

    const std::size_t before = platform::LINE_RECEIVE_CAPACITY - 1;
    const std::string flood = std::string(before, 'A') + "\x1b" + std::string(100, 'B') + "\x1b";
    peer_write_all(rig.peer_write, flood);
    platform::host_wait(50);
    for (int i = 0; i < 3; ++i) {
        start = Clock::now();
        platform::host_wait(50);  // full: neither the ESC nor the socket wakes it
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
    }
    std::string got = door_read_some(line, flood.size(), 2000);
    EXPECT_EQ(got, flood) << "nothing lost, nothing reordered";
    platform::line_close(line);
}

TEST(HostLine, DeadLineDoesNotWakeTheIdleWait) {
    Rig rig(RigKind::PTY_PATH);
    HostLine line;
    ASSERT_TRUE(platform::line_open(line, rig.address));
    platform::line_set_output_queued(line, [] { return true; });
    rig.hang_up();
    ASSERT_TRUE(carrier_gone_within(line, 1000));
    auto start = Clock::now();
    platform::host_wait(50);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45)) << "POLLHUP must not spin";
    platform::line_close(line);
}

TEST(HostLine, HangUpSignalsMarkOpenLinesHungUpForGood) {
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        Rig rig(RigKind::SOCKET_FD);
        HostLine line;
        ASSERT_TRUE(platform::line_open(line, rig.address));
        ASSERT_EQ(::raise(sig), 0);  // the process lives on
        // A signal that came just before the wait still ends it at once, not at its deadline.
        auto before = Clock::now();
        platform::host_wait(platform::LONGEST_WAIT_MS);
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
        EXPECT_TRUE(platform::line_hung_up_by_host(line));
        peer_write_all(rig.peer_write, "still typing");
        EXPECT_FALSE(platform::line_modem_status(line).carrier) << "a signalled line stays down";

        HostLine later;  // a line opened after the signal is not hung up by it
        Rig other(RigKind::SOCKET_FD);
        ASSERT_TRUE(platform::line_open(later, other.address));
        EXPECT_FALSE(platform::line_hung_up_by_host(later));
        EXPECT_TRUE(platform::line_modem_status(later).carrier);
        platform::line_close(later);
        platform::line_close(line);
    }
    struct sigaction pipe_action {};
    ::sigaction(SIGPIPE, nullptr, &pipe_action);
    EXPECT_EQ(pipe_action.sa_handler, SIG_IGN);
}

// Once the last line is closed, SIGTERM ends the program again.
TEST(HostLine, ClosedLineGivesTheSignalsBack) {
    std::fflush(stdout);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Rig rig(RigKind::SOCKET_FD);
        HostLine line;
        if (!platform::line_open(line, rig.address)) ::_exit(10);
        platform::line_close(line);
        ::raise(SIGTERM);
        ::_exit(11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// The usual way a door on a pty learns that the caller went: the BBS closes the master, the
// kernel sends SIGHUP to the session whose controlling terminal it is.
TEST(HostLine, PtyClosedByItsHostSendsSighupToTheDoor) {
    Rig rig(RigKind::PTY_PATH);
    std::fflush(stdout);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(rig.peer_read);  // only the parent holds the master
        ::setsid();
        int slave = ::open(rig.address.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) ::_exit(10);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        HostLine line;
        if (!platform::line_open(line, "stdio")) ::_exit(11);
        platform::line_write(line, "R");
        auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until && !platform::line_hung_up_by_host(line)) {
            platform::host_wait(50);
        }
        bool down =
            platform::line_hung_up_by_host(line) && !platform::line_modem_status(line).carrier;
        platform::line_close(line);
        ::_exit(down ? 0 : 12);
    }
    ASSERT_EQ(peer_read_some(rig.peer_read, 1, 3000), "R");
    auto dropped = Clock::now();
    rig.hang_up();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_LT(Clock::now() - dropped, std::chrono::seconds(1));
    ASSERT_TRUE(WIFEXITED(status)) << "the signal must not kill the door";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HostLine, LoweringDtrHangsUpASocketButNotAPty) {
    {
        Rig rig(RigKind::SOCKET_FD);
        HostLine line;
        ASSERT_TRUE(platform::line_open(line, rig.address));
        platform::line_set_dtr(line, false);
        EXPECT_EQ(peer_read_some(rig.peer_read, 1), "") << "the caller sees the end";
        EXPECT_FALSE(platform::line_modem_status(line).carrier);
        EXPECT_FALSE(platform::line_hung_up_by_host(line)) << "the door hung up, not the host";
        platform::line_set_dtr(line, true);
        EXPECT_FALSE(platform::line_modem_status(line).carrier) << "a hung-up socket stays so";
        platform::line_close(line);
    }
    {
        Rig rig(RigKind::PTY_PATH);
        HostLine line;
        ASSERT_TRUE(platform::line_open(line, rig.address));
        platform::line_set_dtr(line, false);
        platform::line_set_rts(line, false);
        EXPECT_TRUE(platform::line_modem_status(line).carrier);
        EXPECT_TRUE(platform::line_modem_status(line).cts);
        platform::line_close(line);
    }
}

TEST(HostLine, TelnetLineNegotiatesFiltersAndEscapes) {
    Rig rig(RigKind::SOCKET_FD, ",telnet");
    HostLine line;
    ASSERT_TRUE(platform::line_open(line, rig.address));
    EXPECT_EQ(peer_read_some(rig.peer_read, 6), "\xff\xfb\x01\xff\xfb\x03");

    // In octal: 377 IAC, 375 DO, 373 WILL, 001 ECHO, 030 terminal type, 037 window size.
    peer_write_all(rig.peer_write, "\377\375\001\377\375\030a\377\377b\r");
    EXPECT_EQ(door_read_some(line, 4), "a\377b\r");
    peer_write_all(rig.peer_write, std::string("\0c\377", 3));  // CR NUL split over two reads
    EXPECT_EQ(door_read_some(line, 1), "c");
    peer_write_all(rig.peer_write, "\373\037d");
    EXPECT_EQ(door_read_some(line, 1), "d");
    EXPECT_EQ(peer_read_some(rig.peer_read, 6), "\377\374\030\377\376\037");

    EXPECT_EQ(platform::line_write(line, "x\xffy"), 3u);
    platform::host_wait(0);
    EXPECT_EQ(peer_read_some(rig.peer_read, 4), "x\xff\xffy");
    platform::line_close(line);
}

// Output gathered while the line is full keeps its order and its doubled 255s: a 255 right
// where the pipe filled still reaches the caller as IAC IAC.
TEST(HostLine, TelnetDoublingSurvivesAFullLine) {
    std::string seen;
    std::size_t capacity = 0;
    std::string text;
    {
        Rig rig(RigKind::STDIO_PIPES, ",telnet");
        ::fcntl(1, F_SETPIPE_SZ, 4096);
        capacity = static_cast<std::size_t>(::fcntl(1, F_GETPIPE_SZ));
        HostLine line;
        if (platform::line_open(line, rig.address)) {
            seen = peer_read_some(rig.peer_read, 6);  // the opening offer
            text = std::string(capacity - 1, 'a') + "\xff" + std::string(20000, 'b') + "\xff";
            std::size_t sent = 0;
            std::string got;
            for (int i = 0; i < 400 && got.size() < text.size() + 2; ++i) {
                sent += platform::line_write(line, std::string_view(text).substr(sent));
                platform::host_wait(0);
                got += peer_read_some(rig.peer_read, 1, 5);
            }
            seen += got;
            platform::line_close(line);
        }
    }
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(seen, "\xff\xfb\x01\xff\xfb\x03" + std::string(capacity - 1, 'a') + "\xff\xff" +
                        std::string(20000, 'b') + "\xff\xff");
}

// In code page 437 the door's bytes leave as they are, but for ESC [ H after every erase of the
// whole display (the rule of the UTF-8 translation, which leaves ASCII as it is), however the
// writes cut the sequences and however little a full line takes at a time; on a telnet line as
// well, and on a direct write of a long burst.
TEST(HostLine, Cp437ClearsGoHomeHoweverTheWritesAreCut) {
    const std::vector<std::string> atoms = {"\x1b[2J",  "ab",       "\x1b[1;33m", "J",
                                            "\x1b[02J", "\x1b[?2J", "\x1b[2;5J",  "\x1b[",
                                            "2",        "x\x1b[0J", "\r\n",       "\x1b[2K"};
    std::string text;
    for (std::size_t i = 0; text.size() < 30000; i = (i * 7 + 5) % 13)
        text += atoms[i % atoms.size()];
    platform::CallerEncoder reference;
    std::string expected;
    platform::caller_encode(reference, text, expected);
    ASSERT_GT(expected.size(), text.size());
    for (const char* suffix : {"", ",telnet"}) {
        SCOPED_TRACE(*suffix ? "telnet" : "raw");
        std::string seen;
        {
            Rig rig(RigKind::STDIO_PIPES, suffix);
            ::fcntl(1, F_SETPIPE_SZ, 4096);
            HostLine line;
            ASSERT_TRUE(platform::line_open(line, rig.address));
            if (*suffix) peer_read_some(rig.peer_read, 6);  // the opening offer
            std::size_t sent = 0;
            for (int i = 0; i < 2000 && seen.size() < expected.size(); ++i) {
                // Pieces of 1 to 37 bytes, and now and then all that is left.
                std::size_t piece = i % 5 == 0 ? std::string::npos : 1 + (i * 11) % 37;
                sent += platform::line_write(line, std::string_view(text).substr(sent, piece));
                platform::host_wait(0);
                seen += peer_read_some(rig.peer_read, 1, 5);
            }
            platform::line_close(line);
        }
        EXPECT_EQ(seen, expected);
    }
}

// To a UTF-8 caller the door's bytes are gathered and translated in one go before they leave;
// they keep their place before a telnet reply, a drop of the output, a change of character set
// and output that waits for room on a full line.
TEST(HostLine, Utf8OutputKeepsItsPlace) {
    std::string seen;
    {
        Rig rig(RigKind::STDIO_PIPES, ",telnet");
        ::fcntl(1, F_SETPIPE_SZ, 4096);
        HostLine line;
        if (platform::line_open(line, rig.address)) {
            seen = peer_read_some(rig.peer_read, 6);  // the opening offer
            platform::line_set_charset(line, platform::CallerCharset::UTF8);
            platform::line_write(line, "\xc9\xcd");
            EXPECT_EQ(platform::line_unsent(line), 6u);      // counted in the line's bytes
            peer_write_all(rig.peer_write, "\377\375\030");  // DO terminal type: WONT goes back
            door_read_some(line, 1, 200);
            platform::line_write(line, "\xcd");
            platform::line_drop_output(line);  // Ctrl-K: the gathered byte never goes
            platform::line_write(line, "\xbb");
            platform::line_set_charset(line, platform::CallerCharset::CP437);
            platform::line_write(line, "\xbb");
            platform::line_set_charset(line, platform::CallerCharset::UTF8);
            const std::string frame(20000, '\xcd');
            std::size_t sent = 0;
            std::string got;
            for (int i = 0; i < 400 && got.size() < 12 + 3 * frame.size(); ++i) {
                sent += platform::line_write(line, std::string_view(frame).substr(sent));
                platform::host_wait(0);
                got += peer_read_some(rig.peer_read, 1, 5);
            }
            seen += got;
            platform::line_close(line);
        }
    }
    std::string frame;
    for (int i = 0; i < 20000; ++i) frame += "\u2550";
    EXPECT_EQ(seen, "\xff\xfb\x01\xff\xfb\x03\u2554\u2550\377\374\030\u2557\xbb" + frame);
}
