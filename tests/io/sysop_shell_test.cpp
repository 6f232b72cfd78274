// SPDX-License-Identifier: MIT
// The temporary exit to the command processor, and that only the local keyboard reaches the
// operator's actions.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "io/caller_input.h"
#include "io/sysop_chat.h"
#include "io/sysop_keys.h"
#include "platform/console/host_terminal.h"
#include "platform/dos/host_environment.h"
#include "sysop_test_env.h"
#include "util/program_end.h"

namespace {

namespace fs = std::filesystem;

// For tests that call sysop_key directly, without a key passing through get_key. F5 below is the
// same key as the terminal sends it.
constexpr std::uint8_t SCAN_F5 = 63;
const std::string F5 = "\x1b[15~";

// A file that does not exist reads as an empty string, which lets a test compare the caller log
// with "" when nothing was logged.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class SysopShellTest : public sysop_test::SysopTest {
  protected:
    void SetUp() override {
        SysopTest::SetUp();
        // The command processor's path must fit the door's 50-character COMSPEC.
        char name[] = "/tmp/zvsh.XXXXXX";
        // mkdtemp writes the final name over the X's, so the name has to be a writable array.
        ASSERT_NE(::mkdtemp(name), nullptr);
        script_dir_ = name;
        door_session().home_dir = dir_.string();
        // The BBS names its caller log in full (the door's directory changes here), in a name
        // short enough for a DOS file name.
        door_session().bbs.caller_log_path = (script_dir_ / "CALLER.LOG").string();
        fs::create_directories(dir_ / "WORK");
        // Starting below home_dir makes the return visible: after a shell the current directory
        // must have changed from WORK to its parent.
        fs::current_path(dir_ / "WORK");  // where the door happens to be when F5 comes
    }

    void TearDown() override {
        // Leaves WORK before the base class cleans up, because a test in which no shell ran ends
        // there.
        fs::current_path(dir_);
        fs::remove_all(script_dir_);
        SysopTest::TearDown();
    }

    // A command processor: a shell script in the short directory, made the door's COMSPEC.
    void comspec_script(const std::string& body) {
        const fs::path path = script_dir_ / "cs.sh";
        // The script finds its own directory through $0, so a body can leave its files in $d
        // whatever the current directory is. The stream is a temporary and closes at the end of
        // this statement, so the script is complete before it is run.
        std::ofstream(path) << "#!/bin/sh\nd=$(dirname \"$0\")\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        door_session().comspec = path.string();
        // Shows that the path was stored whole; a shortened one would name no program.
        ASSERT_EQ(door_session().comspec, std::string_view(path.string()));
    }

    std::string recorded(const std::string& name) { return slurp(script_dir_ / name); }
    // Replaces the base class's version, which reads from the scratch directory, because SetUp
    // here puts the log beside the script.
    std::string caller_log() { return recorded("CALLER.LOG"); }
    bool shell_ran() { return fs::exists(script_dir_ / "ran"); }

    static std::string shell_lines() {
        return "\r\n\r\nSysop exited to DOS at 10:07\r\n\r\n\r\nSysop back from DOS at 10:07\r\n";
    }

    fs::path script_dir_;
};

TEST_F(SysopShellTest, F5RunsComspecAndTheDoorComesBackHome) {
    comspec_script("pwd > \"$d/cwd\"; echo $# > \"$d/argc\"; exit 3");
    type_local(F5);
    EXPECT_EQ(get_key(), NO_KEY);

    EXPECT_EQ(recorded("cwd"), (dir_ / "WORK").string() + "\n") << "it starts where the door is";
    EXPECT_EQ(recorded("argc"), "0\n") << "an empty command tail";
    EXPECT_EQ(platform::current_directory(), dir_.string()) << "the door is back home";
    EXPECT_EQ(sent(), shell_lines());
    EXPECT_EQ(caller_log(), log_entry("Sysop exited to DOS at 10:07") +
                                log_entry("Sysop back from DOS at 10:07"));
    EXPECT_EQ(caller_io().line_counter, ABORT_LINES) << "running output stops";
    EXPECT_TRUE(caller_io().screen_taken) << "the waiting prompt is asked again";
    EXPECT_TRUE(caller_io().key_buffer.empty()) << "and not answered";
    bool told = false;
    for (int row = 1; row <= 23; ++row) {
        if (screen_row(row) == "Type EXIT to return to Jambor") told = true;
    }
    EXPECT_FALSE(told) << "the local screen is cleared again afterwards";
}

