// SPDX-License-Identifier: MIT
#include "io/serial_port.h"

#include <algorithm>
#include <string>

#include "io/caller_output.h"
#include "io/event_log.h"
#include "io/local_screen.h"
#include "io/time_limit.h"
#include "platform/line/host_line.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/date_time.h"

namespace {

ComPort port;

constexpr std::uint8_t CTRL_K = 11;
constexpr std::uint8_t ESC = 27;
constexpr std::uint8_t HIGH_BIT_OFF = 0x7F;
// One receive service takes at most this many bytes, so that a caller who floods the line
// cannot keep the door inside its interrupt.
constexpr int MAX_BYTES_PER_SERVICE = 8192;
// How long the auto choice waits for the caller's terminal to say where its cursor is.
constexpr std::int32_t PROBE_ANSWER_MS = 1000;

// The hardware of COM1 and COM2: UART base, interrupt vector, 8259 mask bit.
struct PortHardware {
    std::uint16_t base;
    std::uint8_t vector;
    std::uint8_t mask_bit;
};
constexpr PortHardware COM1_HARDWARE{0x3F8, 0x0C, 0x10};
constexpr PortHardware COM2_HARDWARE{0x2F8, 0x0B, 0x08};

void choose_hardware(std::int16_t port_number) {
    const PortHardware* hw = nullptr;
    if (port_number == 0 || port_number == -1) hw = &COM1_HARDWARE;
    if (port_number == 1) hw = &COM2_HARDWARE;
    if (hw == nullptr) return;  // COM3 and up keep what they had
    port.uart_base = hw->base;
    port.interrupt_vector = hw->vector;
    port.mask_bit = hw->mask_bit;
}

// No line is opened for a caller at the local console, and none exists before one is given.
bool have_line() {
    return !door_session().local_caller && port.line != nullptr &&
           platform::line_is_open(*port.line);
}

bool clear_to_send() {
    if (door_session().ignore_cts || !platform::line_has_modem_control(*port.line)) return true;
    return platform::line_modem_status(*port.line).cts;
}

// Output that cannot move (paused by a caller who never resumes, CTS held low, a caller who
// reads nothing) is given up once it has stood still for the keyboard time-out, measured from
// the first moment it stopped moving, across calls: only bytes that leave restart the clock.
// The caller then counts as gone for the rest of the run, as after a lost carrier, and
// whatever is sent later is dropped at once. Without a keyboard time-out the door waits as
// long as the caller stays on line; output to a line its host hung up is dropped at once.
std::int32_t stalled_since = -1;
// Once the visit is ending, output that has stood still this long is given up: closing lines
// to a caller who stopped reading must not keep the BBS waiting.
constexpr std::int32_t CLOSING_STALL_MS = 2000;

void give_up_output() {
    port.paused = false;
    ring_clear(port.tx);
    platform::line_drop_output(*port.line);
    stalled_since = -1;
    port.output_stood_still = true;
}

void output_moved() {
    stalled_since = -1;
}

// True when blocked output should be given up now.
bool output_blocked_too_long() {
    if (platform::line_hung_up_by_host(*port.line)) return true;
    const std::int32_t now = millis_now();
    if (stalled_since < 0 || now < stalled_since) stalled_since = now;  // midnight went by
    // The line may have stood still for longer, since the caller stopped reading: bytes it
    // holds from before (the door's replies to his terminal, a screen's last lines) count from
    // the last one he took, not from this send (an idle bell at a prompt).
    const std::int64_t stood =
        std::max<std::int64_t>(now - stalled_since, platform::line_output_stood_ms(*port.line));
    if (door_session().disconnect_flag && stood >= CLOSING_STALL_MS) return true;
    const std::int16_t limit = door_session().bbs.inactivity_minutes;
    return limit > 0 && stood >= static_cast<std::int64_t>(limit) * 60000;
}

// A wait for output that is not moving still watches the time limit, which may end the visit
// (and then gives the stalled output up soon after).
void supervise_output_wait() {
    if (stalled_since >= 0) check_time_limit();
}

// The transmit service: writes what the line takes from the transmit ring, as an 8250 with a
// transmit FIFO would, while output is not paused and CTS allows.
void transmit_service() {
    if (port.transmit_busy) return;
    port.transmit_busy = true;
    bool moved = false;
    while (port.tx.count > 0 && !port.paused && clear_to_send()) {
        std::size_t from = port.tx.read_position - 1u;
        std::size_t run =
            std::min<std::size_t>(static_cast<std::size_t>(port.tx.count), RING_SIZE - from);
        static std::array<char, RING_SIZE> fifo;
        std::copy_n(port.tx.data.begin() + static_cast<std::ptrdiff_t>(from), run, fifo.begin());
        std::size_t sent = platform::line_write(*port.line, std::string_view(fifo.data(), run));
        if (sent == 0) break;
        moved = true;
        port.tx.read_position = static_cast<std::uint16_t>(port.tx.read_position + sent);
        if (port.tx.read_position > RING_SIZE) port.tx.read_position = 1;
        port.tx.count = static_cast<std::int16_t>(port.tx.count - static_cast<int>(sent));
        if (sent < run) break;
    }
    if (port.tx.count == 0) {
        ring_clear(port.tx);
        output_moved();
    } else if (moved) {
        output_moved();
    } else if (output_blocked_too_long()) {
        give_up_output();
    }
    port.transmit_busy = false;
}

void receive_byte(std::uint8_t byte) {
    if (port.paused) {
        port.paused = false;  // any byte resumes output and is itself discarded
        com_kick();
        return;
    }
    if (byte == port.pause_char) {
        port.paused = true;
        return;
    }
    if (byte == CTRL_K) {
        abort_output();
        return;
    }
    if (byte == CARRIER_LOST_KEY) return;
    ring_store(port.rx, byte);  // a full ring drops it
}

// The receive service: every byte the line holds, one at a time, as the UART delivers them.
void receive_service() {
    if (port.receive_busy) return;
    port.receive_busy = true;
    for (int i = 0; i < MAX_BYTES_PER_SERVICE; ++i) {
        int byte = platform::line_read_byte(*port.line);
        if (byte < 0) break;
        receive_byte(static_cast<std::uint8_t>(byte));
    }
    port.receive_busy = false;
}

// BIOS_MODE with the port driver echoing (door_echo false): the driver shows every byte it
// moves on the local screen as a raw character.
void port_driver_shows(std::uint8_t byte) {
    if (!port.door_echo) local_write_char(static_cast<char>(byte));
}

// INT 14h AH=3, then AH=2 when data is ready: one received byte into the receive ring. A
// full ring takes nothing: the byte waits on the line (a flood waits there too, nothing lost).
void bios_poll() {
    if (port.rx.count >= static_cast<std::int16_t>(RING_SIZE)) return;
    int byte = platform::line_read_byte(*port.line);
    if (byte < 0) return;
    port_driver_shows(static_cast<std::uint8_t>(byte));
    ring_store(port.rx, static_cast<std::uint8_t>(byte));
}

bool line_carrier() {
    return platform::line_modem_status(*port.line).carrier;
}

// The port driver showed an escape sequence raw; once its final letter has gone the door
// rubs out as many characters as the sequence had.
void rub_out_shown_sequence(std::uint8_t byte) {
    if (byte == ESC) {
        port.shown_sequence = 1;
        return;
    }
    if (port.shown_sequence == 0) return;
    ++port.shown_sequence;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
        for (int i = 0; i < port.shown_sequence; ++i) local_write("\b \b");
        port.shown_sequence = 0;
    }
}

