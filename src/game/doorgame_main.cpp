// SPDX-License-Identifier: MIT
// The door program: one run is one door session with one caller.
#include <exception>

#include "door/door_log.h"
#include "door/door_open_close.h"
#include "door/door_options.h"
#include "game/door_directory.h"
#include "game/game_flow.h"
#include "game/game_records.h"
#include "game/standings_web.h"
#include "io/local_screen.h"
#include "util/program_end.h"

int main(int argc, char** argv) {
    // What answers at once, before any door code runs: no screen, no file of the BBS.
    if (const auto answered = answer_without_visit(argc, argv)) return *answered;
    if (const DoorOptions options = parse_door_options(argc, argv); options.init_dir)
        return run_door_directory_init(
            *options.init_dir,
            options.bbs_name ? std::optional<std::string_view>(*options.bbs_name) : std::nullopt);
    else if (options.web_dir)
        return run_web_once(*options.web_dir, options.positional);
    try {
        // The local screen is bound to standard output before any door code runs.
        local_screen_start();
        init_door_session(argc, argv);
        reset_game_records();
        run_door_session();
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    } catch (...) {
        return exit_hook(std::current_exception());
    }
}
