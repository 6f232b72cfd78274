// SPDX-License-Identifier: MIT
// The serial driver: the caller's line seen as the PC's serial port, in one of two modes
// fixed for the run. DIRECT_MODE is the door's own interrupt-driven UART driver with a
// transmit and a receive ring; BIOS_MODE sends and polls byte by byte through the serial
// services. When the caller sits at the local console no line is opened: nothing is sent,
// nothing received, and carrier is always present.
//
// The line itself is a platform::HostLine named by JAMCOM1 / JAMCOM2 (stdio when unset). The
// "interrupt" of DIRECT_MODE (the receive and transmit services) runs after every idle wait
// and whenever the foreground kicks, asks for a byte or drains: the program stays
// single-threaded, so the foreground's interrupts-off sections need no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/door_charset.h"

namespace platform {
struct HostLine;
}

enum ComMode : std::uint8_t { BIOS_MODE, DIRECT_MODE };

inline constexpr std::uint16_t RING_SIZE = 3000;
// com_send waits above this many queued bytes until no more than COM_LOW_WATER are queued.
inline constexpr std::int16_t COM_HIGH_WATER = 2700;
inline constexpr std::int16_t COM_LOW_WATER = 2400;
inline constexpr std::uint8_t PAUSE_XOFF = 19;   // Ctrl-S pauses output
inline constexpr std::uint8_t PAUSE_NONE = 255;  // while waiting for a key, 19 is a key
inline constexpr std::uint16_t NO_UART = 0xFFFF;

// Modem control register bits.
inline constexpr std::uint8_t MCR_DTR = 0x01;
inline constexpr std::uint8_t MCR_RTS = 0x02;
inline constexpr std::uint8_t MCR_OUT2 = 0x08;

// A queue of bytes addressed 1 to 3000; positions wrap from 3000 back to 1.
struct ByteRing {
    std::uint16_t write_position = 1;
    std::uint16_t read_position = 1;
    std::int16_t count = 0;
    std::array<std::uint8_t, RING_SIZE> data{};
};

void ring_clear(ByteRing& ring);
// Stores a byte; false (and nothing stored) when the ring holds 3000 bytes.
bool ring_store(ByteRing& ring, std::uint8_t byte);
// Takes the oldest byte; the ring must not be empty.
std::uint8_t ring_take(ByteRing& ring);

struct ComPort {
    ComMode mode = BIOS_MODE;
    bool door_echo = true;         // the door draws its own local copy of caller traffic
    std::int16_t port_number = 0;  // 0 = COM1, 1 = COM2, -1 = none
    std::uint16_t uart_base = NO_UART;
    std::uint8_t interrupt_vector = 0;
    std::uint8_t mask_bit = 0;
    bool vector_saved = false;  // a handler is installed; com_close puts the old one back
    std::uint8_t saved_line_control = 0;
    std::uint8_t saved_modem_control = 0;
    std::uint8_t saved_interrupt_enable = 0;
    std::uint8_t saved_mask = 0;
    std::uint8_t pause_char = PAUSE_XOFF;
    bool paused = false;
    bool transmit_busy = false;  // re-entry guard of the transmit service
    bool receive_busy = false;   // and of the receive service (a Ctrl-K runs abort_output)
    ByteRing rx;
    ByteRing tx;
    platform::HostLine* line = nullptr;  // the caller's line; null for a local caller
    // BIOS_MODE with the port driver showing the traffic: bytes of an escape sequence shown
    // raw so far (0: none under way), which the door rubs out once the sequence ends.
    int shown_sequence = 0;
    bool bios_sending = false;  // a BIOS_MODE send waits for room on the line
    // Output stood still for the keyboard time-out (or, once the visit is ending, a moment):
    // the caller counts as gone, without carrier, and further output is dropped.
    bool output_stood_still = false;
    bool line_tried = false;  // com_open (or a fatal error's last words) opened the line or tried
};

ComPort& com_port_state();
// Start values; a line the driver opened is closed (program start and tests).
void reset_com_port();

// Opens the caller's line of the port (JAMCOM1 for 0, JAMCOM2 for 1) unless the caller is
// local, and moves the local console off standard error unless that line is standard input
// and output. False when the line cannot be opened: the door's fatal "Can't open: " with
// com_line_name follows.
[[nodiscard]] bool com_open(std::int16_t port_number);
// The caller's line of the port as its address names it, without a telnet ending.
std::string com_line_name(std::int16_t port_number);
// The caller's character set on his line: cp437 and utf8 as named; auto asks his terminal,
// waiting in the idle wait up to a second for its answer (cp437 without one). Nothing for a
// local caller: the operator's console is never asked.
void com_choose_charset(Charset charset);
// The line address of a port: the one the command line or drop file named for the caller
// (DoorSession::caller_line), else the environment's (JAMCOM1, JAMCOM2); without its telnet
// ending under --no-telnet.
std::string caller_line_address(std::int16_t port_number);
// A fatal error before com_open: opens the caller's line of the port known so far in
// BIOS_MODE, so that he is told the door is returning him; a line that cannot be opened is
// passed over. Nothing for a local caller or once a line was opened or tried.
void com_open_for_last_words();
// Stops the driver and puts back what it changed; the mode is BIOS_MODE afterwards, so a
// second call does nothing. The line stays usable for BIOS_MODE sends (a fatal error's last
// lines); it is closed, its terminal modes restored, when the program ends.
void com_close();
// Sets the pause character to Ctrl-S, then sends or queues every byte.
void com_send(std::string_view text);
// The next received byte; waits while carrier is present; CARRIER_LOST_KEY without carrier.
std::uint8_t com_receive();
bool com_char_ready();
// Carrier detect; true for a local caller and for a line the door has not opened yet.
bool com_carrier();
// A remote caller is on an open line with carrier: someone who reads what the door sends.
bool com_caller_on_line();
// Waits until queued output has left (DIRECT_MODE).
void com_drain();
// Waits until no more than count bytes are queued (DIRECT_MODE).
void com_wait_queued_at_most(std::int16_t count);
void com_lower_dtr();
void com_raise_dtr();
// Runs the receive and transmit services once from the foreground while output is queued.
void com_kick();
// Bytes queued for transmission (only DIRECT_MODE queues).
std::int16_t com_transmit_count();
// Empties the transmit ring at once: queued bytes are never sent.
void com_flush_transmit();
void com_set_pause_char(std::uint8_t pause_char);

// The "interrupt" of DIRECT_MODE: the receive service while bytes wait, then the transmit
// service. Runs after every idle wait; nothing in BIOS_MODE or without a line.
void com_service();

// Carrier cannot come back: the host hung the caller's line up, or output to him stood still
// for the keyboard time-out. The waits that exist for a real modem have nothing to wait for.
bool com_line_gone();
// The line has a modem whose DTR and carrier are real (a serial port), with a hook to take
// off; a socket, pipe or pty has none.
bool com_has_modem_control();
