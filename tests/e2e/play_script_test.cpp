// SPDX-License-Identifier: MIT
// `make play` end to end: scripts/play.sh lays out a play directory from share/ under a build
// directory, afresh for every play, and runs the real door there in a LOCAL visit on the
// sample BBS.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SHARE = ZV_SHARE_DIR;
const fs::path PLAY_SCRIPT = SHARE.parent_path() / "scripts" / "play.sh";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempBuild {
    fs::path path;
    TempBuild() {
        std::string pattern = (fs::temp_directory_path() / "zv-play-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path = ::mkdtemp(buf.data());
        fs::create_directories(path / "bin");
        fs::create_symlink(fs::path(ZV_BIN_DIR) / "doorgame", path / "bin" / "doorgame");
    }
    ~TempBuild() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Outcome {
    int exit_code = -1;  // -1: killed, or still running at the deadline
    std::string output;  // standard output and standard error together
};

// Runs `bash play.sh <build>` with the keys on its standard input; gives it 60 seconds.
Outcome run_play(const fs::path& build, std::string_view keys) {
    int in_pipe[2], out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(out_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) ::close(fd);
        ::execl("/bin/bash", "bash", PLAY_SCRIPT.c_str(), build.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::signal(SIGPIPE, SIG_IGN);
    if (::write(in_pipe[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        ADD_FAILURE() << "the keys did not all reach the door";
    }
    ::close(in_pipe[1]);

    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{out_pipe[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
            if (n <= 0) break;
            outcome.output.append(buf, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the visit did not end; it showed:\n" << outcome.output;
            break;
        }
    }
    ::close(out_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

std::int32_t le32(const std::string& b, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[offset + i]);
    return static_cast<std::int32_t>(v);
}

std::int16_t le16(const std::string& b, std::size_t offset) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[offset]) |
                                     (static_cast<unsigned char>(b[offset + 1]) << 8));
}

// Enter at the opening screen, no help, Q to quit the game, no second game, Enter after the
// final score, no standings.
constexpr std::string_view ONE_QUIT_GAME = "\rn\rq\rn\r\rn\r";

TEST(PlayScript, EveryPlayIsAFirstVisitOnAFreshCopyOfTheSampleBbs) {
    ASSERT_TRUE(fs::exists(fs::path(ZV_BIN_DIR) / "doorgame")) << "doorgame is not built";
    TempBuild build;
    const fs::path play = build.path / "play";
    const std::string shipped_users = read_file(SHARE / "bbs" / "USERS");

    Outcome first = run_play(build.path, ONE_QUIT_GAME);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    for (const char* name : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp", "zorvane.cfg",
                             "bbs/PCBOARD.DAT", "bbs/USERS"}) {
        EXPECT_TRUE(fs::exists(play / name)) << name;
    }
    // The standings bulletins of the sample configuration; the work files are gone.
    EXPECT_TRUE(fs::exists(play / "blt99"));
    EXPECT_TRUE(fs::exists(play / "blt99g"));
    EXPECT_FALSE(fs::exists(play / "zv"));
    // The operator's record went back to the play directory's USERS, never to share/.
    EXPECT_EQ(fs::file_size(play / "bbs" / "USERS"), 400u);
    EXPECT_EQ(read_file(SHARE / "bbs" / "USERS"), shipped_users);

    struct Visit {
        std::int32_t games_played;
        std::int16_t plays_today;
        std::string last_date;
    };
    auto sysop_record = [&]() {
        const std::string stats = read_file(play / "zorvane.usr");
        EXPECT_EQ(stats.size() % 48, 0u);
        EXPECT_GE(stats.size(), 48u);
        if (stats.size() < 48) return Visit{-1, -1, ""};
        EXPECT_EQ(stats.substr(0, 6), "\x05SYSOP");
        return Visit{le32(stats, 25), le16(stats, 42), stats.substr(33, 9)};
    };
    Visit after_first = sysop_record();
    EXPECT_EQ(after_first.games_played, 1);
    EXPECT_EQ(after_first.plays_today, 1);

    // The next play starts on a fresh copy again: what the last one left (its statistics, a
    // day's visits used up, a changed file) is gone, so no play of a day is refused.
    std::string spent = read_file(play / "zorvane.usr");
    spent[42] = 3;  // the operator's visits today: the sample's limit
    std::ofstream(play / "zorvane.usr", std::ios::trunc | std::ios::binary) << spent;
    std::ofstream(play / "zorvane2.scr", std::ios::trunc) << "changed\r\n";
    std::ofstream(play / "zorvane.cfg", std::ios::trunc) << "B\r\nChanged BBS\r\n";
    Outcome second = run_play(build.path, ONE_QUIT_GAME);
    ASSERT_EQ(second.exit_code, 0) << second.output;
    EXPECT_EQ(second.output.find("exceeded the number of times"), std::string::npos)
        << second.output;
    EXPECT_EQ(read_file(play / "zorvane2.scr"), read_file(SHARE / "zorvane2.scr"));
    EXPECT_EQ(read_file(play / "zorvane.cfg"), read_file(SHARE / "zorvane.cfg"));
    Visit after_second = sysop_record();
    EXPECT_EQ(after_second.games_played, 1);
    EXPECT_EQ(after_second.plays_today, 1);
}

}  // namespace
