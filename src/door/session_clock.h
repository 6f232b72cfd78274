// The session clock: minutes left from the PCBOARD.SYS time fields, the scheduled event, the
// time limit and the system operator's credit.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::int16_t NO_EVENT = 9999;

std::int16_t time_used();
// Also stored in the PCBOARD.SYS minutes_left.
std::int16_t time_left();
std::int16_t minutes_to_event();
// flag 1: the visit now runs up to the event; flag 0: the event's own time has come.
bool check_event(int flag);
void check_time_limit();
// "(" + minutes + " left) " in yellow and red.
void time_status();
void adjust_credit(std::int32_t seconds);
void sample_clock();
void set_activity(char code);
// EVENT.SYS to EVENT.BAT: rename, or copy and delete when the rename fails.
void move_event_file(std::string_view from, std::string_view to);

// Adds 16-bit minute values wide and saturates to the 16-bit range, so a very large allowance
// never wraps into a negative time left.
std::int16_t saturate_minutes(std::int32_t minutes);
