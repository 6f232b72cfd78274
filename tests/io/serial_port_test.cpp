// SPDX-License-Identifier: MIT
#include "io/serial_port.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io_test_env.h"
#include "platform/line/host_line.h"
#include "util/date_time.h"

namespace {

constexpr std::uint8_t CTRL_K = 11;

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
    EXPECT_TRUE(com_open(s.com_port));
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

TEST_F(SerialPortTest, TheCallerMayType19WhileTheDoorWaitsForAKey) {
    type_local("k");
    EXPECT_EQ(get_key(), 'k');
    EXPECT_EQ(com_port_state().pause_char, PAUSE_NONE);
    com_send("x");
    EXPECT_EQ(com_port_state().pause_char, PAUSE_XOFF);
}

// A remote caller on a socketpair named by JAMCOM1 or JAMCOM2; the test holds the caller's end.
class RemoteLineTest : public io_test::IoTest {
  protected:
    void open_line(ComMode mode, std::int16_t port_number = 0, bool door_echo = true) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        caller_ = sv[0];
        door_fd_ = sv[1];
        variable_ = port_number == 0 ? "JAMCOM1" : "JAMCOM2";
        ::setenv(variable_.c_str(), ("fd:" + std::to_string(door_fd_)).c_str(), 1);
        DoorSession& s = door_session();
        s.local_caller = false;
        ComPort& port = com_port_state();
        port.mode = mode;
        port.door_echo = door_echo;
        ASSERT_TRUE(com_open(port_number));
        ASSERT_NE(port.line, nullptr);
    }

    void TearDown() override {
        reset_com_port();
        if (!variable_.empty()) ::unsetenv(variable_.c_str());
        if (caller_ >= 0) ::close(caller_);
        if (door_fd_ >= 0) ::close(door_fd_);
        caller_ = door_fd_ = -1;
        waits_ = 0;
        IoTest::TearDown();
    }

