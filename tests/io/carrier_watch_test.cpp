// SPDX-License-Identifier: MIT
#include "io/carrier_watch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io_test_env.h"
#include "util/date_time.h"

namespace {

class CarrierWatchTest : public io_test::IoTest {
  protected:
    void TearDown() override {
        reset_com_port();
        ::unsetenv("JAMCOM1");
        for (int fd : fds_) ::close(fd);
        IoTest::TearDown();
    }
    // A remote caller's line whose carrier is gone without its host hanging it up (the door
    // dropped DTR on a socket), so the grace applies.
    void open_line_without_carrier() {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
        ::setenv("JAMCOM1", ("fd:" + std::to_string(fds_[1])).c_str(), 1);
        door_session().local_caller = false;
        ASSERT_TRUE(com_open(0));
        com_lower_dtr();
        ASSERT_FALSE(com_carrier());
        ASSERT_FALSE(com_line_gone());
    }
    int fds_[2] = {-1, -1};
};

TEST_F(CarrierWatchTest, ALocalCallerAlwaysHasCarrier) {
    door_session().mode_letter = '-';
    run_clock_fast(100);
    std::int32_t start = millis_now();
    check_carrier();
    new_line();
    EXPECT_FALSE(door_session().disconnect_flag);
    EXPECT_LT(millis_now() - start, 100) << "no grace wait";
    EXPECT_EQ(sent(), "\r\n");
}

// Before the door opens the caller's line (a fatal error at start-up), the port has its
// carrier as the PC's had: no grace wait and no false "Carrier Lost ...".
TEST_F(CarrierWatchTest, ALineNotOpenedYetHasItsCarrier) {
    DoorSession& s = door_session();
    s.local_caller = false;
    s.mode_letter = '-';
    run_clock_fast(100);
    std::int32_t start = millis_now();
    new_line();
    EXPECT_LT(millis_now() - start, 100);
    EXPECT_FALSE(s.disconnect_flag);
    EXPECT_EQ(sent(), "\r\n");
}

// A lost carrier ends the session after the grace of two seconds, with the message only where
// the mode letter allows it.
TEST_F(CarrierWatchTest, LostCarrierEndsTheSessionAfterTwoSeconds) {
    struct Case {
        char mode_letter;
        bool closing_done;
        bool message;
        bool ends;
    };
    const Case cases[] = {
        {'-', false, true, true},
        {'N', false, true, true},
        {'R', false, false, true},
        {'-', true, false, false},
    };
    run_clock_fast(100);
    open_line_without_carrier();
    for (const Case& c : cases) {
        DoorSession& s = door_session();
        s.disconnect_flag = false;
        s.mode_letter = c.mode_letter;
        s.closing_done = c.closing_done;
        sent();
        std::int32_t start = millis_now();
        new_line();
        std::int32_t waited = millis_now() - start;
        EXPECT_EQ(s.disconnect_flag, c.ends) << c.mode_letter;
        EXPECT_EQ(sent(), c.message ? "\r\n\r\nCarrier Lost ...\r\n" : "\r\n") << c.mode_letter;
        if (c.ends) {
            EXPECT_GE(waited, 2000) << c.mode_letter;
            // Once the flag is set, later line ends do not wait again.
            start = millis_now();
            new_line();
            EXPECT_LT(millis_now() - start, 100);
        }
    }
}

TEST_F(CarrierWatchTest, GetKeyGives227WithoutCarrier) {
    open_line_without_carrier();
    door_session().mode_letter = 'R';
    run_clock_fast(100);
    EXPECT_EQ(get_key(), CARRIER_LOST_KEY);
    EXPECT_TRUE(door_session().disconnect_flag);
}

TEST_F(CarrierWatchTest, IdleTimeoutLogsAndEnds) {
    idle_timeout();
    EXPECT_EQ(sent(), "\r\nKeyboard Time Expired!\r\n");
    EXPECT_TRUE(door_session().disconnect_flag);
}

TEST_F(CarrierWatchTest, TimeWarningTexts) {
    door_session().ansi_graphics = true;
    time_warning(1);
    EXPECT_EQ(sent(),
              "\x1b[1;31mWarning: Automatic disconnect in (\x1b[1;32m1\x1b[1;31m) minute!\r\n");
    time_warning(3);
    EXPECT_EQ(sent(), "Warning: Automatic disconnect in (\x1b[1;32m3\x1b[1;31m) minutes!\r\n");
}

TEST_F(CarrierWatchTest, HangUpAndOffHookForALocalCaller) {
    run_clock_fast(100);
    std::int32_t start = millis_now();
    hang_up();
    go_off_hook();
    EXPECT_LT(millis_now() - start, 100) << "no modem to wait for";
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(door_session().ignore_cts);
}

}  // namespace
