// SPDX-License-Identifier: MIT
// The door's view of the calendar and the clock (the DOS clock, local time): today's date and
// the time of day as short texts, counters since midnight, a wait of some milliseconds, and
// the idle wait that every waiting loop calls.
#pragma once

#include <cstdint>

#include "util/text.h"

// The tens digit of n mod 100, then the units digit (5 gives 05, 124 gives 24); n >= 0.
Text<2> two_digits(int n);
Text<2> day_text();
Text<2> month_text();
// The last two digits of (year - 1900): 1989 gives 89, 2024 gives 24.
Text<2> year_text();
// MM-DD-YY, as stored in the statistics file and written in the caller log.
Text<8> date_text();
// YYMMDD, the sortable key.
Text<8> today_yymmdd();
// HH:MM on a 24-hour clock.
Text<8> time_text();

// Seconds since midnight, 0..86399.
std::int32_t seconds_now();
// Minutes since midnight, 0..1439.
std::uint16_t minutes_now();
// Milliseconds since midnight in steps of 10, 0..86399990.
std::int32_t millis_now();

// One reading of the clock as the day (counted from 1 January 1980, day 0) and the minute of
// that day, 0..1439, so that a visit can tell midnight from a clock that was set back.
struct DayAndMinute {
    std::int32_t day = 0;
    std::int32_t minute = 0;
    std::int32_t ms = 0;  // milliseconds into that minute
};
DayAndMinute day_and_minute_now();

// Waits about ms milliseconds, giving up time all along (at least once, also for 0); a wait
// that spans midnight ends at midnight. It sleeps in the idle wait and never oversleeps by
// more than a clock step.
void delay_ms(std::int32_t ms);
// The idle wait: one poll over the registered sources (keyboard, caller's line) that sleeps
// until the next whole second of the clock (what the waits act on) unless a source wakes it
// first. Every loop that waits calls it, so that no loop spins.
void give_up_time();
// The same, but sleeping no longer than ms (a wait with a deadline of its own).
void give_up_time_at_most(std::int32_t ms);
// The idle wait for a loop that knows nothing it acts on is due for ms: sleeps that long
// (at most a minute) unless a source wakes it first.
void give_up_time_for(std::int32_t ms);
