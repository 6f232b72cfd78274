// SPDX-License-Identifier: MIT
// The operator's console of a headless door: the real doorgame with its caller on a socket
// on standard input and output, and the real doorspy on a pty read through a terminal
// emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "e2e/doorspy_support.h"
#include "e2e/remote_line_support.h"

namespace {

namespace fs = std::filesystem;
using doorspy_term::Doorspy;
using remote_line::Line;
using remote_line::RemoteDoor;

const std::string SOCKET_NAME = "zorvane.node0.console";
const std::string FIRST_PROMPT = "Press (Enter) to continue:";
const std::string HELP_PROMPT = "Do you need help?  (y/N) ";

class DoorspyTest : public ::testing::Test, protected remote_line::RemoteBbs {
  protected:
    void SetUp() override {
        std::string record(53, ' ');
        record.replace(0, 1, "A");
        record.replace(2, 2, "2 ");
        record.replace(4, 11, "OTHER PERSON");
        prepare('B', 60, 5, {{41, bbs_.file("NODES")}});
        bbs_.write("NODES", record);
    }
    std::unique_ptr<RemoteDoor> start() {
        auto door = std::make_unique<RemoteDoor>(options(Line::stdio_socket));
        EXPECT_TRUE(door->wait_for(FIRST_PROMPT)) << door->console();
        return door;
    }
    bool socket_there() { return fs::exists(fs::symlink_status(bbs_.file(SOCKET_NAME))); }
    std::string caller_log() { return bbs_.exists("CALLER") ? bbs_.read("CALLER") : ""; }
};

TEST_F(DoorspyTest, TheOperatorWatchesChatsGivesTimeAndLogsTheCallerOff) {
    auto door = start();
    struct stat st {};
    ASSERT_EQ(::lstat(bbs_.file(SOCKET_NAME).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "owner-only";

    {
        Doorspy list(bbs_.path(), {});
        ASSERT_EQ(list.wait_exit(), 0) << list.last_screen();
        EXPECT_NE(list.last_screen().find("0     JOHN Q CALLER"), std::string::npos)
            << list.last_screen();
    }

    const std::size_t caller_had = door->received().size();
    Doorspy spy(bbs_.path(), {"0"});
    // The caller's screen and the status line, within a second of attaching.
    ASSERT_TRUE(spy.wait_for("Press (Enter) to continue:", 1000)) << spy.last_screen();
    // The status line as the door has it: after the opening screen's clear it comes back at
    // the door's next timed redraw.
    ASSERT_TRUE(spy.wait_for("JOHN Q CALLER", 31000)) << spy.last_screen();
    EXPECT_TRUE(spy.wait_for("(Home)=Help", 1000)) << spy.last_screen();

    // A second operator is refused, and the first stays attached.
    {
        Doorspy second(bbs_.path(), {"0"});
        EXPECT_EQ(second.wait_exit(), 1);
        EXPECT_NE(second.last_screen().find("another operator is attached"), std::string::npos)
            << second.last_screen();
    }

    spy.keys(doorspy_term::F10);
    ASSERT_TRUE(door->wait_for("Sysop CHAT active at ")) << door->received();
    ASSERT_TRUE(spy.wait_for("Press (ESC) to exit chat mode."));
    spy.keys("hello caller");
    ASSERT_TRUE(door->wait_for("hello caller"));
    door->send("hi sysop");
    ASSERT_TRUE(spy.wait_for("hi sysop")) << spy.last_screen();
    spy.keys("\x1b");
    ASSERT_TRUE(door->wait_for("Sysop CHAT ended at "));
    // The prompt that waited is asked again, and only the caller answers it.
    ASSERT_TRUE(door->wait_for(FIRST_PROMPT)) << door->received();
    door->settle(500);
    EXPECT_EQ(door->received().find(HELP_PROMPT), std::string::npos) << "the chat answered";
    door->send("\r");
    ASSERT_TRUE(door->wait_for(HELP_PROMPT)) << door->received();

    spy.keys(doorspy_term::ALT_M);
    ASSERT_TRUE(door->wait_for("Available for Chat")) << door->received();
    ASSERT_TRUE(door->wait_for("OTHER PERSON")) << door->received();
    ASSERT_TRUE(door->wait_for(HELP_PROMPT)) << "the help question is asked again";
    door->settle(500);
    EXPECT_EQ(door->received().find("[Q]uit"), std::string::npos) << "node status answered No";
    door->send("n\r");
    ASSERT_TRUE(door->wait_for("[Q]uit")) << door->received();

    spy.keys(doorspy_term::UP);  // five more minutes
    door->settle(300);

    // Detaching leaves nothing on the caller's screen, and the visit goes on.
    const std::size_t before_detach = door->received().size();
    spy.keys(doorspy_term::DETACH);
    EXPECT_EQ(spy.wait_exit(), 0);
    EXPECT_NE(spy.last_screen().find("detached"), std::string::npos)
        << spy.last_screen();
    door->settle(300);
    EXPECT_EQ(door->received().size(), before_detach);
    door->send("q\r");
    ASSERT_GE(door->wait_for_any(remote_line::visit_prompts()), 0) << door->received();
    EXPECT_GT(before_detach, caller_had);

    Doorspy again(bbs_.path(), {"0"});
    ASSERT_TRUE(again.wait_for("JOHN Q CALLER", 31000)) << again.last_screen();
    again.keys(doorspy_term::F8);
    EXPECT_EQ(door->wait_exit(), 0) << door->console();
    EXPECT_EQ(again.wait_exit(), 0);
    EXPECT_NE(again.last_screen().find("node 0: the door has ended"), std::string::npos)
        << again.last_screen();
    EXPECT_FALSE(socket_there()) << "the socket goes with the door";

    const std::string log = caller_log();
    EXPECT_NE(log.find("      Sysop CHAT active at "), std::string::npos) << log;
    EXPECT_NE(log.find("      Automatic Disconnect Completed!"), std::string::npos) << log;
    EXPECT_NE(log.find(" JOHN Q CALLER Off Abnormally"), std::string::npos) << log;
    const std::string used = "      Minutes Used: ";
    std::size_t at = log.find(used);
    ASSERT_NE(at, std::string::npos) << log;
    const int shown = std::atoi(log.c_str() + at + used.size());
    // The five minutes given do not count against the caller's day.
    std::vector<std::uint8_t> users = bbs_.read_bytes("USERS");
    ASSERT_EQ(users.size(), 800u);
    EXPECT_EQ(remote_line::le16(users, 400 + remote_line::MINUTES_TODAY),
              7 + minutes_added_today(shown) - 5);
}

// The key help lists every key and how to get the normal line back; a window that changes
// size is drawn again at once, and one smaller than 80x25 says so on its last row.
TEST_F(DoorspyTest, HelpListsEveryKeyAndAResizedWindowIsDrawnAgainAtOnce) {
    auto door = start();
    Doorspy spy(bbs_.path(), {"0"});
    ASSERT_TRUE(spy.wait_for(FIRST_PROMPT, 2000)) << spy.last_screen();
    spy.keys("\x1b[H");  // Home
    ASSERT_TRUE(spy.wait_for("M=Nodes", 2000)) << spy.last_screen();
    for (const char* key : {"F1=Back", "PgUp/Dn=Info", "F10=Chat"})
        EXPECT_NE(spy.last_screen().find(key), std::string::npos) << key << spy.last_screen();
    spy.keys("\x1bOP");  // F1
    ASSERT_TRUE(spy.wait_for("(Home)=Help", 2000)) << spy.last_screen();

    spy.resize(20, 70);
    ASSERT_TRUE(spy.wait_for("This terminal is 70x20", 2000)) << spy.last_screen();
    spy.resize(25, 80);
    ASSERT_TRUE(spy.wait_for("(Home)=Help", 2000)) << "drawn again without a key\n"
                                                   << spy.last_screen();
    EXPECT_EQ(spy.last_screen().find("This terminal is"), std::string::npos);
    // The rows stand where they stood: the status line on the last two.
    std::vector<std::string> rows;
    for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
        end = spy.last_screen().find('\n', at);
        rows.push_back(spy.last_screen().substr(at, end - at));
    }
    ASSERT_EQ(rows.size(), 25u) << spy.last_screen();
    EXPECT_NE(rows[23].find("JOHN Q CALLER"), std::string::npos) << spy.last_screen();
    EXPECT_NE(rows[24].find("(Home)=Help"), std::string::npos) << spy.last_screen();
    spy.keys(doorspy_term::DETACH);
    EXPECT_EQ(spy.wait_exit(), 0);
    door->send("\r");
}

TEST_F(DoorspyTest, StrangersAndGarbageOnTheSocketChangeNothing) {
    auto door = start();
    door->settle(300);  // the rest of the prompt's colours
    const std::size_t caller_had = door->received().size();

    // Another user is kept out by the socket's permissions...
    {
        Doorspy stranger(bbs_.path(), {"0"}, 65534);
        EXPECT_EQ(stranger.wait_exit(), 1);
        EXPECT_NE(stranger.last_screen().find("cannot attach"), std::string::npos)
            << stranger.last_screen();
    }
    // ...and, with the permissions opened, by the door's check of the peer.
    ASSERT_EQ(::chmod(bbs_.file(SOCKET_NAME).c_str(), 0666), 0);
    ASSERT_EQ(::chmod(bbs_.path().c_str(), 0711), 0);
    {
        Doorspy stranger(bbs_.path(), {"0"}, 65534);
        EXPECT_EQ(stranger.wait_exit(), 1);
        EXPECT_NE(stranger.last_screen().find("the door closed the console"), std::string::npos)
            << stranger.last_screen();
    }

    // Random bytes, before and after a proper hello: each such client is dropped.
    std::mt19937 random(15);
    for (bool hello : {false, true}) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = bbs_.file(SOCKET_NAME);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string bytes = hello ? std::string("H\x01\x00" "A", 4) : std::string();
        for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(random() & 0xFF);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        door->settle(300);
        char sink[8192];
        ssize_t n = 0;
        while ((n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
        }
        // Closed by the door: its end, or a reset for what it left unread.
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << std::strerror(errno);
        ::close(fd);
    }
    EXPECT_EQ(door->received().size(), caller_had)
        << "the caller saw nothing of it: " << door->received().substr(caller_had);

    // The door carries on, and its console still serves the operator.
    door->send("\r");
    ASSERT_TRUE(door->wait_for(HELP_PROMPT));
    Doorspy spy(bbs_.path(), {"0"});
    ASSERT_TRUE(spy.wait_for(HELP_PROMPT.substr(0, 17), 1000)) << spy.last_screen();
    spy.keys(doorspy_term::F8);
    EXPECT_EQ(door->wait_exit(), 0);
    EXPECT_EQ(spy.wait_exit(), 0);
}

}  // namespace

namespace {

// The operator's shell for the tests: notes where it runs, who started it and what it holds
// open in `notes`, then waits until the test lets it end (a file "go" there).
struct ShellScript {
    TempDir notes{"zvshell"};
    std::string path = notes.file("shell.sh");
    ShellScript() {
        const std::string n = "n='" + notes.path() + "'\n";
        notes.write("shell.sh",
                    "#!/bin/sh\n" + n +
                        "pwd -P > \"$n/cwd\"\n"
                        "echo $PPID > \"$n/ppid\"\n"
                        "ls -l /proc/$$/fd > \"$n/fds.part\" && mv \"$n/fds.part\" \"$n/fds\"\n"
                        "i=0\n"
                        "while [ -d \"$n\" ] && [ ! -e \"$n/go\" ] && [ $i -lt 200 ]; do\n"
                        "  sleep 0.1; i=$((i + 1))\n"
                        "done\n");
        ::chmod(path.c_str(), 0700);
    }
    ~ShellScript() { let_end(); }
    bool started(int timeout_ms = 10000) {
        for (int waited = 0; !notes.exists("fds") && waited < timeout_ms; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return notes.exists("fds");
    }
    void let_end() {
        if (!notes.exists("go")) notes.write("go", "");
    }
    std::vector<std::pair<std::string, std::string>> environment() const {
        // COMSPEC is the operator's first choice; SHELL would do nothing.
        return {{"COMSPEC", path}, {"SHELL", "/bin/false"}};
    }
};

}  // namespace

TEST_F(DoorspyTest, F5RunsTheOperatorsShellInTheDoorDirectoryWhileTheCallerWaits) {
    auto door = start();
    ShellScript shell;
    // Started elsewhere and pointed at the door directory: the shell runs in the latter.
    Doorspy spy(shell.notes.path(), {"-d", bbs_.path(), "0"}, -1, shell.environment());
    ASSERT_TRUE(spy.wait_for(FIRST_PROMPT, 1000)) << spy.last_screen();

    spy.keys(doorspy_term::F5);
    ASSERT_TRUE(door->wait_for("Sysop exited to DOS at ")) << door->received();
    ASSERT_TRUE(shell.started()) << spy.screen();
    EXPECT_TRUE(spy.wait_for("your shell for node 0")) << spy.last_screen();
    // The caller waits while the shell runs.
    EXPECT_FALSE(door->wait_for("Sysop back from DOS", 1500)) << door->received();

    shell.let_end();
    ASSERT_TRUE(door->wait_for("Sysop back from DOS at ")) << door->received();
    // The prompt that waited is asked again, for the caller to answer.
    ASSERT_TRUE(door->wait_for(FIRST_PROMPT)) << door->received();
    // The operator's screen is the door's again.
    EXPECT_TRUE(spy.wait_for(FIRST_PROMPT)) << spy.last_screen();
    door->send("\r");
    ASSERT_TRUE(door->wait_for(HELP_PROMPT)) << door->received();

    std::string cwd = shell.notes.read("cwd");
    EXPECT_EQ(cwd, fs::canonical(bbs_.path()).string() + "\n");
    // Only the operator's terminal (and the script's own files) is open in the shell: no
    // socket (the door's console, the caller's line), no pipe, no file of the door's.
    const std::string fds = shell.notes.read("fds");
    int open = 0;
    for (std::size_t at = 0; (at = fds.find(" -> ", at)) != std::string::npos; ++open) {
        at += 4;
        std::string target = fds.substr(at, fds.find('\n', at) - at);
        EXPECT_TRUE(target.starts_with("/dev/pts/") || target.starts_with(shell.notes.path() + "/"))
            << target << "\n" << fds;
    }
    EXPECT_GE(open, 3) << fds;

    spy.keys(doorspy_term::F8);
    EXPECT_EQ(door->wait_exit(), 0) << door->console();
    EXPECT_EQ(spy.wait_exit(), 0);
    const std::string log = caller_log();
    EXPECT_NE(log.find("      Sysop exited to DOS at "), std::string::npos) << log;
    EXPECT_NE(log.find("      Sysop back from DOS at "), std::string::npos) << log;
}

TEST_F(DoorspyTest, DoorspyEndingWhileItsShellRunsLetsTheDoorGoOn) {
    // Killed outright, or ended by its terminal hanging up: no word of the shell's end comes.
    for (int signal_number : {SIGKILL, SIGHUP}) {
        const std::string what = std::string("doorspy ended by ") + ::strsignal(signal_number);
        bbs_.write_bytes("PCBOARD.SYS", pcbsys_before_);
        bbs_.write_bytes("USERS", users_before_);
        auto door = start();
        ShellScript shell;
        {
            Doorspy spy(bbs_.path(), {"0"}, -1, shell.environment());
            ASSERT_TRUE(spy.wait_for(FIRST_PROMPT, 1000)) << what << spy.last_screen();
            spy.keys(doorspy_term::F5);
            ASSERT_TRUE(door->wait_for("Sysop exited to DOS at ")) << what;
            ASSERT_TRUE(shell.started()) << what;
            const pid_t doorspy_pid = std::stoi(shell.notes.read("ppid"));
            ASSERT_EQ(::kill(doorspy_pid, signal_number), 0) << what;
            ASSERT_TRUE(door->wait_for("Sysop back from DOS at ", 5000))
                << what << door->received();
            ASSERT_TRUE(door->wait_for(FIRST_PROMPT)) << what;
        }
        // The visit goes on, and the node takes an operator again.
        door->send("\r");
        const int prompt = door->wait_for_any(remote_line::visit_prompts());
        ASSERT_GE(prompt, 0) << what << door->received();
        Doorspy again(bbs_.path(), {"0"});
        ASSERT_TRUE(again.wait_for(remote_line::visit_prompts()[prompt].substr(0, 16), 2000))
            << what << again.last_screen();
        again.keys(doorspy_term::F8);
        EXPECT_EQ(door->wait_exit(), 0) << what << door->console();
        EXPECT_EQ(again.wait_exit(), 0) << what;
    }
}

TEST(DoorspySocket, GoesWhenASignalEndsTheDoor) {
    // What a BBS sends to end a door (the visit ends and the files are written), and a signal
    // that ends the program outright.
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
        const std::string what = std::string("signal ") + ::strsignal(signal_number);
        remote_line::RemoteBbs t;
        t.prepare('B');
        RemoteDoor door(t.options(Line::stdio_socket));
        ASSERT_TRUE(door.wait_for(FIRST_PROMPT)) << what << door.console();
        const std::string socket = t.bbs_.file(SOCKET_NAME);
        ASSERT_TRUE(fs::is_socket(fs::symlink_status(socket))) << what;
        door.signal(signal_number);
        const int code = door.wait_exit(5000);
        EXPECT_EQ(code, signal_number == SIGUSR1 ? -1 : 0) << what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << what;
    }
}

TEST_F(DoorspyTest, AKilledDoorsSocketIsReplacedAndALiveDoorsIsLeftAlone) {
    {
        auto killed = start();
        killed->signal(SIGKILL);
        killed->wait_exit();
    }
    ASSERT_TRUE(socket_there()) << "SIGKILL leaves the socket behind";

    auto door = start();
    {
        Doorspy list(bbs_.path(), {});
        ASSERT_EQ(list.wait_exit(), 0) << list.last_screen();
        EXPECT_NE(list.last_screen().find("0     JOHN Q CALLER"), std::string::npos)
            << list.last_screen();
    }

    // A second door on the same node finds the first one's socket answering: it keeps it.
    {
        auto second = start();
        second->settle(300);
        second->drop();
        EXPECT_EQ(second->wait_exit(5000), 0) << second->console();
    }
    ASSERT_TRUE(socket_there()) << "the second door's end took the first door's socket";
    Doorspy spy(bbs_.path(), {"0"});
    ASSERT_TRUE(spy.wait_for(FIRST_PROMPT, 1000)) << spy.last_screen();
    spy.keys(doorspy_term::F10);
    ASSERT_TRUE(door->wait_for("Sysop CHAT active at ")) << "the first door's console";
    spy.keys("\x1b");
    ASSERT_TRUE(door->wait_for("Sysop CHAT ended at "));
    spy.keys(doorspy_term::F8);
    EXPECT_EQ(door->wait_exit(), 0) << door->console();
    EXPECT_EQ(spy.wait_exit(), 0);
    EXPECT_FALSE(socket_there());
}

TEST(DoorspyCommandLine, ExitStatusAndWordsAsTheManualPageHasThem) {
    TempDir empty("zvspy");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: doorspy [options] [NODE]"},
        {{"-h"}, 0, "Exit status: 0 detached"},
        {{}, 1, "doorspy: no node has an open console in this directory"},
        {{"-d", empty.path()}, 1, "no node has an open console in " + empty.path()},
        {{"3"}, 1, "doorspy: node 3: cannot attach"},
        {{"-d", empty.path() + "/none", "3"}, 1, "doorspy: cannot change to"},
        {{"-d"}, 2, "doorspy: option -d needs a value"},
        {{"3", "4"}, 2, "unexpected argument: 4"},
        {{"node3"}, 2, "unexpected argument: node3"},
    };
    for (const Case& c : cases) {
        Doorspy spy(empty.path(), c.args);
        EXPECT_EQ(spy.wait_exit(), c.code) << c.shown;
        EXPECT_NE(spy.last_screen().find(c.shown), std::string::npos) << c.shown << "\n"
                                                                      << spy.last_screen();
    }
}

