// SPDX-License-Identifier: MIT
// What a caller gets from the real doorgame: a DOOR32.SYS visit whose opening screen
// (zorvane1.scr) is a long screen of 1 MB, on a socketpair, a TCP connection over 127.0.0.1 and
// a pty, with the door headless (nothing on its standard streams), with its console on a pty,
// and headless with doorspy attached. The caller answers the ANSI question and the clock runs
// from his key to the prompt after the screen; beside it, in the same run, `cat` sends the same
// bytes to the same kind of line (first byte to last). Figures are medians of paired runs, the
// two in turns first. Goals: the door at least 1/20 of cat on a socket, 1/2 on a pty; and over
// TCP, from the caller's Enter after the burst to the whole next screen, p99 at most 5 ms.
// The caller and the door (and cat) run each on one of the two CPUs found idlest just before,
// so that seven builders elsewhere on the machine touch the figures as little as they can. Any
// miss makes the exit code 1. With an argument (socketpair, tcp or pty) only that line runs, with
// a second (headless, console or doorspy) only that console.
#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_lines.h"
#include "support/bbs_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view ANSI_PROMPT = "Do you want ANSI Graphics ? (Y/n)  ";
constexpr std::string_view ENTER_PROMPT = "Press (Enter) to continue:";
constexpr std::string_view HELP_PROMPT = "Do you need help?  (y/N) ";
constexpr int PAIRS = 7;
constexpr int WAIT_MS = 10000;  // the longest any step of a run may take

enum class LineKind { socketpair, tcp, pty };
enum class Console { headless, pty_console, doorspy };

