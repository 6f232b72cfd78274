// SPDX-License-Identifier: MIT
// The caller's 400-byte record in the BBS's USERS file: record n starts at (n - 1) x 400.
#pragma once

#include <cstdint>
#include <string_view>

#include "session/door_session.h"

inline constexpr std::uint32_t USER_RECORD_SIZE = 400;

// Ends the program when the file cannot be opened ("Can't open: ") or the record cannot be
// read whole ("Error reading USER record").
void read_users_entry(std::int16_t n, BbsUserRecord& record);
// A record that cannot be written whole is fatal ("Can't write: " and the reason, exit 99).
void write_users_entry(std::int16_t n, const BbsUserRecord& record);

// door_open: reads the caller's record, applies the expiry, sets security and caller_name.
void load_user_record();
// door_close: samples the clock, resets a conference of 40 or more, writes the record back.
void save_user_record();
// A new day: last_date_on := today, minutes_today := 0.
void roll_user_day();

// The expiry rule alone: check_expiry on, a date not starting '0', and the date lower than
// today (both YYMMDD).
bool user_expired(const BbsUserRecord& record, bool check_expiry, std::string_view today);
