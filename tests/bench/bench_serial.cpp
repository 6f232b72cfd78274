// SPDX-License-Identifier: MIT
// The serial driver over a socketpair, in both modes, with the door's side in a child process
// running the door layer: a caller's byte to its echo through get_key and display (median and
// p99; goal p99 <= 1 ms in every run), a long text shown non-stop to the caller (MB/s, beside
// `cat` of the same bytes to the same kind of line in the same run, median of three; goal at
// least 1/20 of `cat` on a socket, 1/2 on a pty), the game's screens in utf8 beside cp437 on the
// same line (goal: at least 90% of cp437's bytes per second on the line, median of pairs), the
// CPU and wake-ups of the door while it waits 10 s for a key (goals <= 0.01% of a core and <= 1
// wake-up a second), and, for the real doorgame, the time and CPU from the caller's drop to its
// exit (goals under 1 s and under 50 ms). Any goal missed makes the exit code 1.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "door/door_log.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/serial_port.h"
#include "session/caller_io_state.h"
#include "session/door_charset.h"
#include "session/door_session.h"
#include "support/bbs_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* mode_name(ComMode mode) {
    return mode == DIRECT_MODE ? "UART driver" : "BIOS services";
}

// The door's side: a remote caller on descriptor fd, the driver in the given mode.
void open_door(int fd, ComMode mode) {
    ::setenv("JAMCOM1", ("fd:" + std::to_string(fd)).c_str(), 1);
    reset_door_session();
    reset_caller_io();
    reset_com_port();
    DoorSession& s = door_session();
    s.local_caller = false;
    s.mode_letter = 'K';               // no time limit
    s.pcbsys.set_display_flag(false);  // no local copy: the line alone is measured
    com_port_state().mode = mode;
    if (!com_open(0)) std::abort();
}

long cpu_ms(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

// Runs body(fd) in a child on the door's end; returns the child's pid and the caller's end.
template <typename Body>
pid_t start_door(int& caller, Body body) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(1);
    std::fflush(stdout);  // the child must not print what the parent has buffered
    pid_t child = ::fork();
    if (child == 0) {
        ::close(sv[0]);
        body(sv[1]);
        ::_exit(0);
    }
    ::close(sv[1]);
    caller = sv[0];
    return child;
}

void echo_latency(ComMode mode) {
    int caller = -1;
    pid_t child = start_door(caller, [mode](int fd) {
        open_door(fd, mode);
        for (;;) {
            std::uint8_t key = get_key();
            if (key == CARRIER_LOST_KEY) break;
            display_char(static_cast<char>(key));
        }
    });
    constexpr int SAMPLES = 2000;
    std::vector<double> us;
    for (int i = 0; i < SAMPLES; ++i) {
        char c = static_cast<char>('a' + i % 26);
        auto start = Clock::now();
        if (::write(caller, &c, 1) != 1) break;
        char back = 0;
        if (!read_exact(caller, &back, 1) || back != c) break;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(caller);
    ::waitpid(child, nullptr, 0);
    std::sort(us.begin(), us.end());
    if (us.size() < SAMPLES) {
        std::printf("%-14s byte to echo: the door stopped echoing  NOT MET\n", mode_name(mode));
        missed = true;
        return;
    }
    const double p99 = us[us.size() * 99 / 100];
    std::printf(
        "%-14s byte to echo: median %7.1f us  p99 %7.1f us  (%zu samples; goal p99 <= 1000) %s\n",
        mode_name(mode), us[us.size() / 2], p99, us.size(), verdict(p99 <= 1000.0));
}

std::string long_text() {
    std::string line(78, 'x');
    for (std::size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('A' + i % 26);
    std::string all;
    for (int i = 0; i < 40000; ++i) all += line + "\r\n";
    return all;
}

double read_all_mb_s(int caller, std::size_t want) {
    std::vector<char> buf(1 << 16);
    std::size_t got = 0;
    auto start = Clock::now();
    while (got < want) {
        ssize_t n = ::read(caller, buf.data(), buf.size());
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(got) / 1e6 / s;
}

// Runs body(fd) in a child on the door's end of a pty (the caller holds the master), or of a
// socketpair as start_door does.
template <typename Body>
pid_t start_on_line(bool pty, int& caller, Body body) {
    if (!pty) return start_door(caller, body);
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::exit(1);
    const std::string slave = ::ptsname(master);
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) ::_exit(126);
        body(fd);
        ::_exit(0);
    }
    caller = master;
    return child;
}

// The bytes the caller receives per second while the door shows text non-stop, until the door
// has drained and gone (want: the bytes to expect, or SIZE_MAX to read to the end).
double door_show_mb_s(bool pty, ComMode mode, const std::string& text,
                      Charset charset = Charset::CP437, std::size_t want = SIZE_MAX,
                      const PinnedPair* cpus = nullptr) {
    int caller = -1;
    pid_t child = start_on_line(pty, caller, [mode, &text, charset, cpus](int fd) {
        if (cpus) cpus->pin_door();
        open_door(fd, mode);
        com_choose_charset(charset);
        caller_io().line_counter = NONSTOP_LINES;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            display(std::string_view(text).substr(at, end - at));
            new_line();
            at = end + 2;
        }
        com_drain();
    });
    double mb_s = read_all_mb_s(caller, want);
    ::close(caller);
    ::waitpid(child, nullptr, 0);
    return mb_s;
}

