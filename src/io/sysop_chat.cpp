// SPDX-License-Identifier: MIT
#include "io/sysop_chat.h"

#include <cstdint>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/event_log.h"
#include "io/file_display.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "io/time_limit.h"
#include "io/carrier_watch.h"
#include "platform/console/console_offer.h"
#include "platform/console/console_program.h"
#include "platform/console/host_keyboard.h"
#include "platform/dos/host_environment.h"
#include "platform/process/host_process.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/program_end.h"

namespace {

bool chatting = false;

constexpr char CHAT_ACTIVITY = '7';
constexpr std::uint8_t BS = 8, LF = 10, CR = 13, CTRL_Z = 26, ESC = 27, SPACE = 32, DEL = 127;
// Word wrap: a new line before a word's first character beyond this column...
constexpr int WRAP_AFTER_SPACE_COLUMN = 68;
// ...and before anything at all beyond this one, so chat lines stay within 80 columns.
constexpr int LAST_CHAT_COLUMN = 78;
constexpr std::string_view DEFAULT_SHELL = "/bin/sh";
// DOS error "path not found": the run-time error when the home directory is gone.
constexpr int PATH_NOT_FOUND = 3;

// Shows one chat key; `previous` is the key before it.
void show_chat_key(std::uint8_t key, std::uint8_t previous) {
    const int column = local_wherex();
    switch (key) {
        case LF:
        case CTRL_Z:
        case ESC:
        case NO_KEY:
        case CARRIER_LOST_KEY:  // the session ends: no key to show
            break;
        case SPACE:
            if (column > LAST_CHAT_COLUMN) {
                new_line();
            } else {
                spaces(1);
            }
            break;
        case BS:
        case DEL:
            if (column > 1) display("\b \b");
            break;
        case CR:
            new_line();
            break;
        default:
            if ((previous == SPACE && column > WRAP_AFTER_SPACE_COLUMN) ||
                column > LAST_CHAT_COLUMN) {
                new_line();
            }
            display_char(static_cast<char>(key));
            break;
    }
}

bool local_keyboard_present() {
    return platform::host_keyboard().fd >= 0;
}

}  // namespace

bool chat_active() {
    return chatting;
}

void set_chat_active(bool active) {
    chatting = active;
}

void reset_sysop_chat() {
    chatting = false;
}

void sysop_chat() {
    if (chatting) return;
    chatting = true;
    CallerIoState& io = caller_io();
    set_local_display(true);
    new_line();
    new_line();
    local_write("Press (ESC) to exit chat mode.  ");
    log_event("Sysop CHAT active at " + time_text(), true);
    display_file("JAMCHAT");

    std::uint8_t key = '?';
    for (;;) {
        set_activity(CHAT_ACTIVITY);
        const std::uint8_t previous = key;
        key = get_key();
        // The caller's typing shows in white, the operator's in green.
        display(io.remote_key ? white() : green());
        show_chat_key(key, previous);
        if ((key == ESC && !io.remote_key) || key == CARRIER_LOST_KEY) break;
    }

    new_line();
    log_event("Sysop CHAT ended at " + time_text(), true);
    display(plain());
    chatting = false;
}

std::string command_processor() {
    const DoorSession& s = door_session();
    if (!s.comspec.empty()) return s.comspec;
    std::optional<std::string> shell = platform::get_environment("SHELL");
    if (shell && !shell->empty()) return *shell;
    return std::string(DEFAULT_SHELL);
}

void sysop_shell() {
    // Only the operator at the console may have a shell: without a local keyboard the key
    // cannot have come from there. An operator attached through doorspy has it on his own
    // terminal.
    const bool over_doorspy = platform::console_attached();
    if (!local_keyboard_present() && !over_doorspy) return;
    DoorSession& s = door_session();
    CallerIoState& io = caller_io();

    local_clear_screen();
    new_line();
    new_line();
    log_event("Sysop exited to DOS at " + time_text(), true);
    com_drain();
    const std::string notice = "\r\nType EXIT to return to " + s.door_name + "\r\n";
    local_write(notice);

    if (over_doorspy) {
        // doorspy runs the shell; the door keeps waiting as it always does, watching the line.
        platform::console_request_shell();
        while (platform::console_shell_running() && !s.disconnect_flag) {
            give_up_time();
            check_carrier();
        }
    } else {
        // A command processor that cannot be started is passed over without a word.
        platform::run_program(command_processor(), notice);
    }

    if (!platform::change_host_directory(s.home_dir)) throw RuntimeError{PATH_NOT_FOUND};
    local_clear_screen();
    io.line_counter = 1;
    new_line();
    new_line();
    log_event("Sysop back from DOS at " + time_text(), true);
    // The running output stops and the waiting prompt is asked again.
    screen_taken_by_operator();
}
