// SPDX-License-Identifier: MIT
// Running the maintenance programs for real: each test lays out a temporary directory, starts
// the program there with its standard input from a text (or a pseudo-terminal) and reads what
// it shows, its exit code and the files it leaves.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/player_stats_record.h"
#include "support/temp_dir.h"

namespace tools_e2e {

namespace fs = std::filesystem;

inline std::string program(std::string_view name) {
    return std::string(ZV_BIN_DIR) + "/" + std::string(name);
}

// The test's own directory for a tool's run; `dir / name` is a file in it.
struct ToolDir : ::TempDir {
    fs::path path{::TempDir::path()};
    ToolDir() : ::TempDir("zv-tools") {}
    fs::path operator/(std::string_view name) const { return path / name; }
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Files in dir whose names start with prefix (the temporaries of a rewrite).
inline std::vector<std::string> files_starting_with(const fs::path& dir, std::string_view prefix) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) found.push_back(name);
    }
    return found;
}

template <std::size_t N>
std::string bytes_of(const std::array<std::uint8_t, N>& image) {
    return std::string(image.begin(), image.end());
}

// A record as the game appends it: every unused byte a space.
inline PlayerStats player(std::string_view name, std::string_view last_date,
                          std::int32_t played = 3, std::int32_t won = 1, std::int16_t today = 1,
                          std::int32_t points = 120) {
    PlayerStats r;
    r.bytes.fill(' ');
    r.set_name(name);
    r.set_games_played(played);
    r.set_games_won(won);
    r.set_last_date(last_date);
    r.set_plays_today(today);
    r.set_points(points);
    return r;
}

// The first record of a new file: SYSOP, everything else zero bytes.
inline PlayerStats first_sysop_record() {
    PlayerStats r;
    r.set_name("SYSOP");
    return r;
}

// A zorvane.usr that is there but cannot be opened for writing, for root as well: a directory
// of that name, or a file without write permission (read-only as the DOS attribute is).
struct UnwritableStatsFile {
    const char* what;
    void (*make)(const fs::path& usr, std::string_view bytes);
};

inline constexpr UnwritableStatsFile UNWRITABLE_STATS_FILES[] = {
    {"a directory", [](const fs::path& usr, std::string_view) { fs::create_directory(usr); }},
    {"a read-only file",
     [](const fs::path& usr, std::string_view bytes) {
         write_file(usr, bytes);
         fs::permissions(usr,
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     }},
};

struct Running {
    pid_t pid = -1;
    int input = -1;   // the program's standard input (a pipe, or the pty master)
    int output = -1;  // its standard output (a pipe, or the pty master)
    int error = -1;   // its standard error (a pipe)
};

// Starts the program in dir with pipes for its three standard streams, or a pseudo-terminal for
// standard input and output when on_terminal is set, and the arguments given. A traced program
// stops before its first instruction, for stop_when.
inline Running start(std::string_view name, const fs::path& dir, bool on_terminal = false,
                     const std::vector<std::string>& args = {}, bool traced = false) {
    Running r;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(err_pipe) != 0) std::abort();
    int master = -1;
    if (on_terminal) {
        r.pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    } else {
        if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) std::abort();
        r.pid = ::fork();
    }
    if (r.pid == 0) {
        if (!on_terminal) {
            ::dup2(in_pipe[0], 0);
            ::dup2(out_pipe[1], 1);
            ::close(in_pipe[0]);
            ::close(in_pipe[1]);
            ::close(out_pipe[0]);
            ::close(out_pipe[1]);
        }
        ::dup2(err_pipe[1], 2);
        // Nothing else of the test (an open file holding a lock) goes with the program.
        ::close_range(3, ~0u, 0);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::string path = program(name);
        std::vector<char*> argv{path.data()};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    r.error = err_pipe[0];
    if (on_terminal) {
        r.input = master;
        r.output = master;
    } else {
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        r.input = in_pipe[1];
        r.output = out_pipe[0];
    }
    return r;
}

inline void send(const Running& r, std::string_view bytes) {
    ::signal(SIGPIPE, SIG_IGN);  // a program that has ended takes no more input
    while (!bytes.empty()) {
        ssize_t n = ::write(r.input, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads what is there on fd within timeout_ms (EOF or EIO ends it early). False at EOF.
inline bool read_some(int fd, std::string& into, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Waits for the end of the program; -1 when it was killed by a signal.
inline int wait_exit(Running& r) {
    int status = 0;
    ::waitpid(r.pid, &status, 0);
    r.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool still_running(const Running& r) {
    int status = 0;
    return ::waitpid(r.pid, &status, WNOHANG) == 0;
}

inline void close_streams(Running& r) {
    if (r.input >= 0 && r.input != r.output) ::close(r.input);
    if (r.output >= 0) ::close(r.output);
    if (r.error >= 0) ::close(r.error);
    r.input = r.output = r.error = -1;
}

// Holds a tool started traced at every system call it makes until `reached` is true at one of
// them, and leaves it stopped there: it does at most one call's work between two looks, so a
// test catches it at a chosen point however busy the machine is. False when it ended first.
// release_traced() lets it go on.
inline bool stop_when(const Running& r, const std::function<bool()>& reached) {
    for (bool first = true;; first = false) {
        int status = 0;
        if (::waitpid(r.pid, &status, 0) != r.pid || !WIFSTOPPED(status)) return false;
        // Should the test end first, the tool ends with it.
        if (first) ::ptrace(PTRACE_SETOPTIONS, r.pid, nullptr, PTRACE_O_EXITKILL);
        if (reached()) return true;
        // A signal on its way to the tool is passed on; the tracer's own stops carry none.
        const int sig = WSTOPSIG(status);
        const bool delivery = (status >> 16) == 0 && sig != SIGTRAP;
        ::ptrace(PTRACE_SYSCALL, r.pid, nullptr, delivery ? sig : 0);
    }
}

inline void release_traced(const Running& r) {
    ::ptrace(PTRACE_DETACH, r.pid, nullptr, nullptr);
}

struct Result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with the given standard input (then its end) and arguments.
inline Result run(std::string_view name, const fs::path& dir, std::string_view input = {},
                  const std::vector<std::string>& args = {}) {
    Running r = start(name, dir, false, args);
    send(r, input);
    ::close(r.input);
    r.input = -1;
    Result result;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        if (out_open) out_open = read_some(r.output, result.out, 20);
        if (err_open) err_open = read_some(r.error, result.err, 20);
    }
    result.exit_code = wait_exit(r);
    close_streams(r);
    return result;
}

}  // namespace tools_e2e