double cat_mb_s(bool pty, const std::string& file, std::size_t size) {
    int caller = -1;
    pid_t child = start_on_line(pty, caller, [&file](int fd) {
        termios raw{};
        if (::tcgetattr(fd, &raw) == 0) {  // a pty as raw as the door makes its line
            ::cfmakeraw(&raw);
            ::tcsetattr(fd, TCSANOW, &raw);
        }
        ::dup2(fd, 1);
        ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    });
    double mb_s = read_all_mb_s(caller, size);
    ::close(caller);
    ::waitpid(child, nullptr, 0);
    return mb_s;
}

// The goal beside `cat` to the same kind of line: 1/20 on a socket, 1/2 on a pty.
void throughput(bool pty, ComMode mode) {
    static const std::string text = long_text();
    bbs_fixture::BbsDir dir;
    const std::string file = dir.file("screen.txt");
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    constexpr int RUNS = 3;
    const int goal_part = pty ? 2 : 20;
    std::vector<double> door, cat;
    for (int run = 0; run < RUNS; ++run) {
        door.push_back(door_show_mb_s(pty, mode, text, Charset::CP437, text.size()));
        cat.push_back(cat_mb_s(pty, file, text.size()));
    }
    const double d = median_of(door);
    const double c = median_of(cat);
    std::printf("%-14s %.1f MB shown non-stop to a %-6s: %7.1f MB/s, cat %7.1f MB/s, "
                "ratio 1/%.1f (goal at least 1/%d) %s\n",
                mode_name(mode), static_cast<double>(text.size()) / 1e6, pty ? "pty" : "socket",
                d, c, c / d, goal_part, verdict(d * goal_part >= c));
}

