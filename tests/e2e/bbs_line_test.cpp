// SPDX-License-Identifier: MIT
// How each BBS hands its caller to the real door, with the exact drop files it writes. A caller
// on the door's pty (standard input, output and error, cooked as the BBS leaves it) stays a
// remote caller whatever the file says of a "local" link: his F5 runs no shell, no status line
// reaches him, the console is offered to doorspy, and the game plays to its end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "remote_line_support.h"

namespace {

namespace fs = std::filesystem;
using bbs_fixture::sample_with;
using bbs_fixture::share_file;
using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

// The sample PCBOARD.SYS (connect speed "Local") with the caller logged on now.
std::string pcboard_sys_now() {
    std::string b = share_file("pcboard.sys");
    const int now = remote_line::minutes_now();
    b[52] = static_cast<char>(now & 0xff);
    b[53] = static_cast<char>(now >> 8);
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", now / 60 % 24, now % 60);
    b.replace(56, 5, hhmm, 5);
    return b;
}

struct StdioStart {
    const char* what;
    std::string file;   // its name in the door directory
    std::string bytes;  // as the BBS writes it
    int node;           // the console socket's node
};

std::vector<StdioStart> stdio_starts() {
    return {
        // Synchronet, I/O method "standard": LF alone, upper-case name, 0 and -1.
        {"Synchronet DOOR32.SYS 0/-1", "DOOR32.SYS",
         sample_with("door32.sys", {{1, "0"}, {2, "-1"}, {4, "Synchronet 3.20"}}, "\n"), 1},
        // WWIV on Linux: lower-case name, CR LF, comm type 0, seconds on line 9.
        {"WWIV door32.sys 0, seconds", "door32.sys",
         sample_with("door32.sys", {{1, "0"}, {2, "0"}, {4, "WWIV 5.9"}, {9, "2700"}}, "\r\n"), 1},
        // ENiGMA, io: stdio: 2 and -1 whatever the I/O.
        {"ENiGMA door32.sys 2/-1", "door32.sys",
         sample_with("door32.sys", {{1, "2"}, {2, "-1"}, {3, "115200"}}, "\r\n"), 1},
        // A socket link without a handle.
        {"DOOR32.SYS 2, no handle", "DOOR32.SYS", sample_with("door32.sys", {{2, ""}}, "\n"), 1},
        {"DOOR.SYS COM0:", "DOOR.SYS", sample_with("door.sys", {{1, "COM0:"}}, "\n"), 1},
        {"WWIV door.sys COM0", "door.sys", sample_with("door.sys", {{1, "COM0"}}, "\r\n"), 1},
        // PCBOARD.SYS alone whose connect speed is "Local".
        {"PCBOARD.SYS alone, Local", "pcboard.sys", pcboard_sys_now(), 0},
    };
}

// A script standing for the operator's shell: it leaves a marker beside itself.
struct MarkerShell {
    MarkerShell() {
        char name[] = "/tmp/zvshell.XXXXXX";
        dir = ::mkdtemp(name);
        script = dir / "shell.sh";
        std::ofstream(script)
            << "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\necho PWNED-$((6*7))\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    ~MarkerShell() { fs::remove_all(dir); }
    bool ran() const { return fs::exists(dir / "ran"); }
    fs::path dir;
    fs::path script;
};

TEST(BbsLine, ACallerOnTheDoorsPtyIsRemoteWhateverTheDropFileSays) {
    for (const StdioStart& c : stdio_starts()) {
        SCOPED_TRACE(c.what);
        MarkerShell shell;
        RemoteBbs t;
        t.prepare_door_dir('B');
        t.bbs_.write(c.file, c.bytes);
        remote_line::Options o;
        o.line = Line::stdio_pty;
        o.stderr_on_line = true;
        o.directory = t.bbs_.path();
        o.args = {"-D", t.bbs_.file(c.file), "zorvane.cfg"};
        o.environment = {{"COMSPEC", shell.script.string()}, {"SHELL", shell.script.string()}};
        RemoteDoor door(o);

        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        // The console is offered to doorspy on the node's socket.
        const fs::path offer = t.bbs_.file("zorvane.node" + std::to_string(c.node) + ".console");
        EXPECT_TRUE(fs::exists(offer)) << offer;
        // F5 as his terminal sends it, and as the PC's extended key.
        door.send("\x1b[15~");
        door.settle(200);
        door.send(std::string("\x00\x3f", 2));
        door.settle(300);
        door.send("\r");
        const remote_line::VisitSeen seen = remote_line::play_visit(door);
        EXPECT_EQ(door.wait_exit(), 0) << door.received();

        EXPECT_FALSE(shell.ran()) << "the caller ran the operator's shell";
        const std::string& got = door.received();
        EXPECT_EQ(got.find("PWNED-42"), std::string::npos);
        EXPECT_EQ(got.find("(Home)=Help"), std::string::npos) << "a status line reached him";
        EXPECT_EQ(got.find("F5=Shell"), std::string::npos);
        EXPECT_TRUE(seen.board_shown) << got;
        EXPECT_GE(seen.strikes, 1);
        EXPECT_TRUE(remote_line::screen_has(remote_line::caller_screen(got),
                                            "Returning you back to  The Test BBS"))
            << got;
        // He saw each screen once: no console copy joined his line.
        const std::string banner = "Two dice, nine numbers and one board to clear";
        EXPECT_EQ(got.find(banner), got.rfind(banner));
        EXPECT_EQ(got.find('\xff'), std::string::npos) << "no telnet on a pty";
        EXPECT_FALSE(t.bbs_.exists("$door.err")) << t.bbs_.read("$door.err");
    }
}

// -H names the caller's socket whatever DOOR32.SYS line 2 holds: ENiGMA's -1, a descriptor
// that is not open, or no number at all. Without -H, a line 2 that is no handle ends the start.
TEST(BbsLine, DashHWinsOverLineTwoWhateverItHolds) {
    for (const char* line2 : {"-1", "77", "five", ""}) {
        SCOPED_TRACE(std::string("line 2 [") + line2 + "]");
        RemoteBbs t;
        t.prepare_door_dir('B');
        t.bbs_.write("door32.sys", sample_with("door32.sys", {{2, line2}}, "\r\n"));
        remote_line::Options o;
        o.line = Line::socket_fd;
        o.directory = t.bbs_.path();
        o.environment = {{"JAMCOM1", ""}};
        o.args = {"-D", t.bbs_.file("door32.sys"), "-H", "3", "zorvane.cfg"};
        RemoteDoor door(o);
        const remote_line::VisitSeen seen = remote_line::play_visit(door, remote_line::telnet_data);
        EXPECT_EQ(door.wait_exit(), 0) << door.console();
        EXPECT_TRUE(seen.board_shown) << door.console();
        EXPECT_FALSE(t.bbs_.exists("$door.err")) << t.bbs_.read("$door.err");
    }

    RemoteBbs t;
    t.prepare_door_dir('B');
    t.bbs_.write("door32.sys", sample_with("door32.sys", {{2, "five"}}, "\r\n"));
    door_runner::RunOptions run;
    run.program = door_runner::program_path("doorgame");
    run.args = {"-D", t.bbs_.file("door32.sys"), "zorvane.cfg"};
    run.directory = t.bbs_.path();
    door_runner::DoorProcess door(run);
    EXPECT_EQ(door.wait_exit(5000), 99) << door.output() << door.errors();
    EXPECT_EQ(door.errors(),
              t.bbs_.file("door32.sys") + " line 2: socket handle is not a number\n");
}

// ENiGMA's drop files lie in <install>/drop/node<N>/: a path of 90 characters is read whole for
// every kind, PCBOARD.SYS is written back there, and no SYSTEM_DIR that nobody gave is spoken of.
TEST(BbsLine, DropFilesOnNinetyCharacterPathsAreReadAndWrittenBack) {
    struct Kind {
        std::string name;
        Line line;
        std::vector<std::string> args;
    };
    const Kind kinds[] = {
        {"door32.sys", Line::socket_fd, {}},
        {"DOOR.SYS", Line::stdio_pty, {}},
        {"pcboard.sys", Line::socket_fd, {"-H", "3"}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        RemoteBbs t;
        t.prepare_door_dir('B');
        const std::string start = t.bbs_.path() + "/drop/node1/";
        const std::string pad(90 - start.size() - 1 - k.name.size(), 'd');
        const std::string dir = start + pad;
        const std::string path = dir + "/" + k.name;
        ASSERT_EQ(path.size(), 90u);
        fs::create_directories(dir);
        const std::string bytes = k.name == "door32.sys"
                                      ? sample_with("door32.sys", {{2, "3"}}, "\r\n")
                                  : k.name == "DOOR.SYS" ? share_file("door.sys")
                                                         : pcboard_sys_now();
        std::ofstream(path, std::ios::binary) << bytes;

        remote_line::Options o;
        o.line = k.line;
        o.stderr_on_line = k.line == Line::stdio_pty;
        o.directory = t.bbs_.path();
        o.environment = {{"JAMCOM1", ""}};
        o.args = {"-D", path, "zorvane.cfg"};
        o.args.insert(o.args.end(), k.args.begin(), k.args.end());
        RemoteDoor door(o);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:"))
            << door.console() << door.received();
        door.settle(50);
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
        EXPECT_FALSE(t.bbs_.exists("$door.err")) << t.bbs_.read("$door.err");
        EXPECT_EQ(door.console().find("SYSTEM_DIR"), std::string::npos) << door.console();
        EXPECT_EQ(door.received().find("SYSTEM_DIR"), std::string::npos);
        if (k.name == "pcboard.sys") {
            // The forced log-off blanks it from offset 9, at its own path.
            std::ifstream in(path, std::ios::binary);
            const std::string after{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            std::string want = bytes.substr(0, 9);
            want.resize(128, ' ');
            EXPECT_EQ(after, want);
        }
    }
}

// A handle that is no socket, terminal or pipe holds no caller (reading /dev/zero never ends):
// the start fails at once, naming it, on standard error and in $door.err, exit code 99.
TEST(BbsLine, AHandleOnAFileOrADeviceIsRefusedAtOnce) {
    struct Case {
        const char* what;
        std::string drop_line2;     // DOOR32.SYS line 2 ("" with -H 5)
        std::string redirect;       // what descriptor 5 is open on
        std::string expected_tail;  // the error line after the file's path or the option
    };
    const Case cases[] = {
        {"-H on /dev/zero", "-1", "5</dev/zero",
         "handle 5 is /dev/zero, not a socket, a terminal or a pipe"},
        {"line 2 on /dev/null", "5", "5<>/dev/null",
         "handle 5 is /dev/null, not a socket, a terminal or a pipe"},
        {"-H on a file", "-1", "5<zorvane.cfg", "is a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteBbs t;
        t.prepare_door_dir('B');
        t.bbs_.write("door32.sys", sample_with("door32.sys", {{2, c.drop_line2}}, "\r\n"));
        const bool by_option = c.drop_line2 == "-1";
        door_runner::RunOptions run;
        run.program = "/bin/sh";
        run.args = {"-c",
                    std::string("exec \"$0\" -D door32.sys ") + (by_option ? "-H 5 " : "") +
                        "zorvane.cfg " + c.redirect,
                    door_runner::program_path("doorgame")};
        run.directory = t.bbs_.path();
        const auto started = std::chrono::steady_clock::now();
        door_runner::DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(5000), 99) << door.output() << door.errors();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        const std::string named = by_option ? "option -H: " : "door32.sys line 2: ";
        if (std::string_view(c.expected_tail) == "is a file") {
            const std::string want = named + "handle 5 is " + t.bbs_.file("zorvane.cfg") +
                                     ", not a socket, a terminal or a pipe";
            EXPECT_EQ(door.errors(), want + "\n");
            EXPECT_NE(t.bbs_.read("$door.err").find(want), std::string::npos);
        } else {
            EXPECT_EQ(door.errors(), named + c.expected_tail + "\n");
            EXPECT_NE(t.bbs_.read("$door.err").find(named + c.expected_tail), std::string::npos);
        }
    }
}

// -N names the console socket on a start from a PCBoard system directory too: each node offers
// its own console instead of every one offering (and taking over) node 0's.
TEST(BbsLine, DashNNamesTheConsoleSocketOnAPcboardStart) {
    RemoteBbs t;
    t.prepare('B');
    remote_line::Options o = t.options(Line::stdio_pty);
    o.stderr_on_line = true;
    o.args = {"-N", "5", "zorvane.cfg", t.bbs_.path()};
    RemoteDoor door(o);
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.received();
    EXPECT_TRUE(t.bbs_.exists("zorvane.node5.console"));
    EXPECT_FALSE(t.bbs_.exists("zorvane.node0.console"));
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0);
}

// The caller's bytes until the visit ends, played without a decoder: what the BBS's side of a
// relayed socket receives as it is.
struct SocketVisit {
    const char* what;
    std::vector<std::string> options;
    bool telnet;  // the door frames telnet: a 255 it sends is doubled
};

// A drop file's caller on a socket: the BBS negotiated telnet with him before it handed him
// over, so the door offers nothing; with --no-telnet (Synchronet feeds the door a loopback socket
// with telnet already handled both ways) no 255 is doubled and none of the caller's is taken out.
TEST(BbsLine, ADropFileSocketCarriesNoOfferOfTheDoorsAndNoTelnetAtAllWithNoTelnet) {
    const SocketVisit visits[] = {
        {"the caller's own telnet connection", {}, true},
        {"Synchronet's relayed socket, --no-telnet", {"--no-telnet"}, false},
        {"the same with a telnet JAMCOM1, --no-telnet", {"--no-telnet"}, false},
    };
    for (const SocketVisit& v : visits) {
        SCOPED_TRACE(v.what);
        RemoteBbs t;
        t.prepare_door_dir('B');
        // A first name with a 255 in it, which the final score shows.
        t.bbs_.write(
            "DOOR32.SYS",
            sample_with("door32.sys", {{1, "2"}, {2, "3"}, {6, "Jo\xffn Caller"}, {7, "Jo\xffn"}},
                        "\n"));
        remote_line::Options o;
        o.line = Line::socket_fd;
        o.directory = t.bbs_.path();
        o.environment = {{"JAMCOM1", ""}};
        o.args = {"-D", t.bbs_.file("DOOR32.SYS"), "zorvane.cfg"};
        if (std::string_view(v.what).find("JAMCOM1") != std::string_view::npos) {
            // The line named by the environment instead of line 2.
            o.environment = {{"JAMCOM1", "fd:3,telnet"}};
            t.bbs_.write(
                "DOOR32.SYS",
                sample_with("door32.sys", {{1, "1"}, {6, "Jo\xffn Caller"}, {7, "Jo\xffn"}}, "\n"));
        }
        o.args.insert(o.args.end(), v.options.begin(), v.options.end());
        RemoteDoor door(o);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        // No IAC WILL ECHO, WILL SGA: the BBS has negotiated.
        EXPECT_EQ(door.received().find('\xff'), std::string::npos);
        // A 255 from the caller: taken as a telnet command with the CR after it, or passed on
        // as a byte of his, after which the CR answers the prompt.
        door.send("\xff\r");
        const bool answered = door.wait_for("Do you need help?", 1500);
        EXPECT_EQ(answered, !v.telnet);
        door.send(answered ? "n\r" : "\r");
        remote_line::play_visit(door);
        EXPECT_EQ(door.wait_exit(), 0) << door.console();
        const std::string& got = door.received();
        const std::string shown =
            v.telnet ? "Well Jo\xff\xffn you have won" : "Well Jo\xffn you have won";
        EXPECT_NE(got.find(shown), std::string::npos) << got;
    }
}

// ENiGMA's io: socket: it listens on a loopback port ({srvPort}) and the door connects to it,
// the caller's bytes carried without telnet, whatever DOOR32.SYS line 2 holds.
TEST(BbsLine, ConnectTakesTheCallerFromALoopbackPort) {
    RemoteBbs t;
    t.prepare_door_dir('B');
    t.bbs_.write("door32.sys",
                 sample_with("door32.sys",
                             {{1, "2"}, {2, "-1"}, {6, "Jo\xffn Caller"}, {7, "Jo\xffn"}}, "\r\n"));
    remote_line::Options o;
    o.line = Line::tcp_connect;
    o.directory = t.bbs_.path();
    o.environment = {{"JAMCOM1", ""}};
    o.args = {"-D", t.bbs_.file("door32.sys"), "--connect", "{srvPort}", "zorvane.cfg"};
    RemoteDoor door(o);
    ASSERT_TRUE(door.caller_connected()) << door.console();
    const remote_line::VisitSeen seen = remote_line::play_visit(door);
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    EXPECT_TRUE(seen.board_shown) << door.received();
    const std::string& got = door.received();
    EXPECT_NE(got.find("Well Jo\xffn you have won"), std::string::npos) << got;
    EXPECT_EQ(got.find("\xff\xfb"), std::string::npos) << "no telnet offer";
    EXPECT_FALSE(t.bbs_.exists("$door.err"));
}

// A port nobody listens on, and --connect with -H: the start fails at once, naming the port.
TEST(BbsLine, ConnectFailuresEndTheStartAtOnce) {
    // A port the kernel gave and that was closed again: nothing listens there.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), size), 0);
    ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const std::string port = std::to_string(ntohs(at.sin_port));
    ::close(sock);

    struct Case {
        std::vector<std::string> options;
        std::string error;
        bool logged;  // in $door.err as well (a bad option is not)
    };
    const Case cases[] = {
        {{"--connect", port},
         "option --connect: cannot connect to 127.0.0.1:" + port + " (Connection refused)\n",
         true},
        {{"--connect", port, "-H", "0"},
         "doorgame: options -H and --connect both name the caller's line: give one of them\n",
         false},
        {{"--connect=0"},
         "doorgame: option --connect needs a TCP port from 1 to 65535, not '0'\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RemoteBbs t;
        t.prepare_door_dir('B');
        t.bbs_.write("door32.sys", share_file("door32.sys"));
        door_runner::RunOptions run;
        run.program = door_runner::program_path("doorgame");
        run.args = {"-D", t.bbs_.file("door32.sys"), "zorvane.cfg"};
        run.args.insert(run.args.end(), c.options.begin(), c.options.end());
        run.directory = t.bbs_.path();
        const auto started = std::chrono::steady_clock::now();
        door_runner::DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(5000), 99) << door.output() << door.errors();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_TRUE(door.errors().starts_with(c.error)) << door.errors();
        EXPECT_EQ(t.bbs_.exists("$door.err"), c.logged);
    }
}

// The caller's TCP socket sends each of the line's writes at once (TCP_NODELAY) while the door
// has it, and is left as found when the door ends.
TEST(BbsLine, ATcpCallerSocketSendsWithoutDelay) {
    RemoteBbs t;
    t.prepare_door_dir('B');
    t.bbs_.write("door32.sys", sample_with("door32.sys", {{2, "3"}}, "\r\n"));
    remote_line::Options o;
    o.line = Line::tcp_fd;
    o.directory = t.bbs_.path();
    o.environment = {{"JAMCOM1", ""}};
    o.args = {"-D", t.bbs_.file("door32.sys"), "zorvane.cfg"};
    RemoteDoor door(o);
    auto nodelay = [&door] {
        int on = -1;
        socklen_t size = sizeof on;
        ::getsockopt(door.door_socket(), IPPROTO_TCP, TCP_NODELAY, &on, &size);
        return on;
    };
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    EXPECT_EQ(nodelay(), 1);
    door.send("\r");
    const remote_line::VisitSeen seen = remote_line::play_visit(door);
    EXPECT_TRUE(seen.board_shown) << door.received();
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    EXPECT_EQ(nodelay(), 0);
}

}  // namespace
