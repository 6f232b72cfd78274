// SPDX-License-Identifier: MIT
// What a caller gets from the real doorgame: a DOOR32.SYS visit whose opening screen
// (zorvane1.scr) is a long screen of 8 MB, on a socketpair, a TCP connection over 127.0.0.1 and
// a pty, with the door headless (nothing on its standard streams), with its console on a pty,
// and headless with doorspy attached; beside it, in the same run, `cat` sends the same bytes to
// the same kind of line. Both are read alike, every byte of both compared with the stream the
// door must send (the caller's echo, the screen with the cursor sent home after each clear, the
// prompt after it), and both are clocked from the same moment: the door from the caller's key
// (it is waiting for it), cat from its release at its first instruction (it was held there
// after its exec), each to its last byte. CPU: the door's from the key to its last byte, cat's
// whole run less what cat takes to start and end with nothing to send. Each figure is the
// median of the per-pair ratios of paired runs, the two in turns first. Goals: headless, the
// door at least 1/4 of cat's rate on a socket and at most 4 times its CPU per MB; with its
// console or doorspy at least 1/20 on a socket; on a pty at least 1/2; over TCP, from the
// caller's Enter after the burst to the whole next screen, p99 at most 5 ms. The caller and
// the door (and cat) run each on one of the two CPUs found idlest just before, so that builders
// elsewhere on the machine touch the figures as little as they can. Any miss makes the exit
// code 1. With an argument (socketpair, tcp or pty) only that line runs, with a second
// (headless, console or doorspy) only that console.
#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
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

// The shipped opening screen, again and again, to 8 MB: long enough that what cat takes to
// start weighs little beside what it sends.
const std::string& long_screen() {
    static const std::string screen = [] {
        const std::string one = read_share("zorvane1.scr");
        std::string all;
        while (all.size() < (8u << 20)) all += one;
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

// Reads what comes within 300 ms into `got`; false once nothing more came in that time. Only
// for the first visit, which makes the reference and is not timed.
bool read_until_quiet(int fd, std::string& got) {
    char buf[1 << 16];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 300) <= 0) return false;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
    return true;
}

// What both the door's and cat's runs are read with: exactly `size` bytes into `into` (its room
// made beforehand), at most WAIT_MS; the moment the last of them came. False on a time-out or
// the line's end.
bool read_stream(int fd, std::string& into, std::size_t size, Clock::time_point& last) {
    into.resize(size);
    std::size_t got = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
        ssize_t n = ::read(fd, into.data() + got, size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    last = Clock::now();
    return true;
}

// What the door must send from the caller's key to its prompt after the screen: his key's echo,
// then the screen with the cursor sent home after every clear, then the door's own lines; the
// part up to the door's lines is known here, the rest is taken from a first visit.
std::string expected_screen_start() {
    std::string out = "Y";
    const std::string& screen = long_screen();
    constexpr std::string_view CLEAR = "\x1b[2J";
    for (std::size_t at = 0;;) {
        std::size_t clear = screen.find(CLEAR, at);
        if (clear == std::string::npos) {
            out.append(screen, at, std::string::npos);
            break;
        }
        out.append(screen, at, clear + CLEAR.size() - at);
        out += "\x1b[H";
        at = clear + CLEAR.size();
    }
    return out;
}

// The time a process has run on a CPU so far, in nanoseconds.
double cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

struct Run {
    bool ok = false;
    double ms = 0;      // from the common start to the last byte
    double cpu_ms = 0;  // CPU spent on the bytes
    double key_to_screen_ms = 0;  // the door: Enter after the burst to the whole next screen
    std::string bytes;            // what came
};

void end_process(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A held program stops at its first instruction (after its exec), for release_held().
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err, int line_fd,
            const std::string& directory, const QuietPair* cpus, bool held = false) {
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
        if (held) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (held) ::waitpid(child, nullptr, 0);  // stopped at its exec
    return child;
}

void release_held(pid_t pid) {
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
}

// One visit of the real door: the caller answers the ANSI question, takes the long screen and
// presses Enter at the prompt after it. With no reference yet, the screen is read to its prompt
// and a moment past it, to make one.
Run door_run(LineKind kind, Console console, const QuietPair& cpus, const std::string& reference) {
    Run run;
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
    if (ok && reference.empty()) {
        // The first visit: to the prompt, and what follows it before the door waits.
        ok = ::write(line.caller, "Y\r", 2) == 2 && read_until(line.caller, run.bytes, 0,
                                                               ENTER_PROMPT);
        std::string more;
        while (ok && read_until_quiet(line.caller, more)) {
        }
        run.bytes += more;
    } else if (ok) {
        run.bytes.reserve(reference.size());
        const double cpu_before = cpu_ns(pid);
        const auto start = Clock::now();
        Clock::time_point last;
        ok = ::write(line.caller, "Y\r", 2) == 2 &&
             read_stream(line.caller, run.bytes, reference.size(), last);
        run.ms = std::chrono::duration<double, std::milli>(last - start).count();
        run.cpu_ms = (cpu_ns(pid) - cpu_before) / 1e6;
        ok = ok && run.bytes == reference;
        if (ok) {
            std::string next;
            const auto enter = Clock::now();
            ok = ::write(line.caller, "\r", 1) == 1 &&
                 read_until(line.caller, next, 0, HELP_PROMPT);
            run.key_to_screen_ms = ms_since(enter);
        }
    }
    run.ok = ok;
    ::close(line.caller);
    end_process(pid);
    if (spy > 0) end_process(spy);
    ::close(in);
    return run;
}

// cat of the file to the same kind of line, held at its first instruction until the clock
// starts, read as the door's run is. Its CPU is its whole run's.
Run cat_run(LineKind kind, const std::string& file, const std::string& reference,
            const QuietPair& cpus) {
    Run run;
    LinePair line = make_line(kind);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = spawn({"/bin/cat", file}, null, line.door, null, -1, "", &cpus, true);
    ::close(line.door);
    ::close(null);
    run.bytes.reserve(reference.size());
    const auto start = Clock::now();
    release_held(pid);
    Clock::time_point last;
    run.ok = read_stream(line.caller, run.bytes, reference.size(), last) &&
             run.bytes == reference;
    run.ms = std::chrono::duration<double, std::milli>(last - start).count();
    ::close(line.caller);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.cpu_ms = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// What cat takes to start and end with nothing to send: the median of a few runs.
double cat_start_cpu_ms(LineKind kind, const std::string& empty_file, const QuietPair& cpus) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) ms.push_back(cat_run(kind, empty_file, "", cpus).cpu_ms);
    return median_of(ms);
}

