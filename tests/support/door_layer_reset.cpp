// SPDX-License-Identifier: MIT
#include "support/door_layer_reset.h"

#include <optional>

#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/node_status.h"
#include "io/serial_port.h"
#include "io/sysop_chat.h"
#include "platform/console/host_keyboard.h"
#include "platform/dos/dos_clock.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/caller_log.h"
#include "session/door_session.h"
#include "util/dos_file_services.h"

// Runs one reset after another over state that outlives a single door session. The calls take no
// session object, so what they clear is shared by the process; a module that gains such state
// needs its reset added here.
void reset_door_layer() {
    close_debug_file();
    reset_caller_log();
    reset_node_status();
    reset_door_session();
    reset_caller_io();
    reset_com_port();
    reset_carrier_watch();
    reset_sysop_chat();
    platform::reset_host_keyboard();
    platform::reset_wait_sources();
    reset_local_screen();
    reset_file_services();
    platform::set_test_clock(std::nullopt);
}
