// SPDX-License-Identifier: MIT
// doorspy and the console socket on a machine shared with other users: doorspy talks only to
// a door of its own user (or root) on a socket file of that user, never through a symbolic
// link, shows what the door's socket tells as harmless text and runs the operator's shell
// only in answer to his own F5; the door says what lies in its socket's place. Fake doors are
// listeners made here in a child, as this user or (where the tests run as root) as another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/doorspy_support.h"
#include "e2e/remote_line_support.h"

namespace {

namespace fs = std::filesystem;
using doorspy_term::Doorspy;

// The customary uid of the user nobody on Linux. The tests need it to differ from the uid they run
// as.
constexpr uid_t NOBODY = 65534;
// A name with a clipboard write (OSC 52), a title set, C1 controls and broken UTF-8.
const std::string HOSTILE_NAME =
    "EVIL\x1b]52;c;ZWNobyBwd25lZA==\x07\x1b]0;owned\x07\x9b"
    "31m\xc2\x9b"
    "1m\xc3(\xff NAME";

// One type byte, the payload's size in two bytes with the low one first, then the payload. A
// payload of 4002 bytes (0x0FA2) gets the size bytes A2 0F. Payloads must stay below 65536 bytes,
// since higher bits of the size have no place.
std::string frame(char type, const std::string& payload) {
    std::string f(1, type);
    f += static_cast<char>(payload.size() & 0xFF);
    f += static_cast<char>(payload.size() >> 8);
    return f + payload;
}

void append(const std::string& path, const std::string& line) {
    // The file comes into being with its first line, so the tests can take its mere existence as a
    // sign that the fake door received a key or a shell end.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

// A listener at zorvane.node<N>.console in `dir`, as `uid`, that plays a door: a "who" gets
// `name`; an attach gets a screen reading "LOCKED - password:" and, at once, a shell request;
// every key and shell end it receives goes into dir/fake.log, and an F5 gets a shell request.
// Ends after 60 seconds at the most.
class FakeDoor {
  public:
    // The parent returns once the socket's name exists, while the child stays in here and leaves
    // through _exit. It therefore never returns into the test or runs the test program's exit
    // handlers a second time.
    FakeDoor(const std::string& dir, int node, uid_t uid, const std::string& name) {
        pid_ = ::fork();
        if (pid_ != 0) {
            const std::string socket = dir + "/zorvane.node" + std::to_string(node) + ".console";
            // At most 200 waits of 10 ms, about two seconds. Running out is not reported here; the
            // test's own checks then fail.
            for (int i = 0; i < 200 && !fs::exists(fs::symlink_status(socket)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        // The group goes first, because after setuid to an ordinary user the process may no longer
        // change it. When the uid is already the wanted one, neither call is made.
        if (::geteuid() != uid && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
        // Binding by a name relative to the directory keeps the address short: sun_path holds
        // about a hundred bytes, which a long temporary path could exceed.
        if (::chdir(dir.c_str()) != 0) ::_exit(4);
        ::umask(0);
        int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = "zorvane.node" + std::to_string(node) + ".console";
        // The terminating zero is not copied; it is there because the address was zeroed when it
        // was made.
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(5);
        // The child has changed its directory by now, so `dir` must be an absolute path for the
        // log to land there.
        const std::string log = dir + "/fake.log";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{listener, POLLIN, 0};
            // The short timeout brings the loop back to the deadline even when no client comes, so
            // a child whose test process died still ends by itself.
            if (::poll(&p, 1, 200) <= 0) continue;
            int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            // Clients are served one at a time; another one waits in the listen queue until this
            // call returns.
            serve(fd, name, log, deadline);
            ::close(fd);
        }
        ::_exit(0);
    }
    // The child is killed wherever it is in its loops and then reaped. Its socket file is left to
    // the temporary directory, which the tests declare earlier and which is therefore destroyed
    // later.
    ~FakeDoor() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    // Serves one client until it closes, an error comes or the deadline passes. Bytes gather in
    // `in`, since one recv may bring part of a frame or several; keys and shell ends count only
    // after an attach on this same connection.
    static void serve(int fd, const std::string& name, const std::string& log,
                      std::chrono::steady_clock::time_point deadline) {
        std::string in;
        bool attached = false;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char bytes[256];
            ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
            if (n <= 0) return;
            in.append(bytes, static_cast<std::size_t>(n));
            while (in.size() >= 3) {
                // The casts keep bytes from 0x80 up from turning negative where char is signed.
                // The size bytes A2 0F give 162 + 256 * 15 = 4002.
                std::size_t size =
                    static_cast<unsigned char>(in[1]) + 256u * static_cast<unsigned char>(in[2]);
                // The frame is not complete yet: its bytes stay in the buffer until the next recv
                // adds to them.
                if (in.size() < 3 + size) break;
                char type = in[0];
                std::string payload = in.substr(3, size);
                in.erase(0, 3 + size);
                std::string out;
                if (type == 'H' && payload == "W") {
                    out = frame('W', name);
                } else if (type == 'H' && payload == "A") {
                    attached = true;
                    std::string cells;
                    const std::string text = "LOCKED - password:";
                    // The screen is 80 * 25 = 2000 cells of two bytes, the character and then the
                    // value 7. With the two zero bytes added below, the payload is 4002 bytes.
                    for (int i = 0; i < 80 * 25; ++i) {
                        cells += i < static_cast<int>(text.size())
                                     ? text[static_cast<std::size_t>(i)]
                                     : ' ';
                        cells += '\x07';
                    }
                    // Both frames leave in one send, so the shell request reaches doorspy before
                    // the operator can have pressed anything.
                    out = frame('S', cells + std::string(2, '\0')) + frame('X', "");
                } else if (attached && type == 'K' && payload.size() == 2) {
                    // The two bytes are logged as decimal numbers, so F5 becomes "K 0 63".
                    append(log, "K " + std::to_string(static_cast<unsigned char>(payload[0])) +
                                    " " + std::to_string(static_cast<unsigned char>(payload[1])) +
                                    "\n");
                    if (payload[0] == 0 && payload[1] == 63) out = frame('X', "");
                } else if (attached && type == 'D') {
                    append(log, "D\n");
                }
                // MSG_NOSIGNAL turns a write to a client that has gone into an error. A SIGPIPE
                // would end the fake door before it could serve the next one.
                if (!out.empty()) ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            }
        }
    }
    pid_t pid_ = -1;
};

// The code points of UTF-8 text; -1 for a byte that is no UTF-8.
std::vector<long> code_points(const std::string& text) {
    std::vector<long> points;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The leading bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A
        // continuation byte or any other value cannot start a character and gives -1. For C2 9B,
        // one byte follows and the point is (2 << 6) | 0x1B = 0x9B, a C1 control.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        long point = more == 0 ? c : more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
        // A sequence cut off by the end of the text is not accepted. The added term lets a plain
        // ASCII byte pass as the last one.
        bool ok = more >= 0 && i + static_cast<std::size_t>(more) < text.size() + (more == 0);
        for (int k = 1; ok && k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d >> 6) != 2) ok = false;
            point = (point << 6) | (d & 0x3F);
        }
        points.push_back(ok ? point : -1);
        // After a bad sequence the reading moves on by a single byte, so what follows is judged by
        // itself: C3 28 gives -1 and then '('.
        i += ok ? static_cast<std::size_t>(more) + 1 : 1;
    }
    return points;
}

struct SpyRun {
    int code;
    std::string out;
};
// Runs doorspy to its end without a terminal, as for the list of nodes. Standard output and
// standard error are joined, so a check covers text on either.
SpyRun doorspy_run(const std::string& dir, std::vector<std::string> args) {
    door_runner::DoorProcess spy({door_runner::program_path("doorspy"), std::move(args), dir, {}});
    int code = spy.wait_exit(10000);
    return {code, spy.output() + spy.errors()};
}

TEST(DoorspyPeers, TheCallersNameReachesTheTerminalWithoutAControl) {
    TempDir dir("zv-peer");
    FakeDoor door(dir.path(), 0, ::geteuid(), HOSTILE_NAME);
    SpyRun list = doorspy_run(dir.path(), {});
    ASSERT_EQ(list.code, 0) << list.out;
    // The harmless ends of the name must be shown. Otherwise a doorspy that printed nothing would
    // pass the loop below.
    EXPECT_NE(list.out.find("0     EVIL"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" NAME\n"), std::string::npos) << list.out;
    // The output is judged by code points, not bytes, because a byte from 0x80 to 0x9F is also a
    // proper part of many UTF-8 characters.
    for (long point : code_points(list.out)) {
        EXPECT_NE(point, -1) << "a byte that is no UTF-8";
        EXPECT_FALSE(point < 0x20 && point != '\n') << "control " << point;
        EXPECT_FALSE(point >= 0x7F && point <= 0x9F) << "control " << point;
    }
}

TEST(DoorspyPeers, AListenerOfAnotherUserIsNoDoor) {
    if (::geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to make";
    TempDir dir("zv-peer");
    ::chmod(dir.path().c_str(), 0777);
    FakeDoor door(dir.path(), 0, NOBODY, "FAKE");
    // Root is told whose console it is, and that doorspy attaches only as its user.
    const std::string whose =
        "doorspy: node 0 is user nobody's console; doorspy attaches only as that user";
    SpyRun list = doorspy_run(dir.path(), {});
    EXPECT_EQ(list.code, 1) << list.out;
    EXPECT_EQ(list.out.find("FAKE"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(whose + "\n"), std::string::npos) << list.out;

    TempDir notes("zv-shell");
    notes.write("shell.sh", "#!/bin/sh\ntouch '" + notes.file("ran") + "'\n");
    ::chmod(notes.file("shell.sh").c_str(), 0755);
    Doorspy spy(dir.path(), {"0"}, -1, {{"COMSPEC", notes.file("shell.sh")}});
    EXPECT_EQ(spy.wait_exit(), 1);
    EXPECT_NE(spy.last_screen().find(whose), std::string::npos) << spy.last_screen();
    EXPECT_EQ(spy.last_screen().find("LOCKED"), std::string::npos) << spy.last_screen();
    EXPECT_FALSE(notes.exists("ran"));
    EXPECT_FALSE(dir.exists("fake.log")) << "the fake door got keys";
}

TEST(DoorspyPeers, TheShellRunsOnlyInAnswerToTheOperatorsF5) {
    TempDir dir("zv-peer");
    FakeDoor door(dir.path(), 0, ::geteuid(), "CALLER");
    TempDir notes("zv-shell");
    notes.write("shell.sh", "#!/bin/sh\necho x >> '" + notes.file("ran") + "'\n");
    ::chmod(notes.file("shell.sh").c_str(), 0755);
    Doorspy spy(dir.path(), {"0"}, -1, {{"COMSPEC", notes.file("shell.sh")}});
    ASSERT_TRUE(spy.wait_for("LOCKED", 3000)) << spy.last_screen();
    // The request that came with the screen, unasked: answered as a shell that ended at once.
    for (int i = 0; i < 100 && !dir.exists("fake.log"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(dir.exists("fake.log"));
    // The exact text matters: one shell end and no key. It proves that the unasked request was
    // answered, while the check of "ran" proves that no shell ran for it.
    EXPECT_EQ(dir.read("fake.log"), "D\n");
    EXPECT_FALSE(notes.exists("ran"));

    spy.keys(doorspy_term::F5);
    for (int i = 0; i < 250 && !notes.exists("ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(notes.exists("ran")) << spy.screen();
    spy.keys(doorspy_term::DETACH);
    EXPECT_EQ(spy.wait_exit(), 0);
    // The script appends a line at each run, so a single "x" means that F5 started the shell once.
    EXPECT_EQ(notes.read("ran"), "x\n");
}

TEST(DoorspyPeers, ALinkAtTheConsoleIsNeverFollowed) {
    TempDir dir("zv-peer");
    FakeDoor door(dir.path(), 1, ::geteuid(), "NODE ONE");
    // The link leads to a live door of the same user, which would be accepted under its own name.
    // The refusal can therefore come only from the link.
    fs::create_symlink("zorvane.node1.console", dir.file("zorvane.node0.console"));
    Doorspy spy(dir.path(), {"0"});
    EXPECT_EQ(spy.wait_exit(), 1);
    EXPECT_NE(spy.last_screen().find("the console is a symbolic link"), std::string::npos)
        << spy.last_screen();
    SpyRun list = doorspy_run(dir.path(), {});
    EXPECT_EQ(list.code, 0) << list.out;
    // The whole output is compared, so node 0 must be missing from the list although its link
    // leads to a door that answers.
    EXPECT_EQ(list.out, "Node  Caller\n1     NODE ONE\n");
}

// A headless door that finds something other than a socket in its console's place leaves it
// as it is, says so on standard error and in $door.err, and plays the visit without a console.
TEST(DoorConsolePlace, WhatLiesThereIsReportedAndLeftAlone) {
    struct Case {
        const char* what;
        const char* said;
    };
    const Case cases[] = {{"file", "is not a socket"},
                          {"directory", "is a directory"},
                          {"dangling link", "is a symbolic link"},
                          {"link to node 1", "is a symbolic link"},
                          {"live socket of another user", "is a live socket of user nobody"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kind = c.what;
        if (kind == "live socket of another user" && ::geteuid() != 0) continue;  // needs root
        remote_line::RemoteBbs t;
        t.prepare('B');
        const std::string place = t.bbs_.file("zorvane.node0.console");
        std::unique_ptr<FakeDoor> other;
        if (kind == "live socket of another user") {
            ::chmod(t.bbs_.path().c_str(), 0777);
            other = std::make_unique<FakeDoor>(t.bbs_.path(), 0, NOBODY, "THEIRS");
        }
        if (kind == "file") t.bbs_.write("zorvane.node0.console", "x");
        if (kind == "directory") fs::create_directory(place);
        if (kind == "dangling link") fs::create_symlink("nowhere", place);
        if (kind == "link to node 1") {
            other = std::make_unique<FakeDoor>(t.bbs_.path(), 1, ::geteuid(), "ONE");
            fs::create_symlink("zorvane.node1.console", place);
        }
        remote_line::RemoteDoor door(t.options(remote_line::Line::stdio_socket));
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        const std::string line =
            std::string("Console not offered: zorvane.node0.console ") + c.said;
        EXPECT_NE(door.console_err().find(line), std::string::npos) << door.console_err();
        EXPECT_NE(t.bbs_.read("$door.err").find(line), std::string::npos);
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
        const fs::file_status st = fs::symlink_status(place);
        EXPECT_EQ(fs::is_symlink(st), kind.find("link") != std::string::npos);
        EXPECT_EQ(fs::is_directory(st), kind == "directory");
        if (other) {
            EXPECT_TRUE(fs::is_socket(kind == "link to node 1" ? t.bbs_.file("zorvane.node1.console")
                                                               : place));
        }
    }
}

}  // namespace
