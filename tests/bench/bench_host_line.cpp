// SPDX-License-Identifier: MIT
// The caller's line over a socketpair: a byte's trip from the caller to the door and back
// (through the idle wait and HostLine, as the door's echo goes; goal p99 <= 1 ms), output
// throughput through HostLine beside a plain blocking write() loop (median of paired runs; goal
// at least 1/2), and the CPU the idle wait uses while nothing arrives (goal <= 0.01% of a
// core). A miss makes the exit code 1.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "platform/line/host_line.h"
#include "platform/process/host_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

void round_trip(bool telnet) {
    int sv[2];
    socket_pair(sv);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(sv[1]);
        echo_door(sv[0], telnet);
    }
    ::close(sv[0]);
    char buf[16];
    if (telnet && !read_exact(sv[1], buf, 6)) std::exit(3);  // the opening offer
    const std::vector<double> us = echo_trips_us(sv[1], 3000);
    ::close(sv[1]);
    ::waitpid(child, nullptr, 0);
    const double p99 = us[us.size() * 99 / 100];
    if (p99 > 1000.0) missed = true;
    std::printf(
        "byte-to-echo round trip%s: median %.1f us, p99 %.1f us, max %.1f us (goal p99 <= 1000 "
        "us) %s\n",
        telnet ? " (telnet)" : "", us[us.size() / 2], p99, us.back(),
        p99 <= 1000.0 ? "met" : "NOT MET");
}

// The caller's side of a throughput run: reads and counts until end of file.
pid_t start_sink(int fd, int door_fd) {
    pid_t child = ::fork();
    if (child == 0) {
        ::close(door_fd);
        std::vector<char> buf(1 << 16);
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
        ::_exit(0);
    }
    return child;
}

double throughput(bool through_line, const std::string& data, int rounds) {
    int sv[2];
    socket_pair(sv);
    pid_t sink = start_sink(sv[1], sv[0]);
    ::close(sv[1]);
    auto start = Clock::now();
    if (through_line) {
        platform::HostLine line;
        if (!platform::line_open(line, "fd:" + std::to_string(sv[0]))) std::exit(5);
        bool queued = false;
        platform::line_set_output_queued(line, [&] { return queued; });
        for (int r = 0; r < rounds; ++r) {
            std::size_t sent = 0;
            while (sent < data.size()) {
                sent += platform::line_write(line, std::string_view(data).substr(sent));
                queued = sent < data.size();
                if (queued) platform::host_wait(50);
            }
        }
        platform::line_close(line);
    } else {
        for (int r = 0; r < rounds; ++r) {
            std::size_t sent = 0;
            while (sent < data.size()) {
                ssize_t n = ::write(sv[0], data.data() + sent, data.size() - sent);
                if (n <= 0) std::exit(6);
                sent += static_cast<std::size_t>(n);
            }
        }
    }
    ::close(sv[0]);
    ::waitpid(sink, nullptr, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(data.size()) * rounds / seconds / 1e6;
}

double cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void idle_cpu() {
    int sv[2];
    socket_pair(sv);
    platform::HostLine line;
    if (!platform::line_open(line, "fd:" + std::to_string(sv[0]))) std::exit(7);
    double cpu = cpu_seconds();
    constexpr int IDLE_SECONDS = 6;
    auto until = Clock::now() + std::chrono::seconds(IDLE_SECONDS);
    // Nothing is due, so the wait sleeps until the deadline it is given.
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        platform::host_wait(static_cast<int>(left) + 1);
    }
    const double share = (cpu_seconds() - cpu) / IDLE_SECONDS * 100.0;
    const bool met = share <= 0.01;
    std::printf("idle wait on an open line for 6 s: %.4f%% of a core (goal <= 0.01%%) %s\n", share,
                verdict(met));
    platform::line_close(line);
    ::close(sv[0]);
    ::close(sv[1]);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    round_trip(false);
    round_trip(true);
    // A long screen: 80-column lines of text, shown non-stop.
    std::string screen;
    while (screen.size() < (1 << 20)) screen += std::string(78, 'x') + "\r\n";
    // Seven pairs of 8 MB each, the two in turns first: one run of each swings with the
    // machine's other work by more than the factor the goal allows.
    const int rounds = 8;
    double line_rate = 0, plain_rate = 0;
    const double ratio = median_pair_ratio(
        7, [&](bool through_line) { return throughput(through_line, screen, rounds); }, &plain_rate,
        &line_rate);
    // The line gathers its output, so it keeps up with a plain write of the same bytes.
    const bool met = ratio >= 0.5;
    std::printf(
        "output of %d MB: HostLine %.0f MB/s, plain write() %.0f MB/s, ratio 1/%.1f "
        "(median of 7 pairs; goal at least 1/2) %s\n",
        static_cast<int>(screen.size() * rounds >> 20), line_rate, plain_rate, 1.0 / ratio,
        verdict(met));
    idle_cpu();
    return missed ? 1 : 0;
}
