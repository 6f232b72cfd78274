// SPDX-License-Identifier: MIT
// The session clock: minutes left from the PCBOARD.SYS time fields, the scheduled event and
// the system operator's credit.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::int16_t NO_EVENT = 9999;

// Takes the day of the caller's log-on (today, or yesterday when the clock is behind the
// log-on minute) and the time used so far. The door takes it at start, once the log-on minute
// is known; the clock takes it itself at its first reading for a log-on minute it has not seen.
void take_logon_day();
// Minutes since the log-on, past 1440 after midnight: those by the time of day when the log-on
// day was taken, then those a clock that never steps counts, so that a clock set back or
// forward during the visit (an NTP step) adds no time and takes none away.
std::int32_t minutes_since_logon();
// How long until the minutes since the log-on next go up: the moment the time limit moves.
std::int32_t ms_until_next_minute_used();
std::int16_t time_used();
// Also stored in the PCBOARD.SYS minutes_left.
std::int16_t time_left();
std::int16_t minutes_to_event();
// True while a caller the drop file gives no time limit has more than a day left: no scheduled
// event has cut his time. The door shows "no limit" rather than the minutes then.
bool time_without_limit();
// The notice that the time limit was cut for the event is the caller I/O's to show: the door
// sets it at start, so that the clock itself shows nothing.
using EventNotice = void (*)(std::int16_t minutes_to_event);
void set_event_notice(EventNotice show);
// flag 1: the visit now runs up to the event; flag 0: the event's own time has come.
bool check_event(int flag);
void adjust_credit(std::int32_t seconds);
void sample_clock();

// Adds 16-bit minute values wide and saturates to the 16-bit range, so a very large allowance
// never wraps into a negative time left.
std::int16_t saturate_minutes(std::int32_t minutes);
