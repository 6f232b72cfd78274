// SPDX-License-Identifier: MIT
// The caller's character set on the line alone: a byte's trip from the caller to the door's echo
// and back in utf8 beside cp437 (goal: utf8's median at most 110% of cp437's), and, for
// information, HostLine's own throughput on a socketpair in both, which shows what the encoding
// costs at memory speed (the throughput goal is measured through the door's driver, on the line's
// bytes, by bench_serial). The echo is timed in pairs of runs, door and caller pinned to a CPU
// each, and the goal is on the median of the pairs' ratios; the throughput is the best of several
// alternating runs. Exits nonzero when the echo goal is missed.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "platform/line/host_line.h"
#include "platform/process/host_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::CallerCharset;

bool open_line(platform::HostLine& line, int fd, CallerCharset charset) {
    if (!platform::line_open(line, "fd:" + std::to_string(fd))) return false;
    platform::line_set_charset(line, charset);
    return true;
}

// Median microseconds of a typed letter's trip to the door and its echo back.
double echo_median_us(CallerCharset charset, const PinnedPair& cpus) {
    int sv[2];
    socket_pair(sv);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(sv[1]);
        cpus.pin_door();
        echo_door(sv[0], false, charset);
    }
    ::close(sv[0]);
    const std::vector<double> us = echo_trips_us(sv[1], 2000);
    ::close(sv[1]);
    ::waitpid(child, nullptr, 0);
    return us[us.size() / 2];
}

// The door's bytes per second (MB/s) that the line takes and delivers to a caller who reads
// everything.
double throughput(CallerCharset charset, const std::string& data, int rounds) {
    int sv[2];
    socket_pair(sv);
    pid_t sink = ::fork();
    if (sink == 0) {
        ::close(sv[0]);
        std::vector<char> buf(1 << 16);
        while (::read(sv[1], buf.data(), buf.size()) > 0) {
        }
        ::_exit(0);
    }
    ::close(sv[1]);
    auto start = Clock::now();
    {
        platform::HostLine line;
        if (!open_line(line, sv[0], charset)) std::exit(5);
        bool queued = false;
        platform::line_set_output_queued(line, [&] { return queued; });
        for (int r = 0; r < rounds; ++r) {
            std::size_t sent = 0;
            while (sent < data.size()) {
                // The transmit ring hands the line at most 3000 bytes at a time.
                std::string_view piece = std::string_view(data).substr(sent, 3000);
                sent += platform::line_write(line, piece);
                queued = sent < data.size();
                if (queued && !platform::line_can_write(line)) platform::host_wait(50);
            }
        }
        while (!platform::line_can_write(line)) platform::host_wait(50);
        platform::line_close(line);
    }
    ::close(sv[0]);
    ::waitpid(sink, nullptr, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(data.size()) * rounds / seconds / 1e6;
}

std::string read_share(const char* name) {
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // What the door sends: its screens (the logo's blocks, the board's frames, the help's text)
    // with screen clears between them, shown over and over.
    std::string screen;
    while (screen.size() < (1 << 20)) {
        for (const char* name : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"})
            screen += "\x1b[2J" + read_share(name);
    }
    constexpr int RUNS = 9;
    constexpr int ROUNDS = 16;
    double best_rate[2] = {0, 0};
    const CallerCharset modes[2] = {CallerCharset::CP437, CallerCharset::UTF8};
    for (int run = 0; run < RUNS; ++run) {
        for (int m = 0; m < 2; ++m)
            best_rate[m] = std::max(best_rate[m], throughput(modes[m], screen, ROUNDS));
    }
    constexpr int PAIRS = 15;
    double echo[2] = {0, 0};
    double ratio = 0;
    {
        PinnedPair cpus;
        ratio = median_pair_ratio(
            PAIRS, [&](bool utf8) { return echo_median_us(modes[utf8], cpus); }, &echo[0],
            &echo[1]);
    }
    const bool echo_ok = ratio <= 1.1;
    std::printf(
        "door bytes through HostLine alone on a socketpair: cp437 %.0f MB/s, utf8 %.0f MB/s "
        "(%.0f%%; information: the encoder's cost at memory speed)\n",
        best_rate[0], best_rate[1], 100.0 * best_rate[1] / best_rate[0]);
    std::printf(
        "byte-to-echo median: cp437 %.1f us, utf8 %.1f us (median of %d pairs %.0f%%; goal: "
        "utf8 at most 110%% of cp437) %s\n",
        echo[0], echo[1], PAIRS, 100.0 * ratio, echo_ok ? "met" : "MISSED");
    return echo_ok ? 0 : 1;
}
