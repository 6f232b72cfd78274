// SPDX-License-Identifier: MIT
// Carrier and inactivity supervision over a real line: a socketpair named by JAMCOM1, the test
// holding the caller's end, the door's clock run fast.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/carrier_watch.h"
#include "io/serial_port.h"
#include "platform/line/host_line.h"
#include "io_test_env.h"
#include "util/date_time.h"

namespace {

// Checks when the door gives up on a remote caller and what both sides see when it does. SetUp
// opens port 0 on one end of the socket pair, and the tests act on the other end through caller_,
// read it with caller_reads and time the door with millis_now. TearDown and SetUp can also be
// called inside a test to get a fresh line.
class SerialCarrierTest : public io_test::IoTest {
  protected:
    void SetUp() override {
        IoTest::SetUp();
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        caller_ = sv[0];
        door_fd_ = sv[1];
        ::setenv("JAMCOM1", ("fd:" + std::to_string(door_fd_)).c_str(), 1);
        DoorSession& s = door_session();
        s.local_caller = false;
        s.mode_letter = '-';
        // The two speeds differ on purpose: hang_up then waits as it would for a modem, which its
        // test measures.
        s.pcbsys.set_port_speed("19200");
        s.pcbsys.set_connect_speed("2400 ");
        com_port_state().mode = DIRECT_MODE;
        ASSERT_TRUE(com_open(0));
        run_clock_fast(100);
    }
    void TearDown() override {
        reset_com_port();
        ::unsetenv("JAMCOM1");
        // A test that closes the caller's end itself sets caller_ to -1, so the descriptor is not
        // closed twice.
        if (caller_ >= 0) ::close(caller_);
        ::close(door_fd_);
        IoTest::TearDown();
    }
    std::string caller_reads() {
        // Output may still be gathered in the line, and without the flush recv could miss it.
        platform::line_flush(platform::host_line());  // what the door's next wait sends
        std::string got;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
            // Stops both when nothing is waiting (-1) and at the end of the stream (0);
            // caller_sees_end tells the two apart.
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // An unread byte makes recv return 1 and the result false, so call caller_reads first. The
    // poll allows 200 ms for the end to arrive.
    bool caller_sees_end() {
        pollfd p{caller_, POLLIN, 0};
        char b;
        return ::poll(&p, 1, 200) > 0 && ::recv(caller_, &b, 1, MSG_DONTWAIT) == 0;
    }
    int caller_ = -1;
    int door_fd_ = -1;
};

TEST_F(SerialCarrierTest, CarrierOnALiveLineChangesNothing) {
    std::int32_t start = millis_now();
    new_line();
    EXPECT_FALSE(door_session().disconnect_flag);
    // Under 100 ms means that the line end did not wait for a carrier.
    EXPECT_LT(millis_now() - start, 100);
    EXPECT_EQ(caller_reads(), "\r\n");
}

// A line its host hung up cannot come back: the session ends at the next line end without
// the two seconds' grace, whichever way the host hung up.
TEST_F(SerialCarrierTest, AHungUpLineEndsTheSessionAtOnce) {
    struct Case {
        const char* what;
        bool signal;
    };
    for (const Case& c : {Case{"peer close", false}, Case{"SIGHUP", true}}) {
        // Each case ends its session, so the next needs a new line.
        TearDown();
        SetUp();
        // Here the caller's end stays open, so the signal alone reports the hang-up.
        if (c.signal) {
            ::raise(SIGHUP);
        } else {
            ::close(caller_);
            caller_ = -1;
        }
        sent();
        std::int32_t start = millis_now();
        new_line();
        EXPECT_LT(millis_now() - start, 500) << c.what;
        EXPECT_TRUE(door_session().disconnect_flag) << c.what;
        EXPECT_EQ(sent(), "\r\n\r\nCarrier Lost ...\r\n") << c.what;
        EXPECT_EQ(get_key(), CARRIER_LOST_KEY) << c.what;
    }
}

TEST_F(SerialCarrierTest, HangUpWaitsForAModemAtAnotherSpeedUnlessTheLineIsGone) {
    display("bye");
    std::int32_t start = millis_now();
    hang_up();
    EXPECT_GE(millis_now() - start, 5000) << "connect 2400 on a port opened at 19200";
    EXPECT_EQ(caller_reads(), "bye");
    EXPECT_TRUE(caller_sees_end()) << "lowering DTR hangs the socket up";

    TearDown();
    SetUp();
    ::close(caller_);
    caller_ = -1;
    // The speeds still differ, but with the caller gone there is no modem to wait for.
    start = millis_now();
    hang_up();
    EXPECT_LT(millis_now() - start, 500);
}

TEST_F(SerialCarrierTest, ASocketHasNoHookToTakeOff) {
    // The command is set, yet it must reach neither the caller nor the screen.
    door_session().bbs.offhook_command = "ATH1";
    std::int32_t start = millis_now();
    go_off_hook();
    EXPECT_LT(millis_now() - start, 100);
    EXPECT_EQ(caller_reads(), "");
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(door_session().ignore_cts);
}

TEST_F(SerialCarrierTest, AnIdleCallerHearsTheBellsAndIsLoggedOffAtTheKeyboardTimeOut) {
    // One minute gives a log-off between 60000 and 62000 ms, with the bell at 55 seconds as the
    // first thing the caller receives.
    door_session().bbs.inactivity_minutes = 1;
    std::int32_t start = millis_now();
    EXPECT_EQ(get_key(), CARRIER_LOST_KEY);
    EXPECT_GE(millis_now() - start, 60000);
    EXPECT_LT(millis_now() - start, 62000);
    EXPECT_TRUE(door_session().disconnect_flag);
    std::string got = caller_reads();
    EXPECT_EQ(got.find("\a"), 0u) << "the bell at 55 seconds";
    EXPECT_NE(got.find("\r\nKeyboard Time Expired!\r\n"), std::string::npos) << got;
}

}  // namespace
