// SPDX-License-Identifier: MIT
#include "platform/dos/dos_clock.h"

#include <time.h>

#include <cstdint>

namespace platform {
namespace {

constexpr std::int64_t MS_PER_DAY = 86400000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is first lowered by 399 to round down;
    // yoe then stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: 0, 31, 61 and so
    // on up to 337 for February.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DosDate civil_from_days(std::int64_t z) {
    // Day 0 is moved back to 0000-03-01, the start of an era.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365. The last term matters on an era's final
    // day: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    DosDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they get one year back.
    date.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (date.month <= 2));
    // 1970-01-01 was a Thursday.
    date.day_of_week = static_cast<int>(((z - 719468) % 7 + 7 + 4) % 7);
    return date;
}

std::int64_t monotonic_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct TestClockState {
    bool active = false;
    std::int64_t start_ms = 0;      // the installed "now", in ms of local civil time since 1970
    std::int64_t installed_at = 0;  // monotonic ms when it was installed
    std::int64_t advanced = 0;      // what advance_test_clock added
    std::int64_t stepped = 0;       // what step_test_clock added (the time of day only)
};

TestClockState& test_clock() {
    static TestClockState state;
    return state;
}

DosDateTime from_civil_ms(std::int64_t ms) {
    // Rounds down for moments before 1970 too: -1 ms gives day -1 and 86399999 ms of the day,
    // which is 1969-12-31 23:59:59.99.
    std::int64_t days = ms >= 0 ? ms / MS_PER_DAY : (ms - MS_PER_DAY + 1) / MS_PER_DAY;
    std::int64_t of_day = ms - days * MS_PER_DAY;
    DosDateTime now;
    now.date = civil_from_days(days);
    now.time.hour = static_cast<int>(of_day / 3600000);
    now.time.minute = static_cast<int>(of_day / 60000 % 60);
    now.time.second = static_cast<int>(of_day / 1000 % 60);
    // The last millisecond digit is dropped: 45296789 ms of the day reads 12:34:56.78.
    now.time.hundredths = static_cast<int>(of_day / 10 % 100);
    return now;
}

DosDateTime system_now() {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    ::localtime_r(&ts.tv_sec, &local);
    DosDateTime now;
    now.date.year = local.tm_year + 1900;
    now.date.month = local.tm_mon + 1;
    now.date.day = local.tm_mday;
    now.date.day_of_week = local.tm_wday;
    now.time.hour = local.tm_hour;
    now.time.minute = local.tm_min;
    // A leap second is shown as the last second of its minute.
    now.time.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    now.time.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return now;
}

}  // namespace

DosDate local_date_of(std::int64_t seconds_since_1970) {
    const auto moment = static_cast<time_t>(seconds_since_1970);
    tm local;
    DosDate date;
    // A moment that cannot be converted yields the default date, 1980-01-01.
    if (::localtime_r(&moment, &local) == nullptr) return date;
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.day_of_week = local.tm_wday;
    return date;
}

DosDateTime dos_get_date_time() {
    const TestClockState& clock = test_clock();
    if (!clock.active) return system_now();
    // The steps are added only here, so they move the date and time of day while steady_ms keeps
    // its course.
    return from_civil_ms(steady_ms() + clock.stepped);
}

std::int64_t steady_ms() {
    const TestClockState& clock = test_clock();
    if (!clock.active) return monotonic_ms();
    return clock.start_ms + (monotonic_ms() - clock.installed_at) + clock.advanced;
}

DosDate dos_get_date() {
    return dos_get_date_time().date;
}

DosTime dos_get_time() {
    return dos_get_date_time().time;
}

void set_test_clock(std::optional<DosDateTime> start) {
    TestClockState& clock = test_clock();
    // Starting afresh drops earlier advances and steps, and leaves the clock inactive when there
    // is no start.
    clock = TestClockState{};
    if (!start) return;
    const DosDateTime& s = *start;
    clock.active = true;
    clock.start_ms = days_from_civil(s.date.year, static_cast<unsigned>(s.date.month),
                                     static_cast<unsigned>(s.date.day)) *
                         MS_PER_DAY +
                     static_cast<std::int64_t>(s.time.hour) * 3600000 +
                     static_cast<std::int64_t>(s.time.minute) * 60000 +
                     static_cast<std::int64_t>(s.time.second) * 1000 +
                     static_cast<std::int64_t>(s.time.hundredths) * 10;
    // Elapsed time is measured from this reading, so steady_ms begins at start_ms.
    clock.installed_at = monotonic_ms();
}

void advance_test_clock(std::int64_t ms) {
    TestClockState& clock = test_clock();
    if (clock.active) clock.advanced += ms;
}

void step_test_clock(std::int64_t ms) {
    TestClockState& clock = test_clock();
    if (clock.active) clock.stepped += ms;
}

}  // namespace platform
