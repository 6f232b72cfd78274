// SPDX-License-Identifier: MIT
#include "io/time_limit.h"

#include <string>

#include "io/caller_output.h"
#include "io/event_log.h"
#include "io/local_screen.h"
#include "io/sysop_chat.h"
#include "session/door_session.h"
#include "session/session_clock.h"
#include "util/text_utils.h"

// Logs the caller off once his time is used up, and shows the time left, the event notice and the
// status line after a change of activity.
void check_time_limit() {
    DoorSession& s = door_session();
    if (s.time_limit_guard) return;
    // Held until the end, so that a check reached again from the output below returns at once.
    s.time_limit_guard = true;
    if ((s.mode_letter == '-' || s.mode_letter == 'N') && !chat_active() && time_left() <= 0 &&
        !s.disconnect_flag) {
        s.disconnect_flag = true;
        s.logged_off_by_door = true;
        new_line();
        log_event("Time Limit Exceeded!", true);
    }
    s.time_limit_guard = false;
}

void time_status() {
    display_yellow("(");
    display_red(time_without_limit() ? std::string("no limit")
                                     : int_to_text(time_left()) + " left");
    display_yellow(") ");
}

void show_event_notice(std::int16_t minutes_to_event) {
    new_line();
    display_line("Time limit reduced because an event is scheduled in " +
                 int_to_text(minutes_to_event) + " minutes.");
}

void set_activity(char code) {
    DoorSession& s = door_session();
    // A repeated code stops here, as when the chat sets '7' before each key; a new one samples the
    // clock while the old code still stands.
    if (code == s.activity_code) return;
    sample_clock();
    s.activity_code = code;
    status_line(STATUS_NORMAL);
}
