// SPDX-License-Identifier: MIT
// The statistics file at the size of a big board: a zorvane.usr of 1,000,000 records, one in
// fifty a winner. Times the CPU of a visit's work on it (finding the last player's record,
// writing it back, building the standings with their four files) beside the CPU of `cat` of
// the same file twice (the two whole reads a visit makes), medians of several runs. Goal: at
// most twice the `cat` figure; a miss makes the exit code 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_records.h"
#include "game/player_stats_file.h"
#include "game/player_stats_record.h"
#include "game/standings.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "support/bbs_fixture.h"
#include "util/local_console.h"

namespace {

using Clock = std::chrono::steady_clock;

// Installed by main as the console sink; it drops the text it is handed, so none of it lands among
// the printed results.
void discard(std::string_view) {}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int RECORDS = 1000000;

// Used both to write the file and to name the caller in main; the two must give identical text, or
// the search finds no match.
std::string player_name(int i) {
    return "PLAYER NUMBER " + std::to_string(i);
}

void write_stats_file(const std::string& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(RECORDS) * PLAYER_STATS_SIZE);
    for (int i = 0; i < RECORDS; ++i) {
        PlayerStats r;
        // Blanks go in first, so that a byte the setters below leave alone is a space.
        r.bytes.fill(' ');
        // Record 0 is the exception; from record 1 on, the number in the name is the record's
        // index, counted from 0.
        r.set_name(i == 0 ? std::string("SYSOP") : player_name(i));
        r.set_games_played(10 + i % 7);
        r.set_games_won(i % 50 == 0 ? 1 + i % 5 : 0);
        // Record 50 gets one win and 500 - 50 = 450 points, record 100 one win and 490, record 51
        // no win and -40.
        r.set_points(i % 50 == 0 ? 500 * (1 + i % 5) - i % 90 : -40);
        r.set_last_date("12-01-26");
        r.set_plays_today(1);
        bytes.append(r.bytes.begin(), r.bytes.end());
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The figure is a running total for the process or its children, so callers take one reading
// before the work, one after, and subtract.
double cpu_ms(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The CPU `cat` uses to read the file twice to /dev/null.
double cat_twice_cpu_ms(const std::string& path) {
    // RUSAGE_CHILDREN counts a child only once it has been waited for; without the waitpid in the
    // loop the second reading would miss it.
    const double before = cpu_ms(RUSAGE_CHILDREN);
    for (int i = 0; i < 2; ++i) {
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::waitpid(child, nullptr, 0);
    }
    return cpu_ms(RUSAGE_CHILDREN) - before;
}

// Works on its own copy, so the caller's vector keeps its order. With 7 values it returns the one
// at index 3; an empty vector is not allowed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    set_console_sink(discard);
    bbs_fixture::BbsDir dir;
    // The game calls below are given no path, so the process moves to where zorvane.usr lies.
    std::filesystem::current_path(dir.path());
    write_stats_file(dir.file("zorvane.usr"));

    constexpr int RUNS = 7;
    std::vector<double> find_ms, update_ms, standings_ms, total_ms, cpu, cat_cpu;
    for (int run = 0; run < RUNS; ++run) {
        // This state outlives a run, so it is reset to let each run start alike.
        reset_door_session();
        reset_caller_io();
        reset_game_records();
        DoorSession& s = door_session();
        s.pcbsys.set_display_flag(false);  // nothing drawn locally
        // The last record makes a front-to-back search pass all the others first.
        s.caller_name = player_name(RECORDS - 1);
        s.ansi_graphics = true;
        door_config().bulletin_name = "blt99";

        // The CPU window stays open until the standings are built, so it also holds
        // admit_daily_play and the record check, which the wall times leave out.
        const double cpu_before = cpu_ms(RUSAGE_SELF);
        auto start = Clock::now();
        find_player_record();
        double found = ms_since(start);
        // Indexes start at 0, so the last of 1,000,000 records is 999999. Any other result would
        // make the timings meaningless, so the benchmark stops here.
        if (caller_stats().record_number != RECORDS - 1) {
            std::printf("wrong record %u\n", caller_stats().record_number);
            return 1;
        }
        admit_daily_play(3);
        auto update_start = Clock::now();
        // The file is written only once, before the loop, so a later run starts from what the
        // earlier ones wrote back.
        update_player_record(1, 0, 10);
        double updated = ms_since(update_start);
        auto standings_start = Clock::now();
        build_standings();
        double built = ms_since(standings_start);
        cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu_before);
        cat_cpu.push_back(cat_twice_cpu_ms(dir.file("zorvane.usr")));

        find_ms.push_back(found);
        update_ms.push_back(updated);
        standings_ms.push_back(built);
        total_ms.push_back(found + updated + built);
    }
    std::printf("zorvane.usr of %d records, %d runs (median ms)\n", RECORDS, RUNS);
    std::printf("  find_player_record (last player): %8.2f\n", median(find_ms));
    std::printf("  update_player_record:             %8.2f\n", median(update_ms));
    std::printf("  build_standings (four files):     %8.2f\n", median(standings_ms));
    std::printf("  all three:                        %8.2f\n", median(total_ms));
    const double door = median(cpu);
    const double cat = median(cat_cpu);
    // Only CPU time decides: medians of 30 ms and 20 ms give a ratio of 1.5 and meet the goal. The
    // wall times are just shown.
    const bool met = door <= 2.0 * cat;
    std::printf("  CPU of the three: %.2f ms, cat of the file twice: %.2f ms, ratio %.2f "
                "(goal at most 2) %s\n",
                door, cat, door / cat, met ? "met" : "NOT MET");
    // Leaves the temporary directory before dir goes out of scope.
    std::filesystem::current_path("/");
    return met ? 0 : 1;
}