std::string read_share(const char* name) {
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The door's output to a caller in utf8 beside cp437, as the caller receives it: the game's
// screens (the logo's blocks, the board's frames, the help) with a clear between them, shown
// through the driver (8 MB), in bytes on the line per second. The two modes run in pairs, one
// right after the other and in turns first, so that a slow spell of the machine falls on both;
// the figure is the median of the pairs' ratios. Goal: utf8 at least 90% of cp437.
void charset_throughput(bool pty, ComMode mode) {
    std::string screens;
    while (screens.size() < (8 << 20)) {
        for (const char* name : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"})
            screens += "\x1b[2J" + read_share(name);
    }
    constexpr int PAIRS = 15;
    PinnedPair cpus;
    double c = 0;
    double u = 0;
    const double ratio = median_pair_ratio(
        PAIRS,
        [&](bool utf8) {
            return door_show_mb_s(pty, mode, screens, utf8 ? Charset::UTF8 : Charset::CP437,
                                  SIZE_MAX, &cpus);
        },
        &c, &u);
    std::printf("%-14s the game's screens to a %-6s: cp437 %7.1f MB/s, utf8 %7.1f MB/s on the "
                "line (median of %d pairs %.0f%%; goal at least 90%%) %s\n",
                mode_name(mode), pty ? "pty" : "socket", c, u, PAIRS, 100.0 * ratio,
                verdict(ratio >= 0.9));
}

double cpu_us(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The child measures the CPU and the wake-ups (voluntary context switches) of its own wait,
// prints them and ends with 1 when a goal is missed.
void idle_cpu(ComMode mode) {
    int caller = -1;
    pid_t child = start_door(caller, [mode](int fd) {
        open_door(fd, mode);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        auto start = Clock::now();
        get_key();
        ::getrusage(RUSAGE_SELF, &after);
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        double share = (cpu_us(after) - cpu_us(before)) / (s * 1e6) * 100.0;
        // The key's own wake-up and the part second the wait began in are not idle ones.
        double wakeups = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw - 2) / s;
        bool met = share <= 0.01 && wakeups <= 1.0;
        std::printf("%-14s %.1f s waiting for a key: %.4f%% of a core, %.2f wake-ups a second "
                    "(goals <= 0.01%%, <= 1) %s\n",
                    mode_name(mode), s, share, wakeups, met ? "met" : "NOT MET");
        std::fflush(stdout);
        ::_exit(met ? 0 : 1);
    });
    ::usleep(10'000'000);
    char key = 'k';
    if (::write(caller, &key, 1) != 1) std::exit(1);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) missed = true;
    ::close(caller);
}

// CPU ticks a running process has used so far, in milliseconds (from /proc).
long process_cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::size_t from = at + 2;
    while (from < text.size()) {
        std::size_t end = text.find(' ', from);
        fields.push_back(text.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (fields.size() < 13) return -1;
    long ticks = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The real doorgame with a remote caller who drops at the help question.
void drop_to_exit(char driver_letter) {
    bbs_fixture::BbsDir bbs;
    write_remote_bbs(bbs, driver_letter);
    int line_end = -1;
    pid_t child = start_real_door(bbs, line_end);
    std::string seen;
    char buf[4096];
    auto deadline = Clock::now() + std::chrono::seconds(20);
    auto answer = [&](const std::string& prompt, const char* keys) {
        while (seen.find(prompt) == std::string::npos && Clock::now() < deadline) {
            ssize_t n = ::read(line_end, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        if (keys && ::write(line_end, keys, std::strlen(keys)) < 0) return false;
        return seen.find(prompt) != std::string::npos;
    };
    bool ok = answer("Press (Enter) to continue:", "\r") && answer("Do you need help?", nullptr);
    ::usleep(100'000);
    long before = process_cpu_ms(child);
    auto dropped = Clock::now();
    ::close(line_end);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - dropped).count();
    long after = cpu_ms(usage);
    if (!ok) {
        std::printf("doorgame did not reach the help question  NOT MET\n");
        missed = true;
        return;
    }
    std::printf(
        "doorgame (%c)   drop to exit: %6.1f ms, about %ld ms of CPU (exit code %d; goals "
        "< 1000 ms, < 50 ms) %s\n",
        driver_letter, ms, after - before, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
        verdict(ms < 1000.0 && after - before < 50));
}

}  // namespace

// With an argument (echo, show, charset, idle or drop) only that part runs.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    auto part = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
    if (part("echo"))
        for (ComMode mode : {BIOS_MODE, DIRECT_MODE}) echo_latency(mode);
    if (part("show"))
        for (bool pty : {false, true})
            for (ComMode mode : {BIOS_MODE, DIRECT_MODE}) throughput(pty, mode);
    if (part("charset"))
        for (bool pty : {false, true})
            for (ComMode mode : {BIOS_MODE, DIRECT_MODE}) charset_throughput(pty, mode);
    if (part("idle"))
        for (ComMode mode : {BIOS_MODE, DIRECT_MODE}) idle_cpu(mode);
    if (part("drop"))
        for (char letter : {'B', 'I'}) drop_to_exit(letter);
    return missed ? 1 : 0;
}
