// How long a LOCAL start takes, from init_door_session to the moment door_open returns and the
// game could show its first byte, over a BBS directory with a PCBOARD.DAT of 150 lines.
// Goal: under 10 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "door/door_open_close.h"
#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "support/bbs_fixture.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace {
void discard(std::string_view) {}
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
    std::printf("LOCAL door start over %d runs: median %.3f ms, 95th percentile %.3f ms, "
                "worst %.3f ms (goal: under 10 ms)\n",
                RUNS, ms[RUNS / 2], ms[RUNS * 95 / 100], ms.back());
    return ms[RUNS / 2] < 10.0 ? 0 : 1;
}
