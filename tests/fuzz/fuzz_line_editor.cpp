// SPDX-License-Identifier: MIT
// Any key bytes typed into the line editor: it must never crash or overrun, the line never
// exceeds its maximum length, filtered characters never enter it, and an answer read with
// read_answer is upper-cased.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/caller_input.h"
#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/node_status.h"
#include "io/serial_port.h"
#include "io/sysop_chat.h"
#include "platform/console/host_keyboard.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"

namespace {

bool filtered(std::uint8_t c) {
    return c <= 7 || (c >= 10 && c <= 12) || (c >= 14 && c <= 26) || c == 30 ||
           (c >= 128 && c <= 168) || (c >= 224 && c <= 246) || (c >= 251 && c <= 254);
}

void check_line(std::string_view line, std::size_t max_length, bool accept_all, bool upper) {
    if (line == std::string_view("\xE3", 1)) return;  // the session ended
    if (line.size() > max_length) std::abort();
    for (char ch : line) {
        auto c = static_cast<std::uint8_t>(ch);
        if (!accept_all && filtered(c)) std::abort();
        if (upper && c >= 'a' && c <= 'z') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    reset_door_session();
    reset_caller_io();
    reset_com_port();
    reset_carrier_watch();
    reset_sysop_chat();
    reset_node_status();
    platform::reset_host_keyboard();
    platform::reset_wait_sources();
    reset_local_screen();

    DoorSession& s = door_session();
    s.pcbsys = initial_pcbsys_image();
    s.mode_letter = 'K';
    const std::uint8_t options = data[0];
    s.bbs.accept_all_chars = (options & 1) != 0;
    s.ansi_graphics = (options & 2) != 0;
    if (options & 4) s.user.set_door_flags(QUICK_ANSWER_FLAG);
    const bool through_read_answer = (options & 8) != 0;
    CallerIoState& io = caller_io();
    io.allowed_set = (options & 16) ? std::string_view("N") : DEFAULT_ALLOWED_SET;
    const int max_length = 1 + data[1] % 255;
    data += 2;
    size -= 2;

    // Rounds of at most 127 keys, each closed by Enter so that every round ends.
    while (size > 0) {
        std::size_t n = size < 127 ? size : 127;
        io.key_buffer = std::string_view(reinterpret_cast<const char*>(data), n);
        io.key_buffer.push_back('\r');
        io.line_counter = 0;
        if (through_read_answer) {
            read_answer(max_length % 40);
            check_line(io.command_line, 255, s.bbs.accept_all_chars, true);
        } else {
            Text<255> line;
            input_line(line, max_length);
            check_line(line, static_cast<std::size_t>(max_length), s.bbs.accept_all_chars, false);
        }
        data += n;
        size -= n;
    }
    return 0;
}
