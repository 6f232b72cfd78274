// SPDX-License-Identifier: MIT
// The door on a real terminal emulator of today: tmux (Debian's), which like xterm does not home
// the cursor on a clear and sends its cursor keys as sequences. The caller sits at a tmux pane
// of 80x25 that is the door's standard input and output, as a BBS hands a native door its
// caller; the test reads the pane's screen and types with tmux's own keys.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bbs_recipe_support.h"
#include "remote_line_support.h"

namespace {

using remote_line::RemoteBbs;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A tmux server of its own (its socket in a temporary directory), one session of 80x25 with
// no status line running the command; the pane stays when the command ends.
class Tmux {
  public:
    explicit Tmux(const std::string& command) {
        char dir[] = "/tmp/zv-tmux-XXXXXX";
        if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = dir;
        const std::string conf = dir_ + "/tmux.conf";
        if (FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fputs("set -g status off\nset -g remain-on-exit on\n", f);
            std::fclose(f);
        }
        tmux_ = "tmux -S " + dir_ + "/socket -f " + conf + " ";
        run(tmux_ + "new-session -d -x 80 -y 25 -s door " +
            shell_quoted("env -u JAMCOM1 -u JAMCOM2 " + command) + " 2>&1");
    }
    ~Tmux() {
        run(tmux_ + "kill-server 2>/dev/null");
        run("rm -rf " + shell_quoted(dir_));
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    std::vector<std::string> screen() {
        std::vector<std::string> rows;
        std::string out = run(tmux_ + "capture-pane -p -t door 2>/dev/null");
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            rows.push_back(out.substr(at, end - at));
        rows.resize(25);
        return rows;
    }
    // Waits until the text shows on the screen; the screen then, or empty after the time.
    std::vector<std::string> wait_for(const std::string& text, int timeout_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::string> rows = screen();
            if (remote_line::screen_has(rows, text)) return rows;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
    // tmux key names (Up, Enter, F1, DC) or, with literal, the text as typed.
    // Waits (at most the time) until the command has ended; its exit status, or -1.
    int wait_exit(int timeout_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string state =
                run(tmux_ + "display-message -p -t door '#{pane_dead} #{pane_dead_status}'");
            if (state.rfind("1 ", 0) == 0) return std::atoi(state.c_str() + 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    void keys(const std::string& keys, bool literal = false) {
        run(tmux_ + "send-keys -t door " + (literal ? "-l " + shell_quoted(keys) : keys));
    }

  private:
    std::string dir_;
    std::string tmux_;
};

int row_of(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    }
    return -1;
}

const char* const MOVE_PROMPT = "[R]edisplay screen or [Q]uit";

// On tmux, in code page 437, in UTF-8 and with auto: after the help screen fills the
// screen the board is drawn from the top (its title on row 1, the points on row 18); cursor keys at
// the move prompt change nothing, a number typed after one is struck; the standings stand from the
// top.
TEST(RealTerminal, TmuxShowsTheBoardAndStandingsInPlaceAndItsKeysChangeNothing) {
    const struct {
        const char* name;
        const char* charset;
    } cases[] = {
        {"cp437", "cp437"},
        {"utf8", "utf8"},
        // tmux answers the probe as a UTF-8 terminal does.
        {"auto", "auto"},
    };
    for (const auto& c : cases) {
        const char* charset = c.name;
        RemoteBbs bbs;
        bbs.prepare('B');
        Tmux tmux("sh -c " +
                  shell_quoted("cd " + shell_quoted(bbs.bbs_.path()) + " && exec " +
                               shell_quoted(door_runner::program_path("doorgame")) + " --charset " +
                               c.charset + " zorvane.cfg " + shell_quoted(bbs.bbs_.path())));
        ASSERT_FALSE(tmux.wait_for("Press (Enter) to continue:").empty()) << charset;
        tmux.keys("Enter");
        ASSERT_FALSE(tmux.wait_for("Do you need help?").empty()) << charset;
        tmux.keys("y Enter");
        std::vector<std::string> rows;
        for (int step = 0; step < 10; ++step) {
            rows = tmux.wait_for("Press (Enter) to continue:", 3000);
            if (rows.empty()) break;
            tmux.keys("Enter");
            if (!tmux.wait_for("Do you want to play", 1000).empty()) break;
        }
        ASSERT_FALSE(tmux.wait_for("Do you want to play").empty()) << charset;
        tmux.keys("Enter");
        rows = tmux.wait_for(MOVE_PROMPT);
        ASSERT_FALSE(rows.empty()) << charset;
        // (In code page 437 tmux shows no frame, but the title stands where the frame has it.)
        EXPECT_EQ(row_of(rows, "Z O R V A N E"), 0) << charset;
        // Where the terminal gets UTF-8 the frame stands in its glyphs.
        if (std::string(c.charset) != "cp437") {
            EXPECT_EQ(row_of(rows, "\u2554\u2550\u2550"), 0) << charset << "\n" << rows[0];
        }
        EXPECT_EQ(row_of(rows, "Total Points: 0"), 17) << charset;

        tmux.keys("Up Left Enter");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rows = tmux.wait_for(MOVE_PROMPT);
        EXPECT_EQ(row_of(rows, "Total Points: 0"), 17) << charset << ": the keys struck";
        tmux.keys("Down");
        tmux.keys("1", true);
        tmux.keys("Right Enter");
        rows = tmux.wait_for("Total Points: 10");
        EXPECT_EQ(row_of(rows, "Total Points: 10"), 17) << charset << ": 1 was not struck";

        // Quit the game and ask for the standings.
        std::vector<std::string> standings;
        for (int step = 0; step < 12 && standings.empty(); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rows = tmux.screen();
            if (remote_line::screen_has(rows, MOVE_PROMPT)) {
                tmux.keys("q Enter");
            } else if (remote_line::screen_has(rows, "Press any key")) {
                tmux.keys("Space");
            } else if (remote_line::screen_has(rows, "play again")) {
                tmux.keys("n Enter");
            } else if (remote_line::screen_has(rows, "review the point standings")) {
                tmux.keys("y Enter");
                standings = tmux.wait_for("Zorvane Statistics");
            } else if (remote_line::screen_has(rows, "Press (Enter) to continue:")) {
                tmux.keys("Enter");
            }
        }
        ASSERT_FALSE(standings.empty()) << charset;
        EXPECT_EQ(row_of(standings, "Zorvane Statistics"), 2) << charset;
        // And on to the end of the visit.
        for (int step = 0; step < 20 && tmux.wait_exit(300) < 0; ++step) tmux.keys("Enter");
        EXPECT_EQ(tmux.wait_exit(), 0) << charset;
    }
}

// ENiGMA's stdio recipe in a tmux pane, typed into with tmux's own keys: Enter followed by the
// NUL that ENiGMA passes on from telnet's CR NUL (C-Space types it) answers each prompt
// once and erases nothing; ^A, a NUL alone, ^C, ^D and ^Z at the move prompt leave it whole.
TEST(RealTerminal, TmuxEnigmaStdioTakesCrNulAsEnterAndControlsEraseNothing) {
    bbs_recipe::InstalledDoor d;
    std::string command = "cd " + shell_quoted(d.root.path()) + " && exec";
    for (const std::string& word : bbs_recipe::enigma_start(d, "enigma-stdio").command)
        command += " " + shell_quoted(word);
    Tmux tmux("sh -c " + shell_quoted(command));
    ASSERT_FALSE(tmux.wait_for("Press (Enter) to continue:").empty());
    tmux.keys("Enter C-Space");
    ASSERT_FALSE(tmux.wait_for("Do you need help?").empty());
    tmux.keys("n Enter C-Space");
    std::vector<std::string> rows = tmux.wait_for(MOVE_PROMPT);
    ASSERT_FALSE(rows.empty());
    const std::string prompt = "Enter the number to Strike out, [R]edisplay screen or [Q]uit";
    tmux.keys("C-a C-Space C-c C-d C-z");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rows = tmux.wait_for(MOVE_PROMPT);
    ASSERT_FALSE(rows.empty());
    const int at = row_of(rows, prompt);
    ASSERT_EQ(at, 20) << rows[20];
    EXPECT_EQ(rows[20].substr(0, rows[20].find_last_not_of(' ') + 1), prompt);
    // A digit typed now is the caller's move, the cursor where it belongs.
    tmux.keys("q Enter C-Space");
    ASSERT_FALSE(tmux.wait_for("play again").empty());
    for (int step = 0; step < 20 && tmux.wait_exit(300) < 0; ++step) tmux.keys("n Enter C-Space");
    EXPECT_EQ(tmux.wait_exit(), 0);
}

// A LOCAL start that cannot go on (no zorvane.cfg where it was started) leaves its reason on
// the operator's terminal, below the full screen that is gone, in the words of every start.
TEST(RealTerminal, AFatalErrorAtAConsoleStartStaysOnTheTerminal) {
    RemoteBbs bbs;
    bbs.prepare('B');
    std::filesystem::remove(bbs.bbs_.file("zorvane.cfg"));
    // The operator's shell goes on after the door (tmux keeps no last words of a pane whose
    // program is gone).
    Tmux tmux("sh -c " + shell_quoted("cd " + shell_quoted(bbs.bbs_.path()) + " && " +
                                      shell_quoted(door_runner::program_path("doorgame")) +
                                      " zorvane.cfg ./ LOCAL; echo \"exit $?\"; exec sleep 60"));
    std::vector<std::string> rows = tmux.wait_for("exit ", 20000);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(remote_line::screen_has(rows, "exit 99"));
    const std::string reason =
        "Error: Can't open: zorvane.cfg in " + bbs.bbs_.path() + " (file not found)";
    EXPECT_TRUE(remote_line::screen_has(rows, reason)) << reason << "\n"
                                                       << rows[0] << "\n"
                                                       << rows[1];
}

}  // namespace
