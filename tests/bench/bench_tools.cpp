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

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

struct Run {
    double cpu_ms = 0;
    double wall_ms = 0;
    int exit_code = -1;
};

double cpu_ms_of(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs the program in dir with standard input from `input` (a file, or /dev/null) and its
// output to /dev/null. Spawned without copying this process's memory (the benchmark holds its
// files in memory), so that neither program's figures carry the cost of a large fork.
Run run_program(const std::string& program, const std::vector<std::string>& args,
                const fs::path& dir, const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t child = -1;
    int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Run{};
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run r;
    r.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    r.cpu_ms = cpu_ms_of(usage);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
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
                Run cat = run_program("cat", {source.string()}, dir, "/dev/null");
                if (cat.exit_code != 0) right = false;
                cat_wall.push_back(cat.wall_ms);
                return cat.cpu_ms > 0 ? cat.cpu_ms : 0.001;
            }
            write_file(usr, *tool.input_file);
            fs::remove(dir / tool.backup);
            Run run = run_program(program, {}, dir, answers.string());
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