// INT 14h AH=1 for each byte: the bytes leave as the line takes them.
void bios_send(std::string_view text) {
    if (!port.door_echo) {
        for (char c : text) {
            port_driver_shows(static_cast<std::uint8_t>(c));
            rub_out_shown_sequence(static_cast<std::uint8_t>(c));
        }
    }
    // A nested send (the time limit's message from inside this wait) must not end the outer
    // wait's claim on the line's room.
    const bool outer_sending = port.bios_sending;
    port.bios_sending = true;
    while (!text.empty() && !port.output_stood_still) {
        std::size_t sent = platform::line_write(*port.line, text);
        text.remove_prefix(sent);
        if (sent > 0) output_moved();
        if (text.empty()) break;
        if (sent == 0 && output_blocked_too_long()) {
            give_up_output();
            break;
        }
        supervise_output_wait();
        give_up_time();
    }
    port.bios_sending = outer_sending;
}

// Waits, kicking the transmitter, until no more than at_most bytes are queued.
void wait_for_room(std::int16_t at_most) {
    while (port.tx.count > at_most) {
        com_kick();
        if (port.tx.count <= at_most) break;
        supervise_output_wait();
        give_up_time();
    }
}

// Waits until the line has written what it gathered, with the same stall clock as the ring.
void wait_for_line_written() {
    platform::HostLine& line = *port.line;
    std::size_t left = platform::line_unsent(line);
    while (left > 0 && !port.output_stood_still) {
        std::size_t now_left = platform::line_flush(line);
        if (now_left == 0) break;
        if (now_left < left) {
            output_moved();
        } else if (output_blocked_too_long()) {
            give_up_output();
            break;
        }
        left = now_left;
        supervise_output_wait();
        give_up_time();
        left = std::min(left, platform::line_unsent(line));
    }
}