TEST_F(SysopShellTest, ACommandProcessorThatCannotStartIsPassedOver) {
    door_session().comspec = "/nonexistent/command.com";
    type_local(F5);
    EXPECT_EQ(get_key(), NO_KEY);
    EXPECT_EQ(sent(), shell_lines()) << "no word about the failure";
    EXPECT_EQ(platform::current_directory(), dir_.string());
    EXPECT_TRUE(caller_io().screen_taken);
}

TEST_F(SysopShellTest, TheCommandProcessorIsComspecThenShellThenBinSh) {
    // SHELL belongs to the whole test process, so its value, or its absence, is kept here and put
    // back at the end.
    const std::optional<std::string> saved = platform::get_environment("SHELL");
    struct Case {
        std::string comspec;
        std::optional<std::string> shell;
        std::string chosen;
    };
    // The first value that is not empty wins. An empty SHELL and one that is not set at all both
    // lead to /bin/sh.
    const Case cases[] = {
        {"/usr/bin/cs", "/bin/zsh", "/usr/bin/cs"},
        {"", "/bin/zsh", "/bin/zsh"},
        {"", "", "/bin/sh"},
        {"", std::nullopt, "/bin/sh"},
    };
    for (const Case& c : cases) {
        door_session().comspec = c.comspec;
        platform::set_environment("SHELL", c.shell);
        EXPECT_EQ(command_processor(), c.chosen);
    }
    platform::set_environment("SHELL", saved);
}

TEST_F(SysopShellTest, ComspecIsAProgramPathNotACommand) {
    comspec_script("touch \"$d/ran\"");
    // Shell syntax in the value names no program: nothing runs, nothing is parsed.
    door_session().comspec = (script_dir_ / "cs.sh").string() + "; touch x";
    sysop_key(SCAN_F5);
    EXPECT_FALSE(shell_ran());
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    // Both directories are checked because the door starts in WORK and goes back to its home
    // afterwards.
    EXPECT_FALSE(fs::exists(dir_ / "WORK" / "x"));
}