    void caller_types(std::string_view bytes) {
        ASSERT_EQ(::send(caller_, bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        // The door sees them at its next wait, once they have reached its end.
        platform::host_wait(200);
    }

    // What the caller has received so far.
    std::string caller_reads() {
        platform::line_flush(platform::host_line());  // what the door's next wait sends
        std::string got;
        char buffer[8192];
        for (;;) {
            ssize_t n = ::recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    void caller_hangs_up() {
        ::close(caller_);
        caller_ = -1;
    }

    int caller_ = -1;
    int door_fd_ = -1;
    std::string variable_;
};

TEST_F(RemoteLineTest, EachPortNamesItsLineAndItsHardware) {
    struct Case {
        std::int16_t port_number;
        std::uint16_t base;
        std::uint8_t vector;
        std::uint8_t mask_bit;
    };
    for (const Case& c : {Case{0, 0x3F8, 0x0C, 0x10}, Case{1, 0x2F8, 0x0B, 0x08}}) {
        open_line(BIOS_MODE, c.port_number);
        ComPort& port = com_port_state();
        EXPECT_EQ(port.port_number, c.port_number);
        EXPECT_EQ(port.uart_base, c.base);
        EXPECT_EQ(port.interrupt_vector, c.vector);
        EXPECT_EQ(port.mask_bit, c.mask_bit);
        com_send("hello");
        EXPECT_EQ(caller_reads(), "hello") << c.port_number;
        EXPECT_TRUE(com_carrier());
        EXPECT_FALSE(com_has_modem_control()) << "a socket has no hook";
        TearDown();
        IoTest::SetUp();
    }
}

// What the receive service does with each byte the caller sends, in the door's own driver.
TEST_F(RemoteLineTest, TheReceiveServiceTakesEachByteAsTheUartDriverDoes) {
    struct Case {
        const char* what;
        std::uint8_t pause_char;
        std::string typed;
        std::string keys;  // what is left in the receive ring, in order
        bool paused;
    };
    const Case cases[] = {
        {"plain bytes", PAUSE_XOFF, "abc", "abc", false},
        {"19 during output pauses", PAUSE_XOFF, "a\x13", "a", true},
        {"any byte resumes and is lost", PAUSE_XOFF, "\x13Zb", "b", false},
        {"19 at a key wait is a key", PAUSE_NONE, "\x13", "\x13", false},
        {"255 at a key wait pauses", PAUSE_NONE, "\xff", "", true},
        {"227 is dropped", PAUSE_XOFF, "a\xe3z", "az", false},
    };
    open_line(DIRECT_MODE);
    ComPort& port = com_port_state();
    for (const Case& c : cases) {
        port.paused = false;
        ring_clear(port.rx);
        com_set_pause_char(c.pause_char);
        caller_types(c.typed);
        com_service();
        std::string keys;
        while (port.rx.count > 0) keys += static_cast<char>(ring_take(port.rx));
        EXPECT_EQ(keys, c.keys) << c.what;
        EXPECT_EQ(port.paused, c.paused) << c.what;
    }
}

TEST_F(RemoteLineTest, TheIdleWaitDeliversTheInterrupt) {
    open_line(DIRECT_MODE);
    caller_types("xyz");
    platform::host_wait(10);
    EXPECT_EQ(com_port_state().rx.count, 3) << "no foreground call took the bytes";
    EXPECT_EQ(get_key(), 'x');
}

TEST_F(RemoteLineTest, CtrlKEmptiesTheTransmitQueueAndTheNextKeyIsEnter) {
    open_line(DIRECT_MODE);
    ComPort& port = com_port_state();
    port.paused = true;  // output held back, so the queue stays full
    com_send("queued, never to be sent");
    ASSERT_GT(com_transmit_count(), 0);
    port.paused = false;
    port.pause_char = PAUSE_NONE;  // Ctrl-K is taken the same at a key wait
    caller_types(std::string(1, static_cast<char>(CTRL_K)));
    com_service();
    EXPECT_EQ(com_transmit_count(), 0);
    EXPECT_EQ(caller_io().line_counter, ABORT_LINES);
    EXPECT_EQ(get_key(), '\r');
    EXPECT_EQ(caller_reads(), "");
}

TEST_F(RemoteLineTest, AFullReceiveRingKeepsTheFirst3000Bytes) {
    for (ComMode mode : {DIRECT_MODE, BIOS_MODE}) {
        open_line(mode);
        std::string flood;
        for (int i = 0; i < 3100; ++i) flood += static_cast<char>('a' + i % 26);
        caller_types(flood);
        for (int i = 0; i < 3200; ++i) com_char_ready();  // the BIOS polls a byte at a time
        ComPort& port = com_port_state();
        ASSERT_EQ(port.rx.count, 3000) << mode;
        std::string kept;
        while (port.rx.count > 0) kept += static_cast<char>(ring_take(port.rx));
        EXPECT_EQ(kept, flood.substr(0, 3000)) << mode;
        TearDown();
        IoTest::SetUp();
    }
}

TEST_F(RemoteLineTest, ReceivedBytesLoseBit7WhenTheCallerHasSevenBits) {
    open_line(DIRECT_MODE);
    door_session().strip_high_bit = true;
    caller_types("\xc1\x41");
    EXPECT_EQ(com_receive(), 0x41);
    EXPECT_EQ(com_receive(), 0x41);
}

// In BIOS mode a 227 from the caller is stored, and get_key takes it for no key.
TEST_F(RemoteLineTest, BiosModeKeeps227ForGetKeyToIgnore) {
    open_line(BIOS_MODE);
    caller_types("\xe3q");
    EXPECT_TRUE(com_char_ready());
    EXPECT_EQ(com_receive(), CARRIER_LOST_KEY);
    caller_types("\xe3q");
    EXPECT_EQ(get_key(), 'q');
}

TEST_F(RemoteLineTest, SendWaitsAbove2700QueuedBytesUntilAtMost2400) {
    struct Case {
        int queued;
        bool waits;
    };
    for (const Case& c : {Case{2700, false}, Case{2701, true}}) {
        open_line(DIRECT_MODE);
        ComPort& port = com_port_state();
        port.paused = true;
        for (int i = 0; i < c.queued; ++i) ring_store(port.tx, '.');
        int waits_when_resumed = -1;
        run_clock_fast(10, [&](int waits) {
            if (waits == 3) {
                EXPECT_GT(com_transmit_count(), COM_LOW_WATER);
                port.paused = false;
                waits_when_resumed = waits;
            }
        });
        com_send("!");
        if (c.waits) {
            EXPECT_EQ(waits_when_resumed, 3) << "com_send went on while the queue was full";
            EXPECT_LE(com_transmit_count(), COM_LOW_WATER + 1);
        } else {
            EXPECT_EQ(waits_when_resumed, -1) << c.queued;
            EXPECT_EQ(com_transmit_count(), c.queued + 1);
        }
        TearDown();
        IoTest::SetUp();
    }
}

TEST_F(RemoteLineTest, DrainWaitsForThePauseAndCloseTwiceIsOnce) {
    open_line(DIRECT_MODE);
    ComPort& port = com_port_state();
    EXPECT_TRUE(port.vector_saved);
    port.paused = true;
    com_send("held back");
    EXPECT_EQ(caller_reads(), "");
    run_clock_fast(10, [&](int waits) {
        if (waits == 5) port.paused = false;
    });
    com_drain();
    EXPECT_GE(waits_, 5);
    EXPECT_EQ(com_transmit_count(), 0);
    EXPECT_EQ(caller_reads(), "held back");

    com_close();
    EXPECT_EQ(port.mode, BIOS_MODE);
    EXPECT_FALSE(port.vector_saved);
    caller_types("k");
    platform::host_wait(0);
    EXPECT_EQ(port.rx.count, 0) << "the interrupt is still delivered after close";
    com_close();  // nothing left to restore
    EXPECT_EQ(port.mode, BIOS_MODE);
    // A fatal error's last lines still reach the caller through the BIOS services.
    display("Fatal");
    EXPECT_EQ(caller_reads(), "Fatal");
}

// A caller who stops reading: the door's side of the line holds only a few kilobytes.
void shrink_send_buffer(int fd) {
    int size = 1;  // the smallest the kernel allows
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

const std::string SCREEN_LINE(78, 'x');

// Output that cannot move (a caller who stops reading, or paused for ever) is measured once
// from the moment it stood still, across every send, not per call: at the keyboard time-out
// the caller counts as gone, the next line end ends the visit as a lost carrier without the
// grace, and later output is dropped at once.
TEST_F(RemoteLineTest, OutputStandingStillForTheKeyboardTimeOutLosesTheCaller) {
    for (ComMode mode : {BIOS_MODE, DIRECT_MODE}) {
        TearDown();
        SetUp();
        open_line(mode);
        shrink_send_buffer(door_fd_);
        DoorSession& s = door_session();
        s.mode_letter = '-';
        s.bbs.inactivity_minutes = 1;
        run_clock_fast(1000);
        std::int32_t start = millis_now();
        for (int i = 0; i < 1000 && com_carrier(); ++i) com_send(SCREEN_LINE);
        std::int32_t stood = millis_now() - start;
        EXPECT_FALSE(com_carrier()) << mode;
        EXPECT_GE(stood, 60000) << mode;
        EXPECT_LT(stood, 63000) << mode << ": the clock restarted at a send";
        EXPECT_TRUE(com_line_gone()) << mode;
        EXPECT_FALSE(s.disconnect_flag) << mode;

        sent();
        start = millis_now();
        new_line();
        for (int i = 0; i < 100; ++i) display_line(SCREEN_LINE);
        com_drain();
        EXPECT_LT(millis_now() - start, 500) << mode << ": no grace, no waits";
        EXPECT_TRUE(s.disconnect_flag) << mode;
        EXPECT_EQ(sent().find("\r\n\r\nCarrier Lost ...\r\n"), 0u) << mode;
        EXPECT_EQ(get_key(), CARRIER_LOST_KEY) << mode;
    }
}

// With a minute left, the time limit ends the visit while output waits for a caller who
// stops reading (also in the key wait's drain), long before a keyboard time-out of five
// minutes; the closing lines to him are then given up within moments.
TEST_F(RemoteLineTest, TheTimeLimitFiresWhileOutputWaits) {
    for (ComMode mode : {BIOS_MODE, DIRECT_MODE}) {
        TearDown();
        SetUp();
        open_line(mode);
        shrink_send_buffer(door_fd_);
        run_clock_fast(1000);
        DoorSession& s = door_session();
        s.mode_letter = '-';
        s.bbs.inactivity_minutes = 5;
        PcbSysImage& p = s.pcbsys;
        p.set_logon_minute(static_cast<std::int16_t>(minutes_now()));
        p.set_time_allowed(1);
        p.set_credit_minutes(0);
        p.set_conference_add_time(0);
        p.set_prior_used(0);
        sent();
        std::int32_t start = millis_now();
        for (int i = 0; i < 1000 && !s.disconnect_flag; ++i) com_send(SCREEN_LINE);
        EXPECT_EQ(get_key(), CARRIER_LOST_KEY) << mode;
        EXPECT_TRUE(s.disconnect_flag) << mode;
        EXPECT_LT(millis_now() - start, 125000) << mode;
        EXPECT_NE(sent().find("Time Limit Exceeded!"), std::string::npos) << mode;

        start = millis_now();
        for (int i = 0; i < 20; ++i) display_line(SCREEN_LINE);
        com_drain();
        EXPECT_LT(millis_now() - start, 4000) << mode << ": the closing lines waited";
        EXPECT_FALSE(com_carrier()) << mode;
    }
}

// Paused output is given up the same way; a caller who hangs up loses it at once.
TEST_F(RemoteLineTest, OutputThatCannotMoveIsGivenUp) {
    open_line(DIRECT_MODE);
    ComPort& port = com_port_state();
    door_session().bbs.inactivity_minutes = 1;
    run_clock_fast(1000);  // before the send, whose stall clock starts on the test's clock
    port.paused = true;
    com_send("paused for ever");
    std::int32_t start = millis_now();
    com_drain();
    EXPECT_GE(millis_now() - start, 60000);
    EXPECT_LT(millis_now() - start, 63000);
    EXPECT_EQ(com_transmit_count(), 0);
    EXPECT_FALSE(port.paused);
    EXPECT_FALSE(com_carrier());

    TearDown();
    SetUp();
    open_line(DIRECT_MODE);
    com_port_state().paused = true;
    com_send("to a caller who is gone");
    caller_hangs_up();
    start = millis_now();
    com_drain();
    EXPECT_LT(millis_now() - start, 2000);
    EXPECT_TRUE(com_line_gone());
    EXPECT_FALSE(com_carrier());
    EXPECT_EQ(com_receive(), CARRIER_LOST_KEY);
}

// The port driver of BIOS mode shows the traffic itself; the door rubs out what it showed of
// an escape sequence, and get_key rubs out a received byte before the door's own echo.
TEST_F(RemoteLineTest, BiosModeWithThePortDriverEchoingRubsOutTheSequences) {
    open_line(BIOS_MODE, 0, /*door_echo=*/false);
    local_gotoxy(1, 1);
    com_send("\x1b[2J");
    EXPECT_EQ(caller_reads(), "\x1b[2J\x1b[H");
    EXPECT_EQ(screen_row(1), "") << "the sequence stays on the local screen";
    EXPECT_EQ(local_wherex(), 1);

    com_send("ab\x1b[1;31mc");
    EXPECT_EQ(screen_row(1), "abc");
    EXPECT_EQ(local_wherex(), 4);

    caller_types("z");
    EXPECT_EQ(get_key(), 'z');
    EXPECT_EQ(screen_row(1), "abc") << "the port driver's copy of the key is rubbed out";
    EXPECT_EQ(local_wherex(), 4);
}

}  // namespace

namespace {

// A screen file's lines reach the caller gathered, in order, whole; a local key sends what
// gathered before it is acted on; the UART driver's output is not held.
TEST_F(RemoteLineTest, HeldOutputLeavesWholeInOrderAndBeforeALocalKey) {
    open_line(BIOS_MODE);
    {
        CallerOutputHeld held;
        display_line("one");
        display_line("two");
        EXPECT_EQ(caller_reads(), "") << "gathered while held";
        type_local("x");
        display_line("three");
        EXPECT_EQ(caller_reads(), "one\r\ntwo\r\n") << "sent before the key was taken";
        EXPECT_EQ(caller_io().key_buffer, "x");
        const std::string block(20000, 'b');
        for (std::size_t at = 0; at < block.size(); at += 200) display(block.substr(at, 200));
        EXPECT_EQ(caller_reads().size(), 7 + 16400u) << "a whole block leaves while held";
    }
    EXPECT_EQ(caller_reads(), std::string(20000 - 16400, 'b')) << "the rest when the holder ends";
    TearDown();
    IoTest::SetUp();

    open_line(DIRECT_MODE);
    {
        CallerOutputHeld held;
        display_line("paced");
        EXPECT_EQ(caller_reads(), "paced\r\n");
    }
}

}  // namespace
