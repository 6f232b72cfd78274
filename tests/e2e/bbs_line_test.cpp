// How each BBS hands its caller to the real door, with the exact drop files it writes. A caller
// on the door's pty (standard input, output and error, cooked as the BBS leaves it) stays a
// remote caller whatever the file says of a "local" link: his F5 runs no shell, no status line
// reaches him, the console is offered to doorspy, and the game plays to its end.
#include <gtest/gtest.h>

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
using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

std::string share_file(const std::string& name) {
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample drop file of share/ with some lines (counted from 1) replaced, ended as given.
std::string sample_with(const std::string& name, const std::map<int, std::string>& changes,
                        std::string_view line_end) {
    std::vector<std::string> lines;
    const std::string text = share_file(name);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    for (const auto& [n, value] : changes) lines[static_cast<std::size_t>(n - 1)] = value;
    return bbs_fixture::join_lines(lines, line_end);
}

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

}  // namespace
