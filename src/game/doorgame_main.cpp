// The door program: one run is one door session with one caller.
#include <exception>

#include "door/door_log.h"
#include "door/door_open_close.h"
#include "game/game_flow.h"
#include "game/game_records.h"
#include "io/local_screen.h"
#include "util/program_end.h"

int main(int argc, char** argv) {
    if (const auto answered = answer_without_visit(argc, argv)) return *answered;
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
