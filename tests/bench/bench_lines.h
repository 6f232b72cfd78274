// SPDX-License-Identifier: MIT
// What the benchmarks that drive a caller's line share: a socketpair, exact reads, an echoing
// door on a HostLine, the door and the caller pinned for runs that compare two modes, and the
// real doorgame started with its caller on a socket.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/host_line.h"
#include "platform/process/host_wait.h"
#include "support/bbs_fixture.h"

// Whether a goal of this benchmark was missed, which makes its exit code 1.
inline bool missed = false;

// "met" or "NOT MET" for a goal's line, noting a miss.
inline const char* verdict(bool met) {
    if (!met) missed = true;
    return met ? "met" : "NOT MET";
}

inline void socket_pair(int sv[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(1);
}

inline bool read_exact(int fd, char* buf, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, buf + got, want - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// A typed letter's trips to an echoing door and back on the caller's end: the round-trip times
// in microseconds, sorted.
inline std::vector<double> echo_trips_us(int caller, int trips) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(trips));
    char buf[4];
    for (int i = 0; i < trips; ++i) {
        char c = static_cast<char>('a' + i % 26);
        auto start = std::chrono::steady_clock::now();
        if (::write(caller, &c, 1) != 1 || !read_exact(caller, buf, 1) || buf[0] != c) std::exit(4);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(us.begin(), us.end());
    return us;
}

// The door's side in a child process: echoes every byte until the caller hangs up.
[[noreturn]] inline void echo_door(
    int fd, bool telnet, platform::CallerCharset charset = platform::CallerCharset::CP437) {
    platform::HostLine line;
    std::string address = "fd:" + std::to_string(fd) + (telnet ? ",telnet" : "");
    if (!platform::line_open(line, address)) ::_exit(2);
    platform::line_set_charset(line, charset);
    std::uint8_t buf[256];
    while (!platform::line_hung_up_by_host(line)) {
        platform::host_wait(50);
        std::size_t n = platform::line_read(line, buf);
        if (n > 0) platform::line_write(line, {reinterpret_cast<const char*>(buf), n});
    }
    platform::line_close(line);
    ::_exit(0);
}

// A whole file's bytes, and a file written whole.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ProgramRun {
    double cpu_ms = 0;
    double wall_ms = 0;
    int exit_code = -1;
};

inline double cpu_ms_of(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs the program in dir with standard input from `input` (a file, or /dev/null) and its
// output to /dev/null. Spawned without copying this process's memory (the benchmark holds its
// files in memory), so that neither program's figures carry the cost of a large fork.
inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& dir, const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return ProgramRun{};
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ProgramRun r;
    r.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.cpu_ms = cpu_ms_of(usage);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Pins the caller (this process) to one CPU and keeps another for the door, for the runs that
// compare two modes: where the scheduler happens to place the two processes (one CPU or two,
// near or far) changes a run's speed by more than the 10% such a comparison looks for. With
// fewer than two CPUs nothing is pinned. The door's child calls pin_door(); the caller is back
// on every CPU it had once the pair goes away.
struct PinnedPair {
    cpu_set_t everywhere{};
    cpu_set_t door_cpu{};
    bool pinned = false;

    PinnedPair() {
        cpu_set_t allowed;
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
            return;
        everywhere = allowed;
        int cpus[2] = {-1, -1};
        for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) cpus[found++] = cpu;
        }
        cpu_set_t caller_cpu;
        CPU_ZERO(&caller_cpu);
        CPU_SET(cpus[0], &caller_cpu);
        CPU_ZERO(&door_cpu);
        CPU_SET(cpus[1], &door_cpu);
        pinned = ::sched_setaffinity(0, sizeof caller_cpu, &caller_cpu) == 0;
    }
    ~PinnedPair() {
        if (pinned) ::sched_setaffinity(0, sizeof everywhere, &everywhere);
    }
    PinnedPair(const PinnedPair&) = delete;
    PinnedPair& operator=(const PinnedPair&) = delete;

    // In the door's child.
    void pin_door() const {
        if (pinned) ::sched_setaffinity(0, sizeof door_cpu, &door_cpu);
    }
};

// The median of the ratios of two modes' figures, measured in pairs one right after the other
// and in turns first, so that a slow spell of the machine falls on both. measure(second) gives
// one run's figure for the first mode (false) or the second (true).
template <typename Measure>
double median_pair_ratio(int pairs, Measure measure, double* first_median = nullptr,
                         double* second_median = nullptr) {
    std::vector<double> firsts, seconds, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double figure[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool second = (turn == 0) == (pair % 2 == 1);
            figure[second] = measure(second);
        }
        firsts.push_back(figure[0]);
        seconds.push_back(figure[1]);
        ratios.push_back(figure[1] / figure[0]);
    }
    if (first_median) *first_median = median_of(firsts);
    if (second_median) *second_median = median_of(seconds);
    return median_of(ratios);
}

// A BBS directory for the real door with a remote caller who logged on this minute, the serial
// driver of the configuration's first letter and the shipped screens; gives the caller written
// into PCBOARD.SYS.
inline bbs_fixture::SysCaller write_remote_bbs(bbs_fixture::BbsDir& bbs, char driver_letter) {
    bbs_fixture::SysCaller caller = bbs_fixture::remote_caller();
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    caller.logon_minute = static_cast<std::int16_t>(local.tm_hour * 60 + local.tm_min);
    bbs.write_pcboard_sys(caller);
    bbs.write_pcboard_dat();
    bbs.write_users({bbs_fixture::UserFields{}, bbs_fixture::UserFields{}});
    bbs.write("zorvane.cfg", std::string(1, driver_letter) + "\r\nBench BBS\r\n");
    for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
        std::filesystem::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs.file(screen));
    }
    return caller;
}

// Starts the real doorgame on the BBS directory with its caller on a socket (descriptor 3 of
// the door, JAMCOM1=fd:3) and nothing on its standard streams; caller is the test's end.
inline pid_t start_real_door(const bbs_fixture::BbsDir& bbs, int& caller) {
    int sv[2];
    // Close-on-exec, so that the door holds no other end of its line (nor any other descriptor
    // of the benchmark's, such as a console socket an in-process door left open).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::exit(1);
    const std::string program = std::string(ZV_BIN_DIR) + "/doorgame";
    std::fflush(stdout);  // the child must not print what the parent has buffered
    pid_t child = ::fork();
    if (child == 0) {
        if (sv[1] == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else {
            ::dup2(sv[1], 3);
        }
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("JAMCOM1", "fd:3", 1);
        if (::chdir(bbs.path().c_str()) != 0) ::_exit(126);
        ::execl(program.c_str(), program.c_str(), "zorvane.cfg", bbs.path().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(sv[1]);
    caller = sv[0];
    return child;
}
