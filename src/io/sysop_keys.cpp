// SPDX-License-Identifier: MIT
#include "io/sysop_keys.h"

#include <string>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/event_log.h"
#include "io/local_screen.h"
#include "io/node_status.h"
#include "io/sysop_chat.h"
#include "platform/process/host_process.h"
#include "session/caller_io_state.h"
#include "session/caller_log.h"
#include "session/door_session.h"
#include "session/session_clock.h"

namespace {

constexpr std::int32_t FIVE_MINUTES = 300;  // seconds, for the up and down arrows
constexpr std::size_t MACRO_COUNT = 10;

PcbSysImage& pcbsys() {
    return door_session().pcbsys;
}

// A two-character switch: "-1" becomes " 0", anything else "-1".
void toggle_printer() {
    pcbsys().set_printer_flag(!pcbsys().printer_flag());
}
void toggle_page_bell() {
    pcbsys().set_page_bell_flag(!pcbsys().page_bell_flag());
}
void toggle_caller_alarm() {
    pcbsys().set_caller_alarm_flag(!pcbsys().caller_alarm_flag());
}
void toggle_display() {
    set_local_display(!pcbsys().display_flag());
}

void log_caller_off() {
    door_session().disconnect_flag = true;
    new_line();
    log_event("Automatic Disconnect Completed!", true);
}

// The chat and the node display take the caller's screen: the prompt he was at is asked
// again, never answered for him.
void chat_then_ask_again() {
    sysop_chat();
    screen_taken_by_operator();
}

void node_status_then_ask_again() {
    node_status();
    screen_taken_by_operator();
}

void more_time() {
    adjust_credit(FIVE_MINUTES);
}
void less_time() {
    adjust_credit(-FIVE_MINUTES);
}

void toggle_printer_echo() {
    caller_io().printer_echo = !caller_io().printer_echo;
}

void toggle_debug_file() {
    if (caller_io().file_output) {
        close_debug_file();
    } else {
        open_debug_file();
    }
}

// The operator's next-call flag: the key's letter, or a space when it already holds it.
void toggle_next_flag(char letter) {
    pcbsys().set_sysop_next_flag(pcbsys().sysop_next_flag() == letter ? ' ' : letter);
}
void toggle_exit_next() {
    toggle_next_flag('X');
}
void toggle_not_next() {
    toggle_next_flag('N');
}

// The stack position and the free heap, on the local screen only.
void memory_diagnostic() {
    local_write(std::to_string(platform::stack_position()) + "/" +
                std::to_string(platform::heap_free_bytes()) + "\r\n");
}

void nothing() {}

struct SysopKeyAction {
    std::uint8_t scan_code;
    void (*action)();
    int status_type;  // the status-line layout drawn after the action
};

constexpr SysopKeyAction SYSOP_KEYS[] = {
    {61, toggle_printer, STATUS_NORMAL},              // F3
    {62, toggle_page_bell, STATUS_NORMAL},            // F4
    {63, sysop_shell, STATUS_NORMAL},                 // F5
    {65, toggle_caller_alarm, STATUS_NORMAL},         // F7
    {66, log_caller_off, STATUS_NORMAL},              // F8
    {67, toggle_display, STATUS_NORMAL},              // F9
    {68, chat_then_ask_again, STATUS_NORMAL},         // F10
    {72, more_time, STATUS_NORMAL},                   // up arrow
    {80, less_time, STATUS_NORMAL},                   // down arrow
    {71, nothing, STATUS_KEY_HELP},                   // Home
    {73, nothing, STATUS_AREAS},                      // PgUp
    {81, nothing, STATUS_CALLER},                     // PgDn
    {23, input_from_file, STATUS_NORMAL},             // Alt-I
    {25, toggle_printer_echo, STATUS_NORMAL},         // Alt-P
    {33, toggle_debug_file, STATUS_NORMAL},           // Alt-F
    {45, toggle_exit_next, STATUS_NORMAL},            // Alt-X
    {48, memory_diagnostic, STATUS_NORMAL},           // Alt-B
    {49, toggle_not_next, STATUS_NORMAL},             // Alt-N
    {50, node_status_then_ask_again, STATUS_NORMAL},  // Alt-M
};

// Shift-F1 to Shift-F10 type the BBS's function-key macros 1 to 10.
constexpr std::uint8_t FIRST_MACRO_SCAN = 84;

void type_macro(std::size_t number) {
    const Text<255>& macro = door_session().bbs.function_key_texts[number - 1];
    caller_io().key_buffer = macro + "\r";  // cut to the buffer's 128
}

}  // namespace

void sysop_key_pressed() {
    sysop_key(local_read_key());
}

void sysop_key(std::uint8_t scan_code) {
    int status_type = STATUS_NORMAL;
    if (scan_code >= FIRST_MACRO_SCAN && scan_code < FIRST_MACRO_SCAN + MACRO_COUNT) {
        type_macro(scan_code - FIRST_MACRO_SCAN + 1u);
    } else {
        for (const SysopKeyAction& key : SYSOP_KEYS) {
            if (key.scan_code == scan_code) {
                key.action();
                status_type = key.status_type;
                break;
            }
        }
    }
    status_line(status_type);
}