TEST_F(SysopShellTest, AGoneHomeDirectoryIsARunTimeError) {
    comspec_script("exit 0");
    door_session().home_dir = (dir_ / "GONE").string();
    try {
        sysop_key(SCAN_F5);
        // Reached only if sysop_key returns normally, so a missing exception fails the test as
        // well as a wrong code does.
        FAIL() << "the door went on without its home directory";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST_F(SysopShellTest, NoShellWithoutALocalKeyboard) {
    comspec_script("touch \"$d/ran\"");
    platform::host_keyboard_close();  // as when the caller's line is standard input
    sysop_key(SCAN_F5);
    EXPECT_FALSE(shell_ran());
    // The keyboard is checked before anything is announced: neither the caller nor the log hears
    // of a shell that is not started.
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(caller_log(), "");
}

// Sequences a caller's terminal sends for F5, F10, F8, F3, Alt-X, Alt-N, Alt-I, the up arrow
// and Shift-F3 are bytes of his input, never operator's keys.
TEST_F(SysopShellTest, NothingTheCallerSendsStartsAnOperatorAction) {
    comspec_script("touch \"$d/ran\"");
    door_session().bbs.function_key_texts[2] = "MACRO";
    connect_caller();
    // The starting credit is not fixed by this test, so it is noted here and compared after the
    // input.
    const std::int16_t credit = door_session().pcbsys.credit_minutes();
    // The last two bytes imitate the local keyboard's form of F5: a 0 followed by "?", whose code
    // is 63, the same as SCAN_F5. The NUL needs a string of its own, since a literal added to a
    // std::string ends at its first NUL.
    const std::string keys =
        F5 + "\x1b[21~\x1b[19~\x1bOR\x1bx\x1bn\x1bi\x1b[A\x1b[1;2R" + std::string(1, '\0') + "?";
    arrive({{2, true, keys + "\r"}});
    Text<255> line;
    input_line(line, 200);

    const DoorSession& s = door_session();
    EXPECT_FALSE(shell_ran());
    EXPECT_FALSE(chat_active());
    EXPECT_FALSE(s.disconnect_flag);
    EXPECT_EQ(s.pcbsys.sysop_next_flag(), ' ');
    EXPECT_FALSE(s.pcbsys.printer_flag());
    EXPECT_EQ(s.pcbsys.credit_minutes(), credit);
    EXPECT_FALSE(input_file_active());
    EXPECT_EQ(caller_log(), "");
    // Entry 2 holds a text only so that a Shift-F3 acted upon would show in the line.
    EXPECT_EQ(line.view().find("MACRO"), std::string_view::npos);
    EXPECT_EQ(line.view().substr(line.size() - 1), "?") << "the line ends as the caller typed";
}

// The pty's other end: what the door's monitor writes is read as it comes (so that no write
// of the door blocks), and keys are typed into it.
class PtyConsole {
  public:
    PtyConsole() {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // On failure no reader is started and slave_ stays -1, which the test checks before it
        // goes on.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                // The wait is limited to 20 ms so that the loop looks at stop_ again even when the
                // door writes nothing; a blocking read could hold up the destructor for good.
                if (::poll(&p, 1, 20) <= 0) continue;
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(mutex_);
                shown_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    ~PtyConsole() {
        stop_ = true;
        // The reader still uses master_, so it has to finish before the descriptors are closed.
        // joinable is false when the constructor gave up early.
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    int slave() const { return slave_; }
    void type(std::string_view keys) const {
        ssize_t n = ::write(master_, keys.data(), keys.size());
        (void)n;
    }
    std::string shown() {
        // The reader thread may be appending at this moment, so the text is copied under the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string shown_;
    std::thread reader_;
};

TEST_F(SysopShellTest, TheTerminalIsHandedBackForTheShellAndTakenAgain) {
    PtyConsole pty;
    ASSERT_GE(pty.slave(), 0);
    platform::host_terminal_open(pty.slave(), pty.slave(), platform::MonitorMode::full_screen);
    // The modes are recorded before "started" appears, so they show the terminal as the shell
    // received it, before the operator types.
    comspec_script(
        "stty -a > \"$d/modes\"; touch \"$d/started\"; read line; echo \"$line\" > \"$d/line\"");

    // Once the shell waits for its line, the operator types it.
    std::thread operator_types([&] {
        // Waits up to 1000 times 10 ms for the shell. Typed earlier, the line could be read by the
        // door instead. After ten seconds it is typed anyway.
        for (int i = 0; i < 1000 && !fs::exists(script_dir_ / "started"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Enter is a CR here, while the shell's read ends at a newline, so the line arrives only
        // if the terminal translates it again.
        pty.type("dir\r");
    });
    pty.type(F5);
    const std::uint8_t key = get_key();
    // Joined before the key is checked: ASSERT_EQ returns on failure, and destroying a thread that
    // is still joinable would end the whole program.
    operator_types.join();
    ASSERT_EQ(key, NO_KEY);

    const std::string modes = recorded("modes");
    // The leading space keeps "-icanon" from matching. In the echo check below, the trailing space
    // does the same for longer names such as "-echonl".
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
    EXPECT_EQ(recorded("line"), "dir\n") << "the shell read the operator's line itself";

    termios now{};
    ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
    EXPECT_FALSE(now.c_lflag & ICANON) << "the door has the terminal raw again";
    EXPECT_FALSE(now.c_lflag & ECHO);
    EXPECT_TRUE(platform::host_terminal().full_screen);

    local_screen_present();
    std::string shown;
    // The output reaches shown() through the reader thread, so it is polled for up to 100 times 10
    // ms before it is judged.
    for (int i = 0; i < 100; ++i) {
        shown = pty.shown();
        if (shown.rfind("Sysop back from DOS") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::size_t left = shown.find("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "the alternate screen is left for the shell";
    const std::size_t told = shown.find("Type EXIT to return to Jambor", left);
    EXPECT_NE(told, std::string::npos) << "the operator sees how to come back";
    // Searching from the point where the alternate screen was left passes over any earlier switch
    // to it, so this one must belong to the return from the shell.
    const std::size_t back = shown.find("\x1b[?1049h", left);
    ASSERT_NE(back, std::string::npos) << "and the door draws full screen again";
    EXPECT_NE(shown.find("Sysop back from DOS at 10:07", back), std::string::npos);
    // Done while the pty is still open; its destructor closes the descriptors at the end of the
    // test.
    platform::host_terminal_close();
}

}  // namespace