// The idle wait also wakes for room on the line while output waits for it.
bool output_waiting_for_room() {
    if (port.bios_sending) return true;
    return port.mode == DIRECT_MODE && port.tx.count > 0 && !port.paused && have_line() &&
           clear_to_send();
}

// The console cannot share standard input and output with the caller: it writes to standard
// error while the caller's line is stdio, and stays on the terminal otherwise.
void settle_console(bool caller_on_stdio) {
    // A console the door offers to doorspy alone stays so.
    if (!local_screen().started || local_screen().place == ConsolePlace::offered_only) return;
    ConsolePlace wanted =
        caller_on_stdio ? ConsolePlace::standard_error : ConsolePlace::standard_streams;
    local_screen_move(wanted);
}

bool open_line(std::int16_t port_number) {
    const std::string address = caller_line_address(port_number);
    platform::HostLine& line = platform::host_line();
    port.line_tried = true;
    if (!platform::line_open(line, address)) {
        settle_console(false);
        // No caller can be reached: nothing on the way out may wait for his carrier.
        door_session().disconnect_flag = true;
        return false;
    }
    port.line = &line;
    platform::line_set_output_queued(line, output_waiting_for_room);
    settle_console(line.is_stdio);
    return true;
}

}  // namespace

void ring_clear(ByteRing& ring) {
    ring.write_position = 1;
    ring.read_position = 1;
    ring.count = 0;
}

namespace {
std::uint16_t advance(std::uint16_t position) {
    return position >= RING_SIZE ? 1 : static_cast<std::uint16_t>(position + 1);
}
}  // namespace

bool ring_store(ByteRing& ring, std::uint8_t byte) {
    if (ring.count >= static_cast<std::int16_t>(RING_SIZE)) return false;
    ring.data[ring.write_position - 1] = byte;
    ring.write_position = advance(ring.write_position);
    ++ring.count;
    return true;
}

std::uint8_t ring_take(ByteRing& ring) {
    std::uint8_t byte = ring.data[ring.read_position - 1];
    ring.read_position = advance(ring.read_position);
    --ring.count;
    return byte;
}

ComPort& com_port_state() {
    return port;
}

void reset_com_port() {
    if (port.line != nullptr) {
        platform::set_after_wait_hook(nullptr);
        platform::reset_host_line();
    }
    port = ComPort{};
    stalled_since = -1;
}

std::string caller_line_address(std::int16_t port_number) {
    const DoorSession& s = door_session();
    const std::string& named = s.caller_line;
    std::string address =
        port_number >= 0 && !named.empty() ? named : platform::line_address_for_port(port_number);
    // --no-telnet: a BBS that relays the caller's bytes has taken telnet off them already.
    return s.no_telnet ? platform::line_address_without_telnet(address) : address;
}

std::string com_line_name(std::int16_t port_number) {
    return platform::line_address_without_telnet(caller_line_address(port_number));
}

bool com_open(std::int16_t port_number) {
    DoorSession& s = door_session();
    if (s.local_caller) {
        s.com_port = -1;
        port_number = -1;
    }
    port.port_number = port_number;
    port.paused = false;
    choose_hardware(port_number);
    ring_clear(port.rx);
    ring_clear(port.tx);
    if (s.local_caller) {
        settle_console(false);  // a local caller opens no line: his console is the terminal
        return true;
    }
    if (!open_line(port_number)) return false;
    com_raise_dtr();
    if (port.mode == BIOS_MODE) return true;

    // The handler goes in and the port's registers as found are kept for com_close.
    port.saved_modem_control =
        static_cast<std::uint8_t>((port.line->dtr ? MCR_DTR : 0) | (port.line->rts ? MCR_RTS : 0));
    port.vector_saved = true;
    platform::set_after_wait_hook(com_service);
    ring_clear(port.rx);  // anything received during the set-up is dropped
    return true;
}

void com_choose_charset(Charset charset) {
    if (!have_line()) return;
    platform::HostLine& line = *port.line;
    if (charset != Charset::AUTO) {
        platform::line_set_charset(line, charset == Charset::UTF8 ? platform::CallerCharset::UTF8
                                                                  : platform::CallerCharset::CP437);
        return;
    }
    platform::line_probe_start(line);
    const std::int32_t start = millis_now();
    for (;;) {
        if (platform::line_probe_answered(line) || com_line_gone()) break;
        std::int32_t waited = millis_now() - start;
        if (waited < 0 || waited >= PROBE_ANSWER_MS) break;  // midnight ends the wait too
        give_up_time();
    }
    platform::line_probe_finish(line);
}

