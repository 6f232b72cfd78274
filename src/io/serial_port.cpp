#include "io/serial_port.h"

#include "door/door_session.h"
#include "io/caller_io_state.h"

namespace {

ComPort port;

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
bool line_open() {
    return !door_session().local_caller && port.line != nullptr;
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
    port = ComPort{};
}

void com_open(std::int16_t port_number) {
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
    com_raise_dtr();
    // A remote caller's line (DIRECT_MODE's handler, BIOS_MODE's polling) is opened here
    // once the host line exists; a local caller opens nothing.
}

void com_close() {
    if (port.mode == DIRECT_MODE && port.uart_base != NO_UART && port.vector_saved) {
        com_drain();
        port.vector_saved = false;
    }
    port.mode = BIOS_MODE;
}

// Until a host line is given to the driver (line is null) there is nothing to send to,
// nothing to receive and, for a remote caller, no carrier; a local caller always has carrier.
void com_send(std::string_view text) {
    port.pause_char = PAUSE_XOFF;
    if (!line_open() || text.empty()) return;
}

std::uint8_t com_receive() {
    if (com_char_ready()) return ring_take(port.rx);
    return CARRIER_LOST_KEY;
}

bool com_char_ready() {
    return line_open() && port.rx.count > 0;
}

bool com_carrier() {
    return door_session().local_caller || line_open();
}

void com_drain() {}

void com_lower_dtr() {}

void com_raise_dtr() {}

void com_kick() {}

std::int16_t com_transmit_count() {
    return port.tx.count;
}

void com_flush_transmit() {
    ring_clear(port.tx);
}

void com_set_pause_char(std::uint8_t pause_char) {
    port.pause_char = pause_char;
}
