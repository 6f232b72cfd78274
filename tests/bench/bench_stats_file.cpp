// The statistics file at the size of a big board: a zorvane.usr of 100,000 records, one in
// fifty a winner. Times finding the last player's record, writing it back, and building the
// standings with their four files. Goal for the three together: under 100 ms.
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

void discard(std::string_view) {}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int RECORDS = 100000;

std::string player_name(int i) {
    return "PLAYER NUMBER " + std::to_string(i);
}

void write_stats_file(const std::string& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(RECORDS) * PLAYER_STATS_SIZE);
    for (int i = 0; i < RECORDS; ++i) {
        PlayerStats r;
        r.bytes.fill(' ');
        r.set_name(i == 0 ? std::string("SYSOP") : player_name(i));
        r.set_games_played(10 + i % 7);
        r.set_games_won(i % 50 == 0 ? 1 + i % 5 : 0);
        r.set_points(i % 50 == 0 ? 500 * (1 + i % 5) - i % 90 : -40);
        r.set_last_date("12-01-26");
        r.set_plays_today(1);
        bytes.append(r.bytes.begin(), r.bytes.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    set_console_sink(discard);
    bbs_fixture::BbsDir dir;
    std::filesystem::current_path(dir.path());
    write_stats_file(dir.file("zorvane.usr"));

    constexpr int RUNS = 15;
    std::vector<double> find_ms, update_ms, standings_ms, total_ms;
    for (int run = 0; run < RUNS; ++run) {
        reset_door_session();
        reset_caller_io();
        reset_game_records();
        DoorSession& s = door_session();
        s.pcbsys.set_display_flag(false);  // nothing drawn locally
        s.caller_name = player_name(RECORDS - 1);
        s.ansi_graphics = true;
        door_config().bulletin_name = "blt99";

        auto start = Clock::now();
        find_player_record();
        double found = ms_since(start);
        if (caller_stats().record_number != RECORDS - 1) {
            std::printf("wrong record %u\n", caller_stats().record_number);
            return 1;
        }
        admit_daily_play(3);
        auto update_start = Clock::now();
        update_player_record(1, 0, 10);
        double updated = ms_since(update_start);
        auto standings_start = Clock::now();
        build_standings();
        double built = ms_since(standings_start);

        find_ms.push_back(found);
        update_ms.push_back(updated);
        standings_ms.push_back(built);
        total_ms.push_back(found + updated + built);
    }
    std::printf("zorvane.usr of %d records, %d runs (median ms)\n", RECORDS, RUNS);
    std::printf("  find_player_record (last player): %8.2f\n", median(find_ms));
    std::printf("  update_player_record:             %8.2f\n", median(update_ms));
    std::printf("  build_standings (four files):     %8.2f\n", median(standings_ms));
    double total = median(total_ms);
    std::printf("  all three:                        %8.2f  (goal: under 100) %s\n", total,
                total < 100.0 ? "met" : "NOT MET");
    std::filesystem::current_path("/");
    return 0;
}
