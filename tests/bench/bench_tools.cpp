// SPDX-License-Identifier: MIT
// The maintenance tools on boards of 1,000,000 and 10,000,000 players: the real userpurge (its dialogue typed
// from a file, keeping half the players) and the real userconvert (a file of 44-byte records)
// each beside `cat` of the same file in the same run, in pairs that take turns going first.
// After every run the files the tool left are checked byte for byte: zorvane.usr holds exactly
// the records kept (converted), the backup exactly the old file. Figures: the CPU time (user and
// system) of the tool's process and of cat's, and the wall time of both. Goal: the median of the
// CPU ratios at most 10 for each tool and size; a miss (or a wrong file) makes the exit code 1. The wall
// time also holds the flushes to the disk that keep the backup safe, which depend on the disk and
// on what else writes to it, so it is shown but holds no goal.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "game/player_stats_record.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int BOARD_SIZES[] = {1000000, 10000000};
constexpr int PAIRS = 7;
constexpr double GOAL_RATIO = 10.0;

template <std::size_t N>
void append(std::string& to, const std::array<std::uint8_t, N>& bytes) {
    to.append(bytes.begin(), bytes.end());
}

// One player as the game appends him; every second one last played in 1989, which the purge
// date 891231 removes.
PlayerStats player(int i) {
    PlayerStats r;
    r.bytes.fill(' ');
    r.set_name("PLAYER NUMBER " + std::to_string(i));
    r.set_games_played(10 + i % 7);
    r.set_games_won(i % 5);
    r.set_last_date(i % 2 ? "12-31-89" : "11-30-95");
    r.set_plays_today(1);
    r.set_points(100 + i % 1000);
    return r;
}

struct Files {
    std::string current;    // the 48-byte file userpurge works on
    std::string kept;       // what the purge keeps of it
    std::string old;        // the 44-byte file userconvert works on
    std::string converted;  // what the conversion makes of it
};

Files make_files(int records) {
    Files f;
    f.current.reserve(static_cast<std::size_t>(records) * PLAYER_STATS_SIZE);
    f.old.reserve(static_cast<std::size_t>(records) * LEGACY_PLAYER_STATS_SIZE);
    f.converted.reserve(f.current.capacity());
    for (int i = 0; i < records; ++i) {
        PlayerStats r = player(i);
        append(f.current, r.bytes);
        if (i % 2 == 0) append(f.kept, r.bytes);
        LegacyPlayerStats o;
        std::copy_n(r.bytes.begin(), LEGACY_PLAYER_STATS_SIZE, o.bytes.begin());
        append(f.old, o.bytes);
        append(f.converted, convert_legacy_record(o).bytes);
    }
    return f;
}

struct Tool {
    const char* name;
    const std::string* input_file;  // zorvane.usr before the run
    const std::string* result;      // zorvane.usr after it
    const char* backup;
    std::string answers;  // what the operator types
};

// The tool's pairs of runs; false when a run failed or left a wrong file.
bool measure(const Tool& tool, const fs::path& dir) {
    const fs::path usr = dir / "zorvane.usr";
    const fs::path source = dir / "source.usr";  // cat reads the same bytes, also cached
    write_file(source, *tool.input_file);
    const fs::path answers = dir / "answers";
    write_file(answers, tool.answers);
    const std::string program = std::string(ZV_BIN_DIR) + "/" + tool.name;

    bool right = true;
    std::vector<double> tool_wall, cat_wall;
    double tool_cpu = 0, cat_cpu = 0;
    const double ratio = median_pair_ratio(
        PAIRS,
        [&](bool second) {
            if (!second) {
                ProgramRun cat = run_program("cat", {source.string()}, dir, "/dev/null");
                if (cat.exit_code != 0) right = false;
                cat_wall.push_back(cat.wall_ms);
                return cat.cpu_ms > 0 ? cat.cpu_ms : 0.001;
            }
            write_file(usr, *tool.input_file);
            fs::remove(dir / tool.backup);
            ProgramRun run = run_program(program, {}, dir, answers.string());
            tool_wall.push_back(run.wall_ms);
            if (run.exit_code != 0 || read_file(usr) != *tool.result ||
                read_file(dir / tool.backup) != *tool.input_file) {
                std::printf("  %s left a wrong zorvane.usr or %s (exit code %d)\n", tool.name,
                            tool.backup, run.exit_code);
                right = false;
            }
            return run.cpu_ms;
        },
        &cat_cpu, &tool_cpu);
    const bool met = right && ratio <= GOAL_RATIO;
    std::printf("  %-11s CPU %7.2f ms, cat CPU %6.2f ms, ratio %5.2f (goal at most %.0f) %s\n",
                tool.name, tool_cpu, cat_cpu, ratio, GOAL_RATIO, met ? "met" : "NOT MET");
    std::printf("  %-11s wall %7.2f ms, cat wall %6.2f ms, ratio %5.2f (no goal)\n", "",
                median_of(tool_wall), median_of(cat_wall),
                median_of(tool_wall) / median_of(cat_wall));
    return met;
}

}  // namespace

int main() {
    TempDir dir("zv-bench-tools");
    bool all_met = true;
    for (int records : BOARD_SIZES) {
        const Files files = make_files(records);
        std::printf(
            "userpurge and userconvert on %d records (%zu and %zu bytes), medians of %d pairs\n",
            records, files.current.size(), files.old.size(), PAIRS);
        const Tool purge{"userpurge", &files.current, &files.kept, "zorvane.bak",
                         "y\n891231\ny\n"};
        const Tool convert{"userconvert", &files.old, &files.converted, "zorvaneu.bak", ""};
        const bool purge_met = measure(purge, dir.path());
        const bool convert_met = measure(convert, dir.path());
        all_met = all_met && purge_met && convert_met;
        for (const char* name : {"zorvane.usr", "zorvane.bak", "zorvaneu.bak", "source.usr"}) {
            fs::remove(fs::path(dir.path()) / name);
        }
    }
    return all_met ? 0 : 1;
}
