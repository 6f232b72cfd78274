// SPDX-License-Identifier: MIT
// How long a start takes. In process: a LOCAL start from init_door_session to the moment
// door_open returns and the game could show its first byte, over a BBS directory with a
// PCBOARD.DAT of 150 lines (goal: median under 10 ms). The real program: from exec of doorgame
// to the first byte its remote caller receives on a socket, beside exec of /bin/true to its
// exit, medians of several runs (goal: at most 10 ms more than /bin/true). A miss makes the
// exit code 1.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_open_close.h"
#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "bench_lines.h"
#include "support/bbs_fixture.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace {
void discard(std::string_view) {}

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Exec of /bin/true to its exit.
double true_ms() {
    std::fflush(stdout);
    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/true", "true", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::waitpid(child, nullptr, 0);
    return ms_between(start, Clock::now());
}

// Exec of doorgame for a remote caller on a socket to the first byte he receives; the caller
// then drops and the door is waited for. Negative when no byte came.
double first_byte_ms(const bbs_fixture::BbsDir& bbs) {
    int caller = -1;
    auto start = Clock::now();
    pid_t child = start_real_door(bbs, caller);
    char byte = 0;
    ssize_t n = ::read(caller, &byte, 1);
    double ms = ms_between(start, Clock::now());
    ::close(caller);
    ::waitpid(child, nullptr, 0);
    return n == 1 ? ms : -1;
}

bool remote_start(bool& ok) {
    bbs_fixture::BbsDir bbs;
    const bbs_fixture::SysCaller caller = write_remote_bbs(bbs, 'I');
    constexpr int RUNS = 15;
    constexpr double GOAL_EXTRA_MS = 10.0;
    std::vector<double> door, plain;
    for (int i = 0; i < RUNS; ++i) {
        bbs.write_pcboard_sys(caller);  // the visit before blanked its caller out
        double d = first_byte_ms(bbs);
        if (d < 0) {
            std::printf("doorgame sent its caller nothing  NOT MET\n");
            ok = false;
            return false;
        }
        door.push_back(d);
        plain.push_back(true_ms());
    }
    const double d = median_of(door);
    const double p = median_of(plain);
    const bool met = d - p <= GOAL_EXTRA_MS;
    std::printf("doorgame exec to the caller's first byte over %d runs: median %.2f ms, /bin/true "
                "%.2f ms, %.2f ms more (goal: at most %.0f ms more) %s\n",
                RUNS, d, p, d - p, GOAL_EXTRA_MS, met ? "met" : "NOT MET");
    ok = ok && met;
    return true;
}
}  // namespace

int main() {
    set_console_sink(discard);
    bbs_fixture::BbsDir dir;
    dir.write_pcboard_dat({{5, "-1"}});
    dir.write_users({bbs_fixture::UserFields{}});
    const char* argv[] = {"doorgame", "NONE", dir.path().c_str(), "LOCAL"};

    constexpr int RUNS = 300;
    std::vector<double> ms;
    ms.reserve(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        reset_caller_io();
        reset_com_port();
        reset_carrier_watch();
        reset_local_screen();
        reset_file_services();
        const auto start = std::chrono::steady_clock::now();
        init_door_session(4, argv);
        door_open();
        const auto ready = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(ready - start).count());
        try {
            door_close(false);
        } catch (const ProgramEnd&) {
        }
    }
    std::sort(ms.begin(), ms.end());
    bool ok = ms[RUNS / 2] < 10.0;
    std::printf("LOCAL door start over %d runs: median %.3f ms, 95th percentile %.3f ms, "
                "worst %.3f ms (goal: median under 10 ms) %s\n",
                RUNS, ms[RUNS / 2], ms[RUNS * 95 / 100], ms.back(), ok ? "met" : "NOT MET");
    remote_start(ok);
    return ok ? 0 : 1;
}
