// SPDX-License-Identifier: MIT
#include "door_test_support.h"

#include "door/door_open_close.h"
#include "io/caller_input.h"
#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/node_status.h"
#include "io/serial_port.h"
#include "io/sysop_chat.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/pc_screen.h"
#include "platform/dos/host_environment.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "support/door_layer_reset.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace door_test {
namespace {

// Lets tests run door sessions inside their own process and read what those showed. Two texts live
// as long as the process: one is filled by the console sink, the other by the teletype hooks of
// the local screen. reset_all connects both and empties them, so it has to run before a session
// whose output is to be checked.
std::string& captured() {
    static std::string text;
    return text;
}

void capture(std::string_view text) {
    captured() += text;
}

std::string& screen_captured() {
    static std::string text;
    return text;
}
void screen_glyph(std::uint8_t c) {
    screen_captured() += static_cast<char>(c);
}
void screen_line_end() {
    screen_captured() += '\n';
}

}  // namespace

void reset_all() {
    platform::set_environment("JAMDEBUG", std::nullopt);
    reset_door_layer();
    platform::reset_pc_screen();
    // The hooks are set after reset_pc_screen, so that the screen's reset cannot undo them.
    platform::pc_screen().teletype = {screen_glyph, screen_line_end};
    set_console_sink(capture);
    // Emptied last, so that nothing written during the resets is left in the captured text.
    captured().clear();
    screen_captured().clear();
}

const std::string& console_text() {
    return captured();
}
void clear_console() {
    captured().clear();
}
const std::string& screen_text() {
    return screen_captured();
}

std::optional<int> run_session(const std::vector<std::string>& params,
                               const std::function<void()>& body) {
    std::vector<const char*> argv{"doorgame"};
    for (const std::string& p : params) argv.push_back(p.c_str());
    try {
        init_door_session(static_cast<int>(argv.size()), argv.data());
        body();
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    }
    return std::nullopt;
}

std::function<void()> open_play_close(const std::function<void()>& play) {
    // The function is captured by value, because the returned body is called after the argument
    // has gone.
    return [play] {
        door_open();
        // The default argument is an empty function, and calling that would throw
        // std::bad_function_call.
        if (play) play();
        door_close(false);
    };
}

void set_clock(int year, int month, int day, int hour, int minute) {
    platform::DosDateTime t;
    t.date.year = year;
    t.date.month = month;
    t.date.day = day;
    t.time.hour = hour;
    t.time.minute = minute;
    platform::set_test_clock(t);
}

}  // namespace door_test