void com_open_for_last_words() {
    if (door_session().local_caller || port.line_tried) return;
    const std::string address = caller_line_address(door_session().com_port);
    platform::HostLine& line = platform::host_line();
    port.line_tried = true;
    if (!platform::line_open(line, address)) return;  // then the console alone has the words
    // Nobody waits for a probe's answer on the way out: auto stays code page 437.
    if (door_session().charset == Charset::UTF8)
        platform::line_set_charset(line, platform::CallerCharset::UTF8);
    port.mode = BIOS_MODE;
    port.line = &line;
    platform::line_set_output_queued(line, output_waiting_for_room);
    settle_console(line.is_stdio);
    com_raise_dtr();
}

void com_close() {
    // What BIOS_MODE sends is gathered by the line as well: it leaves before the door goes on.
    if (port.mode == BIOS_MODE && have_line()) wait_for_line_written();
    if (port.mode == DIRECT_MODE && port.uart_base != NO_UART && port.vector_saved) {
        com_drain();
        platform::set_after_wait_hook(nullptr);
        if (have_line()) {
            platform::line_set_dtr(*port.line, (port.saved_modem_control & MCR_DTR) != 0);
            platform::line_set_rts(*port.line, (port.saved_modem_control & MCR_RTS) != 0);
        }
        port.vector_saved = false;
    }
    port.mode = BIOS_MODE;
}

void com_send(std::string_view text) {
    port.pause_char = PAUSE_XOFF;
    if (!have_line() || text.empty() || port.output_stood_still) return;
    if (port.mode == BIOS_MODE) {
        bios_send(text);
        return;
    }
    if (port.tx.count > COM_HIGH_WATER) wait_for_room(COM_LOW_WATER);
    if (port.output_stood_still) return;  // given up while this send waited for room
    for (char c : text) ring_store(port.tx, static_cast<std::uint8_t>(c));
    com_kick();
}

std::uint8_t com_receive() {
    if (!have_line()) return CARRIER_LOST_KEY;
    if (port.mode == BIOS_MODE) {
        for (;;) {
            bios_poll();
            if (port.rx.count > 0) return ring_take(port.rx);
            if (!line_carrier()) return CARRIER_LOST_KEY;
            give_up_time();
        }
    }
    for (;;) {
        if (com_char_ready()) {
            std::uint8_t byte = ring_take(port.rx);
            if (door_session().strip_high_bit) byte &= HIGH_BIT_OFF;
            return byte;
        }
        give_up_time();
        if (!line_carrier()) {
            port.paused = false;
            com_kick();
            return CARRIER_LOST_KEY;
        }
    }
}

bool com_char_ready() {
    if (!have_line()) return false;
    if (port.mode == BIOS_MODE) {
        bios_poll();
    } else {
        com_service();
    }
    return port.rx.count > 0;
}

bool com_carrier() {
    if (door_session().local_caller) return true;
    // A line the door has not opened yet has its carrier, as the PC's port had before the
    // door took it over: a fatal error at start-up is no lost caller.
    if (port.line == nullptr) return true;
    if (!have_line() || port.output_stood_still) return false;
    if (port.mode == BIOS_MODE) bios_poll();
    return line_carrier();
}

bool com_caller_on_line() {
    return have_line() && com_carrier();
}

void com_drain() {
    if (port.mode != DIRECT_MODE || !have_line()) return;
    wait_for_room(0);
    if (port.tx.count == 0) wait_for_line_written();
}

void com_wait_queued_at_most(std::int16_t count) {
    if (port.mode != DIRECT_MODE || !have_line()) return;
    wait_for_room(count);
}

void com_lower_dtr() {
    if (!have_line()) return;
    platform::line_set_dtr(*port.line, false);
}

void com_raise_dtr() {
    if (!have_line()) return;
    platform::line_set_dtr(*port.line, true);
    platform::line_set_rts(*port.line, true);
}

void com_kick() {
    if (port.tx.count == 0 || !have_line()) return;
    receive_service();
    transmit_service();
}

void com_service() {
    if (port.mode != DIRECT_MODE || !port.vector_saved || !have_line()) return;
    receive_service();
    transmit_service();
}

std::int16_t com_transmit_count() {
    return port.tx.count;
}

void com_flush_transmit() {
    ring_clear(port.tx);
}

void com_set_pause_char(std::uint8_t pause_char) {
    port.pause_char = pause_char;
}

bool com_line_gone() {
    return have_line() && (port.output_stood_still || platform::line_hung_up_by_host(*port.line));
}

bool com_has_modem_control() {
    return have_line() && platform::line_has_modem_control(*port.line);
}