const char* line_name(LineKind k) {
    return k == LineKind::socketpair ? "socketpair" : k == LineKind::tcp ? "TCP" : "pty";
}
const char* console_name(Console c) {
    return c == Console::headless ? "headless" : c == Console::pty_console ? "console" : "doorspy";
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string read_share(const char* name) {
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped opening screen, again and again, to 1 MB.
const std::string& long_screen() {
    static const std::string screen = [] {
        const std::string one = read_share("zorvane1.scr");
        std::string all;
        while (all.size() < (1u << 20)) all += one;
        return all;
    }();
    return screen;
}

// A door directory for a DOOR32.SYS visit of a caller without ANSI (the door asks first), his
// line on descriptor 3.
void write_door_directory(const bbs_fixture::BbsDir& dir) {
    dir.write("zorvane.cfg", "B\r\nBench BBS\r\n");
    dir.write("zorvane1.scr", long_screen());
    for (const char* screen : {"zorvane2.scr", "zorvane.hlp"})
        dir.write(screen, read_share(screen));
    dir.write(
        "door32.sys",
        "2\r\n3\r\n38400\r\nBench BBS\r\n7\r\nJohn Q Caller\r\nJohnny\r\n20\r\n60\r\n0\r\n1\r\n");
}

// The idle time of each CPU so far (from /proc/stat), by CPU number.
std::vector<long long> cpu_idle() {
    std::ifstream in("/proc/stat");
    std::vector<long long> idle;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        const std::size_t cpu = std::strtoul(line.c_str() + 3, nullptr, 10);
        long long fields[5] = {};
        std::sscanf(line.c_str() + line.find(' '), "%lld %lld %lld %lld %lld", &fields[0],
                    &fields[1], &fields[2], &fields[3], &fields[4]);
        if (idle.size() <= cpu) idle.resize(cpu + 1, 0);
        idle[cpu] = fields[3] + fields[4];
    }
    return idle;
}

// The caller (this process) and the door each on a CPU of their own, the two that were idle
// the longest over a moment just now: on a machine others are building on, the first two CPUs
// may be the busiest. Threads of the caller's side (the operator's terminals) run anywhere.
struct QuietPair {
    cpu_set_t everywhere{};
    cpu_set_t door_cpu{};
    bool pinned = false;

    QuietPair() {
        if (::sched_getaffinity(0, sizeof everywhere, &everywhere) != 0 ||
            CPU_COUNT(&everywhere) < 2)
            return;
        const std::vector<long long> before = cpu_idle();
        ::usleep(300'000);
        const std::vector<long long> after = cpu_idle();
        int best[2] = {-1, -1};
        long long best_idle[2] = {-1, -1};
        for (std::size_t cpu = 0; cpu < after.size() && cpu < before.size(); ++cpu) {
            if (!CPU_ISSET(cpu, &everywhere)) continue;
            const long long idle = after[cpu] - before[cpu];
            if (idle > best_idle[0]) {
                best[1] = best[0];
                best_idle[1] = best_idle[0];
                best[0] = static_cast<int>(cpu);
                best_idle[0] = idle;
            } else if (idle > best_idle[1]) {
                best[1] = static_cast<int>(cpu);
                best_idle[1] = idle;
            }
        }
        if (best[1] < 0) return;
        cpu_set_t caller_cpu;
        CPU_ZERO(&caller_cpu);
        CPU_SET(best[0], &caller_cpu);
        CPU_ZERO(&door_cpu);
        CPU_SET(best[1], &door_cpu);
        pinned = ::sched_setaffinity(0, sizeof caller_cpu, &caller_cpu) == 0;
    }
    ~QuietPair() {
        if (pinned) ::sched_setaffinity(0, sizeof everywhere, &everywhere);
    }
    QuietPair(const QuietPair&) = delete;
    QuietPair& operator=(const QuietPair&) = delete;

    void pin_door() const {
        if (pinned) ::sched_setaffinity(0, sizeof door_cpu, &door_cpu);
    }
    void unpin_thread() const {
        if (pinned) ::sched_setaffinity(0, sizeof everywhere, &everywhere);
    }
};

const QuietPair* quiet_cpus = nullptr;

// A pty whose master is read and thrown away by a thread: the operator's terminal.
struct DrainedPty {
    int master = -1;
    std::string slave;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::string seen;  // the first bytes shown, up to 64 KB
    std::atomic<std::size_t> seen_size{0};
    std::atomic<bool> attached{false};

    DrainedPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::exit(1);
        slave = ::ptsname(master);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ::ioctl(master, TIOCSWINSZ, &ws);
        reader = std::thread([this] {
            if (quiet_cpus) quiet_cpus->unpin_thread();
            char buf[65536];
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                if (seen.size() < 65536) {
                    seen.append(buf, static_cast<std::size_t>(n));
                    if (seen.find("Graphics") != std::string::npos) attached = true;
                }
            }
        });
    }
    ~DrainedPty() {
        stop = true;
        reader.join();
        ::close(master);
    }
};

// The door's and cat's side of the line.
struct LinePair {
    int caller = -1;
    int door = -1;
};