namespace {

const std::string REDRAWN_PROMPT = "Enter one number to Strike out, [R]edisplay screen or [Q]uit";

// The row holding the text on the screen's rows, -1 when none; and how many rows hold it.
int row_with(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
}
int rows_with(const std::vector<std::string>& rows, const std::string& text) {
    int n = 0;
    for (const std::string& row : rows) n += row.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// The roll left to strike, as the caller's screen shows it.
int left_of_roll(const std::vector<std::string>& rows) {
    for (const std::string& row : rows)
        if (std::size_t at = row.find("Left "); at != std::string::npos)
            return std::atoi(row.c_str() + at + 5);
    return -1;
}

}  // namespace

// At the board: after a chat the board is drawn again whole for the caller, as R draws it (the
// chat's lines scrolled it), and for the operator with it; F9 on again shows the operator the
// screen the caller has, with what came while the display was off; after a shell the
// operator's screen holds the board again too.
TEST_F(DoorspyTest, AtTheBoardAChatAShellAndF9LeaveEveryScreenWhole) {
    auto door = start();
    door->send("\r");
    ASSERT_TRUE(door->wait_for(HELP_PROMPT));
    door->send("n\r");
    ASSERT_TRUE(door->wait_for("[Q]uit  ")) << door->received();
    ShellScript shell;
    Doorspy spy(bbs_.path(), {"0"}, -1, shell.environment());
    ASSERT_TRUE(spy.wait_for("[Q]uit", 2000)) << spy.last_screen();

    spy.keys(doorspy_term::F10);
    ASSERT_TRUE(door->wait_for("Sysop CHAT active at ")) << door->received();
    spy.keys("hello there");
    door->send("hi\rsysop\r");
    ASSERT_TRUE(spy.wait_for("sysop")) << spy.last_screen();
    spy.keys("\x1b");
    ASSERT_TRUE(door->wait_for("Sysop CHAT ended at "));
    ASSERT_TRUE(door->wait_for(REDRAWN_PROMPT + "  ")) << door->received();
    door->settle(300);
    for (const auto& [what, rows] :
         {std::pair{"the caller (pyte)", remote_line::xterm_screen(door->received())},
          std::pair{"the caller (ANSI.SYS)", remote_line::caller_screen(door->received())}}) {
        EXPECT_EQ(row_with(rows, "Z O R V A N E"), 0) << what;
        EXPECT_LE(rows_with(rows, "Total Points"), 1) << what << ": the points doubled";
        EXPECT_EQ(row_with(rows, "You lose if you can't make a move"), 21) << what;
        EXPECT_EQ(row_with(rows, REDRAWN_PROMPT), 20) << what;
        EXPECT_EQ(rows_with(rows, "[Q]uit"), 1) << what;
        EXPECT_EQ(rows_with(rows, "hello there"), 0) << what;
    }
    ASSERT_TRUE(spy.wait_for(REDRAWN_PROMPT, 2000)) << spy.last_screen();
    EXPECT_EQ(spy.last_screen().find("hello there"), std::string::npos) << spy.last_screen();

    // The display off, the caller strikes a number; on again, the operator sees it struck.
    spy.keys("\x1b[20~");  // F9
    door->settle(300);
    const int left = left_of_roll(remote_line::caller_screen(door->received()));
    const std::vector<int> strikes = game_visit::choose_strikes({1, 2, 3, 4, 5, 6, 7, 8, 9}, left);
    ASSERT_FALSE(strikes.empty()) << left;
    door->send(std::to_string(strikes.front()) + "\r");
    ASSERT_TRUE(door->wait_for("Total Points: 10")) << door->received();
    door->settle(300);
    EXPECT_EQ(spy.screen().find("Total Points"), std::string::npos) << "the display is off\n"
                                                                    << spy.last_screen();
    spy.keys("\x1b[20~");
    ASSERT_TRUE(spy.wait_for("Total Points: 10", 2000)) << spy.last_screen();
    EXPECT_NE(spy.last_screen().find("Z O R V A N E"), std::string::npos) << spy.last_screen();

    // A shell: the operator's screen holds the board again once it ends.
    spy.keys(doorspy_term::F5);
    ASSERT_TRUE(door->wait_for("Sysop exited to DOS at ")) << door->received();
    ASSERT_TRUE(shell.started());
    shell.let_end();
    ASSERT_TRUE(door->wait_for("Sysop back from DOS at ")) << door->received();
    ASSERT_TRUE(door->wait_for(REDRAWN_PROMPT)) << door->received();
    ASSERT_TRUE(spy.wait_for(REDRAWN_PROMPT, 2000)) << spy.last_screen();
    EXPECT_NE(spy.last_screen().find("Z O R V A N E"), std::string::npos) << spy.last_screen();
    EXPECT_NE(spy.last_screen().find("\u2591\u2591\u2591\u2591"), std::string::npos)
        << "the struck number's marks\n"
        << spy.last_screen();
    EXPECT_EQ(spy.last_screen().find("Sysop back from DOS"), std::string::npos)
        << spy.last_screen();

    spy.keys(doorspy_term::F8);
    EXPECT_EQ(door->wait_exit(), 0) << door->console();
    EXPECT_EQ(spy.wait_exit(), 0);
}
