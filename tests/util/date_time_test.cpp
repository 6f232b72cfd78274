// SPDX-License-Identifier: MIT
#include "util/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/dos/dos_clock.h"
#include "platform/process/host_wait.h"

namespace {

// Checks the date and time texts, the counters since midnight and the delay, mostly against a test
// clock set to a chosen moment. This helper builds that moment; the clock then runs on with real
// time, so fine-grained readings are compared within a range. Delays are measured with the steady
// clock, which the test clock does not touch.
platform::DosDateTime at(int year, int month, int day, int hour, int minute, int second,
                         int hundredths) {
    platform::DosDateTime t;
    t.date.year = year;
    t.date.month = month;
    t.date.day = day;
    t.time = {hour, minute, second, hundredths};
    return t;
}

class DateTime : public ::testing::Test {
  protected:
    void SetUp() override { platform::reset_wait_sources(); }
    // Takes the test clock away again, or a moment set by one test would still be in force when a
    // later one compares with the system's time.
    void TearDown() override { platform::set_test_clock(std::nullopt); }
};

TEST_F(DateTime, TwoDigits) {
    EXPECT_EQ(two_digits(5), "05");
    EXPECT_EQ(two_digits(42), "42");
    // Only the last two digits are kept: 124 leaves 24.
    EXPECT_EQ(two_digits(124), "24");
    EXPECT_EQ(two_digits(0), "00");
}

TEST_F(DateTime, TextsAndCountersOfOneMoment) {
    platform::set_test_clock(at(1990, 3, 2, 9, 5, 7, 25));
    EXPECT_EQ(date_text(), "03-02-90");
    EXPECT_EQ(today_yymmdd(), "900302");
    EXPECT_EQ(day_text(), "02");
    EXPECT_EQ(month_text(), "03");
    EXPECT_EQ(year_text(), "90");
    EXPECT_EQ(time_text(), "09:05");
    // 9 * 3600 + 5 * 60 + 7 = 32707 seconds since midnight.
    EXPECT_EQ(seconds_now(), 32707);
    // 9 * 60 + 5; the seconds are dropped, not rounded.
    EXPECT_EQ(minutes_now(), 545);
    // The test clock runs on with real time; allow for a slow machine.
    EXPECT_GE(millis_now(), 32707250);
    // 32707 seconds and 25 hundredths make 32707250 milliseconds.
    EXPECT_LT(millis_now(), 32707250 + 700);
}

TEST_F(DateTime, YearsAndClockEnds) {
    struct Case {
        platform::DosDateTime now;
        const char* year;
        const char* time;
        const char* date;
    };
    const Case cases[] = {
        {at(2000, 1, 1, 0, 0, 0, 0), "00", "00:00", "01-01-00"},
        {at(2024, 12, 31, 23, 59, 0, 0), "24", "23:59", "12-31-24"},
        {at(1989, 8, 31, 12, 30, 0, 0), "89", "12:30", "08-31-89"},
    };
    for (const Case& c : cases) {
        platform::set_test_clock(c.now);
        EXPECT_EQ(year_text(), c.year);
        EXPECT_EQ(time_text(), c.time);
        EXPECT_EQ(date_text(), c.date);
    }
}

TEST_F(DateTime, TestClockCanBeMovedOnAndRollsOverMidnight) {
    platform::set_test_clock(at(2024, 2, 28, 23, 50, 0, 0));
    EXPECT_EQ(minutes_now(), 23 * 60 + 50);
    platform::advance_test_clock(10 * 60 * 1000);
    // Ten minutes after 23:50 is exactly midnight, so the time wraps to zero and the date has to
    // move with it; 2024 is a leap year, hence the 29th.
    EXPECT_EQ(time_text(), "00:00");
    EXPECT_EQ(date_text(), "02-29-24");
    EXPECT_EQ(platform::dos_get_date().day_of_week, 4);  // a Thursday
    platform::advance_test_clock(24 * 3600 * 1000);
    // One more full day leads from 29 February into March.
    EXPECT_EQ(today_yymmdd(), "240301");
}

TEST_F(DateTime, DelayWaitsAboutItsTimeAndSleeps) {
    auto wall = std::chrono::steady_clock::now();
    // Counts processor time, while the steady clock counts elapsed time. A delay that polled in a
    // loop would use up close to 2000 ms of it.
    std::clock_t cpu = std::clock();
    delay_ms(2000);
    double cpu_ms = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - wall)
                      .count();
    EXPECT_GE(waited, 1990);
    EXPECT_LT(waited, 2500);  // generous: CI runs many tests at once
    EXPECT_LT(cpu_ms, 20.0);
}

TEST_F(DateTime, DelayOfZeroAndShortDelaysDoNotOversleep) {
    for (int ms : {0, 15, 120}) {
        SCOPED_TRACE(ms);
        auto wall = std::chrono::steady_clock::now();
        delay_ms(ms);
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - wall)
                          .count();
        // For a delay of 0 this bound is -10 and cannot fail, so there the upper bound does the
        // testing.
        EXPECT_GE(waited, ms - 10);
        EXPECT_LT(waited, ms + 100);
    }
}

TEST_F(DateTime, DelayAcrossMidnightEndsAtMidnight) {
    // 59 seconds and 50 hundredths leave half a second of the day.
    platform::set_test_clock(at(2024, 5, 1, 23, 59, 59, 50));
    auto wall = std::chrono::steady_clock::now();
    delay_ms(1000);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - wall)
                      .count();
    // The 1000 ms asked for end after about 500, when the day does; a full wait would break the
    // upper bound.
    EXPECT_GE(waited, 480);
    EXPECT_LT(waited, 1000);
    // The count starts again from 0 at midnight, so a small value shows that the delay did not
    // return before it.
    EXPECT_LT(millis_now(), 300);
}

TEST_F(DateTime, SystemClockIsLocalTime) {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    platform::DosDate d = platform::dos_get_date();
    platform::DosTime t = platform::dos_get_time();
    // A minute boundary between the two readings is allowed for.
    EXPECT_EQ(d.year, local.tm_year + 1900);
    // tm_mon counts months from 0, the DOS date from 1.
    EXPECT_EQ(d.month, local.tm_mon + 1);
    EXPECT_EQ(d.day, local.tm_mday);
    EXPECT_EQ(d.day_of_week, local.tm_wday);
    EXPECT_NEAR(t.hour * 60 + t.minute, local.tm_hour * 60 + local.tm_min, 1);
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LE(t.hundredths, 99);
}

}  // namespace