void measure(LineKind kind, std::vector<double>& tcp_key_ms, const char* only_console) {
    bbs_fixture::BbsDir scratch;
    const std::string file = scratch.file("screen.bytes");
    const std::string empty = scratch.file("empty.bytes");
    std::ofstream(empty, std::ios::binary).flush();
    QuietPair cpus;
    quiet_cpus = &cpus;
    const double cat_start_ms = cat_start_cpu_ms(kind, empty, cpus);
    const std::string start = expected_screen_start();
    for (Console console : {Console::headless, Console::pty_console, Console::doorspy}) {
        if (only_console && std::strcmp(only_console, console_name(console)) != 0) continue;
        const bool headless = console == Console::headless;
        const int goal_part = kind == LineKind::pty ? 2 : headless ? 4 : 20;
        // The reference: the known start, and the door's own lines after it, from a first visit.
        Run first = door_run(kind, console, cpus, "");
        bool all_ok = first.ok && first.bytes.starts_with(start) &&
                      first.bytes.find(ENTER_PROMPT, start.size()) != std::string::npos;
        const std::string reference = first.bytes;
        std::ofstream(file, std::ios::binary)
            .write(reference.data(), static_cast<std::streamsize>(reference.size()));
        const double mb = static_cast<double>(reference.size()) / 1e6;
        std::vector<double> rate_ratios, cpu_ratios, door_rates, cat_rates, door_cpu, cat_cpu,
            key_ms;
        for (int pair = 0; pair < PAIRS && all_ok; ++pair) {
            Run door, cat;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (pair % 2 == 0)) {
                    door = door_run(kind, console, cpus, reference);
                } else {
                    cat = cat_run(kind, file, reference, cpus);
                }
            }
            all_ok = door.ok && cat.ok;
            if (!all_ok) break;
            const double cat_cpu_ms = std::max(cat.cpu_ms - cat_start_ms, 0.001);
            door_rates.push_back(mb * 1e3 / door.ms);
            cat_rates.push_back(mb * 1e3 / cat.ms);
            rate_ratios.push_back(cat.ms / door.ms);
            door_cpu.push_back(door.cpu_ms / mb);
            cat_cpu.push_back(cat_cpu_ms / mb);
            cpu_ratios.push_back(door.cpu_ms / cat_cpu_ms);
            key_ms.push_back(door.key_to_screen_ms);
        }
        if (!all_ok) {
            std::printf("%-10s %-8s the 8 MB screen: a run failed or sent other bytes %s\n",
                        line_name(kind), console_name(console), verdict(false));
            continue;
        }
        if (kind == LineKind::tcp)
            tcp_key_ms.insert(tcp_key_ms.end(), key_ms.begin(), key_ms.end());
        const double rate = median_of(rate_ratios);
        const double cpu = median_of(cpu_ratios);
        const bool cpu_met = !headless || kind == LineKind::pty || cpu <= 4.0;
        std::printf(
            "%-10s %-8s the 8 MB screen: door %7.1f MB/s, cat %7.1f MB/s, rate 1/%.1f of cat's "
            "(goal at least 1/%d) %s; CPU %.2f ms/MB, cat %.2f ms/MB, %.1f x cat's%s %s; Enter "
            "to the next screen max %.1f ms (medians of %d pairs)\n",
            line_name(kind), console_name(console), median_of(door_rates), median_of(cat_rates),
            1.0 / rate, goal_part, verdict(rate * goal_part >= 1.0), median_of(door_cpu),
            median_of(cat_cpu), cpu, headless && kind != LineKind::pty ? " (goal at most 4)" : "",
            cpu_met ? (headless && kind != LineKind::pty ? "met" : "") : verdict(false),
            *std::max_element(key_ms.begin(), key_ms.end()), PAIRS);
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
