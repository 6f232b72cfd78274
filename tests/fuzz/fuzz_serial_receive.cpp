// SPDX-License-Identifier: MIT
// Arbitrary bytes from a remote caller, on a plain or a telnet line, into the serial driver's
// receive side in either mode: the receive ring must hold exactly what a simple model of the
// driver keeps of what the line's key reader passes on (the UART driver: the pause character
// pauses, any byte after it resumes and is lost, Ctrl-K stops output, 227 and bytes beyond 3000 are
// dropped; the BIOS services: the first 3000 bytes as they are), its positions stay within 1..3000,
// and nothing hangs.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/serial_port.h"
#include "platform/line/host_line.h"
#include "platform/line/telnet_filter.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"

namespace {

constexpr std::size_t MAX_INPUT = 6000;  // within the socket's buffer, so one send takes it all

struct Model {
    std::string kept;
    bool paused = false;
    bool aborted = false;
};

Model direct_model(const std::vector<std::uint8_t>& data, std::uint8_t pause_char) {
    Model m;
    for (std::uint8_t b : data) {
        if (m.paused) {
            m.paused = false;
        } else if (b == pause_char) {
            m.paused = true;
        } else if (b == 11) {
            m.aborted = true;
        } else if (b != CARRIER_LOST_KEY && m.kept.size() < RING_SIZE) {
            m.kept += static_cast<char>(b);
        }
    }
    return m;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = input[0];
    std::vector<std::uint8_t> bytes(input + 1, input + std::min(size, MAX_INPUT + 1));
    const bool telnet = options & 1;
    const ComMode mode = (options & 2) ? DIRECT_MODE : BIOS_MODE;
    const std::uint8_t pause_char = (options & 4) ? PAUSE_NONE : PAUSE_XOFF;

    static int caller = -1;
    static int door = -1;
    if (caller < 0) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
        caller = sv[0];
        door = sv[1];
        int big = 1 << 16;
        ::setsockopt(door, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        ::setsockopt(caller, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    }
    std::string address = "fd:" + std::to_string(door) + (telnet ? ",telnet" : "");
    ::setenv("JAMCOM1", address.c_str(), 1);

    reset_door_session();
    reset_caller_io();
    reset_com_port();
    door_session().local_caller = false;
    ComPort& port = com_port_state();
    port.mode = mode;
    if (!com_open(0)) std::abort();

    // What the caller's data is once the telnet layer has had it.
    std::vector<std::uint8_t> data = bytes;
    if (telnet) {
        platform::TelnetFilter f;
        platform::telnet_start(f);
        std::string replies;
        std::size_t n = platform::telnet_receive(f, bytes, data.data(), replies);
        data.resize(n);
    }
    // And once the line has taken the terminal's sequences out of it (the end of the data
    // stays held: nothing waits out the ESC wait here).
    platform::CallerKeys keys;
    std::vector<std::uint8_t> typed(data.size() + 1);
    typed.resize(platform::caller_keys_take(keys, data, typed.data(), 0));
    data = typed;

    if (!bytes.empty() &&
        ::send(caller, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    com_set_pause_char(pause_char);
    // The UART driver takes everything in one interrupt; the BIOS services a byte per poll.
    const std::size_t polls = mode == DIRECT_MODE ? 2 : data.size() + 1;
    for (std::size_t i = 0; i < polls; ++i) {
        com_char_ready();
        check(port.rx.count >= 0 && port.rx.count <= static_cast<std::int16_t>(RING_SIZE));
        check(port.rx.read_position >= 1 && port.rx.read_position <= RING_SIZE);
        check(port.rx.write_position >= 1 && port.rx.write_position <= RING_SIZE);
    }

    std::string kept;
    while (port.rx.count > 0) kept += static_cast<char>(ring_take(port.rx));
    if (mode == DIRECT_MODE) {
        Model m = direct_model(data, pause_char);
        check(kept == m.kept);
        check(port.paused == m.paused);
        check(!m.aborted || caller_io().line_counter == ABORT_LINES);
    } else {
        std::string first(data.begin(),
                          data.begin() + std::min<std::size_t>(data.size(), RING_SIZE));
        check(kept == first);
    }

    // The door's replies and anything it sent are read away for the next run.
    char sink[8192];
    while (::recv(caller, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    reset_com_port();
    return 0;
}