LinePair make_line(LineKind kind) {
    LinePair p;
    if (kind == LineKind::socketpair) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::exit(1);
        p.caller = sv[0];
        p.door = sv[1];
    } else if (kind == LineKind::tcp) {
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;  // the kernel's choice
        socklen_t size = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            std::exit(1);
        p.caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(p.caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::exit(1);
        p.door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        if (p.door < 0) std::exit(1);
    } else {
        p.caller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (p.caller < 0 || ::grantpt(p.caller) != 0 || ::unlockpt(p.caller) != 0) std::exit(1);
        p.door = ::open(::ptsname(p.caller), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (p.door < 0) std::exit(1);
        termios raw{};  // as raw as the door makes its line
        ::tcgetattr(p.door, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(p.door, TCSANOW, &raw);
    }
    return p;
}

// Reads what comes until `text` has come (after `from`), at most WAIT_MS. False on a time-out
// or the line's end.
bool read_until(int fd, std::string& got, std::size_t from, std::string_view text) {
    static char buf[1 << 16];
    auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    std::size_t look = from;
    for (;;) {
        if (got.find(text, look) != std::string::npos) return true;
        look = got.size() > text.size() ? std::max(from, got.size() - text.size()) : from;
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) return false;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

// The time a process has run on a CPU so far, in nanoseconds.
double cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

struct DoorRun {
    double cpu_ms = 0;  // the door's CPU time from the key to the prompt
    bool ok = false;
    double mb_s = 0;
    double key_to_screen_ms = 0;  // Enter after the burst to the whole next screen
    std::string screen;           // the bytes from the key to the prompt after the screen
};

void end_process(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err, int line_fd,
            const std::string& directory, const QuietPair* cpus) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        if (cpus) cpus->pin_door();
        if (line_fd >= 0) ::dup2(line_fd, 3);  // dup2 clears close-on-exec
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
        if (line_fd < 0 && ::setsid() < 0) ::_exit(126);
        if (line_fd < 0) ::ioctl(0, TIOCSCTTY, 0);  // doorspy's terminal is its own
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return child;
}

// One visit of the real door: the caller answers the ANSI question, takes the long screen and
// presses Enter at the prompt after it.
DoorRun door_run(LineKind kind, Console console, const QuietPair& cpus) {
    DoorRun run;
    bbs_fixture::BbsDir dir;
    write_door_directory(dir);
    LinePair line = make_line(kind);
    const std::string door = std::string(ZV_BIN_DIR) + "/doorgame";
    std::unique_ptr<DrainedPty> console_pty, spy_pty;
    int in = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int console_fd = in;
    if (console == Console::pty_console) {
        console_pty = std::make_unique<DrainedPty>();
        console_fd = ::open(console_pty->slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    pid_t pid = spawn({door, "-D", dir.file("door32.sys"), "-H", "3", "zorvane.cfg"}, console_fd,
                      console_fd, console_fd, line.door, dir.path(), &cpus);
    ::close(line.door);
    if (console_fd != in) ::close(console_fd);
    std::string got;
    pid_t spy = -1;
    bool ok = read_until(line.caller, got, 0, ANSI_PROMPT);
    if (ok && console == Console::doorspy) {
        glob_t g{};
        const std::string pattern = dir.path() + "/zorvane.node*.console";
        std::string node;
        for (int i = 0; i < 500 && node.empty(); ++i) {
            if (::glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
                std::string name = g.gl_pathv[0];
                std::size_t at = name.rfind(".node") + 5;
                node = name.substr(at, name.rfind(".console") - at);
            }
            ::globfree(&g);
            if (node.empty()) ::usleep(2000);
        }
        spy_pty = std::make_unique<DrainedPty>();
        int spy_fd = ::open(spy_pty->slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        spy = spawn({std::string(ZV_BIN_DIR) + "/doorspy", "-d", dir.path(), node}, spy_fd, spy_fd,
                    spy_fd, -1, "", nullptr);
        ::close(spy_fd);
        for (int i = 0; i < 1000 && !spy_pty->attached; ++i) ::usleep(2000);
        ok = spy_pty->attached;
    }
    if (ok) {
        const std::size_t from = got.size();
        const double cpu_before = cpu_ns(pid);
        auto start = Clock::now();
        ok =
            ::write(line.caller, "Y\r", 2) == 2 && read_until(line.caller, got, from, ENTER_PROMPT);
        const double ms = ms_since(start);
        run.cpu_ms = (cpu_ns(pid) - cpu_before) / 1e6;
        run.screen = got.substr(from);
        run.mb_s = static_cast<double>(run.screen.size()) / 1e3 / ms;
        if (ok) {
            const std::size_t after = got.size();
            start = Clock::now();
            ok = ::write(line.caller, "\r", 1) == 1 &&
                 read_until(line.caller, got, after, HELP_PROMPT);
            run.key_to_screen_ms = ms_since(start);
        }
    }
    run.ok = ok;
    ::close(line.caller);
    end_process(pid);
    if (spy > 0) end_process(spy);
    ::close(in);
    return run;
}

// cat of the bytes to the same kind of line, first byte to last, in MB/s.
double cat_run(LineKind kind, const std::string& file, std::size_t size, const QuietPair& cpus) {
    LinePair line = make_line(kind);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = spawn({"/bin/cat", file}, null, line.door, null, -1, "", &cpus);
    ::close(line.door);
    ::close(null);
    static char buf[1 << 16];
    std::size_t got = 0;
    Clock::time_point first{};
    while (got < size) {
        pollfd p{line.caller, POLLIN, 0};
        if (::poll(&p, 1, WAIT_MS) <= 0) break;
        ssize_t n = ::read(line.caller, buf, sizeof buf);
        if (n <= 0) break;
        if (got == 0) first = Clock::now();
        got += static_cast<std::size_t>(n);
    }
    const double ms = ms_since(first);
    ::close(line.caller);
    end_process(pid);
    return got == size ? static_cast<double>(size) / 1e3 / ms : 0;
}

void measure(LineKind kind, std::vector<double>& tcp_key_ms, const char* only_console) {
    const int goal_part = kind == LineKind::pty ? 2 : 20;
    bbs_fixture::BbsDir scratch;
    const std::string file = scratch.file("screen.bytes");
    QuietPair cpus;
    quiet_cpus = &cpus;
    for (Console console : {Console::headless, Console::pty_console, Console::doorspy}) {
        if (only_console && std::strcmp(only_console, console_name(console)) != 0) continue;
        bool all_ok = true;
        std::size_t size = 0;
        double door_mb = 0, cat_mb = 0;
        std::vector<double> key_ms;
        const double ratio = median_pair_ratio(
            PAIRS,
            [&](bool door) {
                if (door || size == 0) {
                    DoorRun run = door_run(kind, console, cpus);
                    all_ok = all_ok && run.ok;
                    key_ms.push_back(run.key_to_screen_ms);
                    if (size == 0 && run.ok) {
                        size = run.screen.size();
                        std::ofstream(file, std::ios::binary)
                            .write(run.screen.data(), static_cast<std::streamsize>(size));
                    }
                    if (door) return run.ok ? run.mb_s : 1e-9;
                }
                return cat_run(kind, file, size, cpus);
            },
            &cat_mb, &door_mb);
        if (kind == LineKind::tcp)
            tcp_key_ms.insert(tcp_key_ms.end(), key_ms.begin(), key_ms.end());
        std::sort(key_ms.begin(), key_ms.end());
        std::printf(
            "%-10s %-8s the 1 MB screen: door %7.1f MB/s, cat %7.1f MB/s, ratio 1/%.1f "
            "(median of %d pairs; goal at least 1/%d); Enter to the next screen max %.1f "
            "ms %s\n",
            line_name(kind), console_name(console), door_mb, cat_mb, 1.0 / ratio, PAIRS, goal_part,
            key_ms.back(), verdict(all_ok && ratio * goal_part >= 1.0));
        std::fflush(stdout);
    }
    quiet_cpus = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    auto part = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
    std::vector<double> tcp_key_ms;
    const char* only_console = argc > 2 ? argv[2] : nullptr;
    if (part("socketpair")) measure(LineKind::socketpair, tcp_key_ms, only_console);
    if (part("tcp")) measure(LineKind::tcp, tcp_key_ms, only_console);
    if (part("pty")) measure(LineKind::pty, tcp_key_ms, only_console);
    if (!tcp_key_ms.empty()) {
        std::sort(tcp_key_ms.begin(), tcp_key_ms.end());
        const double p99 =
            tcp_key_ms[std::min(tcp_key_ms.size() - 1, tcp_key_ms.size() * 99 / 100)];
        std::printf(
            "TCP        the caller's Enter after the burst to the whole next screen: median "
            "%.2f ms, p99 %.2f ms (%zu visits; goal p99 <= 5 ms) %s\n",
            median_of(tcp_key_ms), p99, tcp_key_ms.size(), verdict(p99 <= 5.0));
    }
    return missed ? 1 : 0;
}
