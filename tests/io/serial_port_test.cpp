#include "io/serial_port.h"

#include "io/caller_input.h"
#include "io_test_env.h"

namespace {

class SerialPortTest : public io_test::IoTest {};

TEST_F(SerialPortTest, RingPositionsRunFrom1To3000AndWrap) {
    ByteRing ring;
    EXPECT_EQ(ring.read_position, 1);
    EXPECT_EQ(ring.write_position, 1);
    for (int i = 0; i < 3000; ++i) EXPECT_TRUE(ring_store(ring, static_cast<std::uint8_t>(i)));
    EXPECT_FALSE(ring_store(ring, 0xAA)) << "the 3001st byte is dropped";
    EXPECT_EQ(ring.count, 3000);
    EXPECT_EQ(ring.write_position, 1);
    EXPECT_EQ(ring_take(ring), 0);
    EXPECT_EQ(ring.read_position, 2);
    EXPECT_TRUE(ring_store(ring, 0x55));
    EXPECT_EQ(ring.write_position, 2);
    for (int i = 1; i < 3000; ++i) EXPECT_EQ(ring_take(ring), static_cast<std::uint8_t>(i));
    EXPECT_EQ(ring_take(ring), 0x55);
    EXPECT_EQ(ring.count, 0);
    ring_clear(ring);
    EXPECT_EQ(ring.read_position, 1);
    EXPECT_EQ(ring.write_position, 1);
}

TEST_F(SerialPortTest, ALocalCallerOpensNothing) {
    DoorSession& s = door_session();
    s.com_port = 1;
    com_open(s.com_port);
    ComPort& port = com_port_state();
    EXPECT_EQ(s.com_port, -1);
    EXPECT_EQ(port.port_number, -1);
    EXPECT_EQ(port.uart_base, 0x3F8);
    EXPECT_EQ(port.line, nullptr);
    EXPECT_TRUE(com_carrier());
    EXPECT_FALSE(com_char_ready());
    com_send("nothing goes anywhere");
    EXPECT_EQ(com_transmit_count(), 0);
    EXPECT_EQ(port.pause_char, PAUSE_XOFF);
    com_drain();
    com_lower_dtr();
    com_raise_dtr();
    com_close();
    com_close();
    EXPECT_EQ(port.mode, BIOS_MODE);
}

TEST_F(SerialPortTest, ARemotePortChoosesItsHardware) {
    door_session().local_caller = false;
    com_open(1);
    EXPECT_EQ(com_port_state().port_number, 1);
    EXPECT_EQ(com_port_state().uart_base, 0x2F8);
    EXPECT_EQ(com_port_state().interrupt_vector, 0x0B);
    EXPECT_EQ(com_port_state().mask_bit, 0x08);
}

TEST_F(SerialPortTest, TheCallerMayType19WhileTheDoorWaitsForAKey) {
    type_local("k");
    EXPECT_EQ(get_key(), 'k');
    EXPECT_EQ(com_port_state().pause_char, PAUSE_NONE);
    com_send("x");
    EXPECT_EQ(com_port_state().pause_char, PAUSE_XOFF);
}

}  // namespace
