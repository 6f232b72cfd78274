// SPDX-License-Identifier: MIT
// Feeds any bytes to the statistics file as zorvane.usr and plays the door's part on it: the
// lookup, the daily limit and count, the update and the standings. Every file is read as its
// whole records and comes out with every other player's record untouched and the caller's in
// its place; a torn file's tail is named once in $door.err and stays as it was, unless a new
// caller's record takes its place.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_dir.h"
#include "game/game_records.h"
#include "game/player_stats_file.h"
#include "game/player_stats_record.h"
#include "game/standings.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzDir dir("stats");
    // The game works in its current directory: the run's own, for this input only.
    InFuzzDir inside(dir);
    set_console_sink(discard_console);
    if (size < 1) return 0;
    // The first byte picks the caller: one of the names in the file, or a new one.
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    std::ofstream(std::filesystem::path(dir.path) / "zorvane.usr", std::ios::binary) << file;
    std::filesystem::remove(std::filesystem::path(dir.path) / "$door.err");

    reset_door_session();
    reset_caller_io();
    reset_game_records();
    door_session().pcbsys.set_display_flag(false);
    door_session().disconnect_flag = true;  // no waiting message
    door_config().bulletin_name = "blt99";
    std::size_t records = file.size() / PLAYER_STATS_SIZE;
    std::string name = "NEW CALLER";
    if (records > 0 && data[0] < 200) {
        PlayerStats r;
        std::size_t at = (data[0] % records) * PLAYER_STATS_SIZE;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), PLAYER_STATS_SIZE,
                    r.bytes.begin());
        name = r.name().str();
    }
    door_session().caller_name = name;

    bool failed = false;
    try {
        find_player_record();
        if (admit_daily_play(3) && count_daily_play(3)) update_player_record(2, 1, 470);
        build_standings();
    } catch (const RuntimeError&) {
        failed = true;
    }
    check(!failed, "the file could not be used");
    std::string after = read_all(std::filesystem::path(dir.path) / "zorvane.usr");
    const bool torn = file.size() % PLAYER_STATS_SIZE != 0;
    if (torn && after.size() == file.size()) {
        // The caller was found: the tail stays where it was.
        check(after.substr(records * PLAYER_STATS_SIZE) == file.substr(records * PLAYER_STATS_SIZE),
              "the torn tail changed");
    } else {
        check(after.size() % PLAYER_STATS_SIZE == 0, "the file was torn");
    }
    const std::string errors = read_all(std::filesystem::path(dir.path) / "$door.err");
    std::size_t notes = 0;
    for (std::size_t at = errors.find("partial record"); at != std::string::npos;
         at = errors.find("partial record", at + 1))
        ++notes;
    check(notes == (torn ? 1u : 0u), "the torn tail was not named once");
    // Every record but the caller's stays as it was; the caller's carries his name.
    std::uint32_t place = caller_stats().record_number;
    for (std::size_t i = 0; i < after.size() / PLAYER_STATS_SIZE; ++i) {
        std::string_view now(after.data() + i * PLAYER_STATS_SIZE, PLAYER_STATS_SIZE);
        std::string_view was =
            i < records ? std::string_view(file).substr(i * PLAYER_STATS_SIZE, PLAYER_STATS_SIZE)
                        : std::string_view();
        if (now == was) continue;
        PlayerStats r;
        std::copy(now.begin(), now.end(), r.bytes.begin());
        check(i == place && r.name() == stats_name(), "another player's record changed");
    }
    check(after.size() >= (place + 1) * PLAYER_STATS_SIZE, "the caller has no record");
    return 0;
}
