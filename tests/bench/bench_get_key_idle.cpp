// SPDX-License-Identifier: MIT
// A door waiting in get_key for ten seconds must sleep, not spin: the CPU time of the wait as a
// share of a core (goal: at most 0.01%). The key comes from the local keyboard (a pipe) once
// ten seconds of real time have passed.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "io/caller_input.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "platform/console/host_keyboard.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/date_time.h"

namespace {

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wall_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr double WAIT_MS = 10000.0;
constexpr double GOAL_SHARE_PERCENT = 0.01;

}  // namespace

int main() {
    reset_door_session();
    reset_caller_io();
    reset_com_port();
    reset_local_screen();
    door_session().pcbsys = initial_pcbsys_image();
    door_session().mode_letter = 'K';

    int fds[2];
    if (::pipe(fds) != 0) return 2;
    platform::host_keyboard_open(fds[0]);

    const double start = wall_ms();
    bool typed = false;
    platform::WaitSource typist;
    typist.fd = [] { return -1; };
    typist.wanted = [] { return 0u; };
    typist.on_ready = [&](unsigned) {
        if (!typed && wall_ms() - start >= WAIT_MS) {
            typed = true;
            if (::write(fds[1], "k", 1) != 1) typed = false;
        }
    };
    // The typist's moment is due like any other, so the wait wakes for it.
    typist.due_in_ms = [&] {
        return typed ? -1 : static_cast<int>(std::max(0.0, WAIT_MS - (wall_ms() - start)));
    };
    platform::add_wait_source(std::move(typist));

    const double cpu_before = cpu_ms();
    const std::uint8_t key = get_key();
    const double cpu_used = cpu_ms() - cpu_before;
    const double waited = wall_ms() - start;

    const double share = cpu_used / waited * 100.0;
    const bool met = key == 'k' && share <= GOAL_SHARE_PERCENT;
    std::printf("get_key idle wait: %.0f ms waited, %.2f ms CPU, %.4f%% of a core (goal at most "
                "%.2f%%), key %u %s\n",
                waited, cpu_used, share, GOAL_SHARE_PERCENT, key, met ? "met" : "NOT MET");
    ::close(fds[1]);
    platform::reset_host_keyboard();
    return met ? 0 : 1;
}
