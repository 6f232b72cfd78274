// SPDX-License-Identifier: MIT
#include "io/carrier_watch.h"

#include <string>

#include "io/caller_output.h"
#include "io/event_log.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace {

constexpr std::int32_t CARRIER_GRACE_MS = 2000;
constexpr std::int32_t SPEED_DRAIN_MS = 5000;

bool carrier_guard = false;

// Clears the guard on every way out, also when the log-off path throws.
struct GuardScope {
    bool& guard;
    explicit GuardScope(bool& g) : guard(g) { guard = true; }
    ~GuardScope() { guard = false; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
};

}  // namespace

void check_carrier() {
    if (carrier_guard) return;
    GuardScope scope(carrier_guard);
    DoorSession& s = door_session();
    if (s.local_caller || com_carrier() || s.disconnect_flag || s.closing_done) return;
    // A drop shorter than the grace is forgiven; a line that is gone cannot come back.
    if (!com_line_gone()) {
        delay_ms(CARRIER_GRACE_MS);
        if (com_carrier()) return;
    }
    if (s.mode_letter == '-' || s.mode_letter == 'N') {
        new_line();
        log_event("Carrier Lost ...", true);
    }
    s.disconnect_flag = true;
}

void idle_timeout() {
    new_line();
    log_event("Keyboard Time Expired!", true);
    door_session().disconnect_flag = true;
    door_session().logged_off_by_door = true;
}

void time_warning(int minutes) {
    display_red("Warning: Automatic disconnect in (");
    display_green(int_to_text(static_cast<std::int16_t>(minutes)));
    display_red(") minute");
    display_line(minutes == 1 ? "!" : "s!");
}

void hang_up() {
    DoorSession& s = door_session();
    com_drain();
    // The wait lets a modem that buffers at another speed send its last bytes; a caller at
    // the local console has no modem, and a line its host hung up has no caller left.
    if (!s.local_caller && !com_line_gone() && s.pcbsys.connect_speed() != s.pcbsys.port_speed()) {
        delay_ms(SPEED_DRAIN_MS);
    }
    com_lower_dtr();
}

void go_off_hook() {
    DoorSession& s = door_session();
    // Only a modem has a hook: not a local caller, nor a socket, pipe or pty, nor a line
    // whose host hung it up.
    if (s.local_caller || !com_has_modem_control() || com_line_gone()) return;
    new_line();
    console_out_write("Going Off-Hook ...");
    new_line();
    s.ignore_cts = true;
    com_lower_dtr();
    delay_ms(800);
    com_raise_dtr();
    delay_ms(200);
    com_send("\r");
    com_drain();
    delay_ms(100);
    com_send(s.bbs.offhook_command + "\r");
    com_drain();
    delay_ms(500);
    com_lower_dtr();
}

void reset_carrier_watch() {
    carrier_guard = false;
}
