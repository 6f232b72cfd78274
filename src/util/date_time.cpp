// SPDX-License-Identifier: MIT
#include "util/date_time.h"

#include <algorithm>

#include "platform/dos/dos_clock.h"
#include "platform/process/host_wait.h"

Text<2> two_digits(int n) {
    Text<2> text;
    text.push_back(static_cast<char>('0' + (n / 10) % 10));
    text.push_back(static_cast<char>('0' + n % 10));
    return text;
}

Text<2> day_text() {
    return two_digits(platform::dos_get_date().day);
}

Text<2> month_text() {
    return two_digits(platform::dos_get_date().month);
}

Text<2> year_text() {
    return two_digits(platform::dos_get_date().year - 1900);
}

// The date texts read the clock once, so that the parts belong to the same day.
Text<8> date_text() {
    platform::DosDate d = platform::dos_get_date();
    return two_digits(d.month) + "-" + two_digits(d.day) + "-" + two_digits(d.year - 1900);
}

Text<8> today_yymmdd() {
    platform::DosDate d = platform::dos_get_date();
    return two_digits(d.year - 1900) + two_digits(d.month) + two_digits(d.day);
}

Text<8> time_text() {
    platform::DosTime t = platform::dos_get_time();
    return two_digits(t.hour) + ":" + two_digits(t.minute);
}

std::int32_t seconds_now() {
    platform::DosTime t = platform::dos_get_time();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

std::uint16_t minutes_now() {
    platform::DosTime t = platform::dos_get_time();
    return static_cast<std::uint16_t>(t.hour * 60 + t.minute);
}

std::int32_t millis_now() {
    platform::DosTime t = platform::dos_get_time();
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.hundredths * 10;
}

namespace {

// Days from 1 January 1980 to a date of the Gregorian calendar.
std::int32_t days_since_1980(int year, int month, int day) {
    // March first, so that the leap day falls at the end of a counted year.
    const int y = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    const std::int32_t days_of_years = 365 * y + y / 4 - y / 100 + y / 400;
    const std::int32_t days_of_months = (153 * m + 2) / 5;
    constexpr std::int32_t DAYS_BEFORE_1980 = 723120;  // the same count for 1 January 1980
    return days_of_years + days_of_months + day - 1 - DAYS_BEFORE_1980;
}

}  // namespace

DayAndMinute day_and_minute_now() {
    const platform::DosDateTime now = platform::dos_get_date_time();
    return {days_since_1980(now.date.year, now.date.month, now.date.day),
            now.time.hour * 60 + now.time.minute,
            now.time.second * 1000 + now.time.hundredths * 10};
}

void delay_ms(std::int32_t ms) {
    const std::int32_t start = millis_now();
    const std::int64_t stop = static_cast<std::int64_t>(start) + ms;
    std::int32_t now = start;
    do {
        // Sleep only as long as is left: the counter moves in steps of 10, and the wait ends
        // once it has passed stop, so at least 1 ms is asked for.
        std::int64_t left = stop - now + 1;
        give_up_time_at_most(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 1, platform::MAX_WAIT_MS)));
        now = millis_now();
    } while (now <= stop && now >= start);
}

void give_up_time() {
    give_up_time_at_most(platform::MAX_WAIT_MS);
}

void give_up_time_for(std::int32_t ms) {
    platform::host_wait(
        static_cast<int>(std::clamp<std::int32_t>(ms, 0, platform::LONGEST_WAIT_MS)));
}

void give_up_time_at_most(std::int32_t ms) {
    // The clock shows hundredths, so the time is at least what it shows: sleeping the rest of
    // the shown second wakes at or just after the whole second.
    const std::int32_t to_next_second = 1000 - millis_now() % 1000;
    platform::host_wait(static_cast<int>(
        std::clamp<std::int32_t>(std::min(ms, to_next_second), 0, platform::MAX_WAIT_MS)));
}
