// SPDX-License-Identifier: MIT
// The DOS clock: the date (INT 21h 2Ah) and the time of day (INT 21h 2Ch, hundredths
// included) from the system clock in local time. Unit tests may install a test clock through
// set_test_clock; nothing else in the program knows of it.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct DosDate {
    int year = 1980;      // 1980..2099
    int month = 1;        // 1..12
    int day = 1;          // 1..31
    int day_of_week = 2;  // 0 = Sunday
};

struct DosTime {
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59
    int hundredths = 0;  // 0..99
};

struct DosDateTime {
    DosDate date;
    DosTime time;
};

// INT 21h 2Ah.
DosDate dos_get_date();
// INT 21h 2Ch.
DosTime dos_get_time();
// Date and time read together, so that they belong to one moment (no tear at midnight).
DosDateTime dos_get_date_time();

// The local date of a moment given in seconds since 1970 (UTC), as the system clock's zone
// has it (the test clock plays no part).
DosDate local_date_of(std::int64_t seconds_since_1970);

// Milliseconds of a clock that never steps (CLOCK_MONOTONIC): how long something took, whatever
// happens to the time of day meanwhile. Under a test clock, that clock's time less its steps.
std::int64_t steady_ms();

// Installs a test clock that reads `start` now and from then on runs with real elapsed time
// (so that delay_ms and every wait finish), plus whatever advance_test_clock adds; the date
// rolls over at midnight. std::nullopt puts the system clock back. day_of_week of `start` is
// ignored and worked out from the date.
void set_test_clock(std::optional<DosDateTime> start);
// Moves an installed test clock on by ms milliseconds at once (negative moves it back), so
// that a test can let minutes pass without waiting for them. Without a test clock: no effect.
void advance_test_clock(std::int64_t ms);
// Steps an installed test clock's time of day by ms milliseconds, as an NTP step does: the date
// and time move, steady_ms does not. Without a test clock: no effect.
void step_test_clock(std::int64_t ms);

}  // namespace platform
