// SPDX-License-Identifier: MIT
#include "session/session_clock.h"

#include <algorithm>
#include <string>

#include "platform/dos/dos_clock.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "util/date_time.h"

namespace {

constexpr std::int32_t MINUTES_PER_DAY = 1440;
constexpr std::int32_t SECONDS_PER_DAY = 86400;
constexpr std::int64_t MS_PER_MINUTE = 60000;
constexpr std::int32_t SAMPLE_SECONDS = 60;

EventNotice event_notice = nullptr;

// Milliseconds from the log-on to this reading of the time of day. A clock behind the log-on
// minute is past midnight only when the date has changed since the log-on day; on the log-on's
// own date (or before it) the clock was set back, and counts no time.
std::int64_t ms_since_logon_by_clock(std::int32_t logon, std::int32_t day,
                                     const DayAndMinute& now) {
    const std::int64_t into_minute = now.ms;
    if (now.day < day) return 0;
    if (now.minute >= logon) return std::int64_t{now.minute - logon} * MS_PER_MINUTE + into_minute;
    if (now.day > day) {
        return std::int64_t{now.minute + MINUTES_PER_DAY - logon} * MS_PER_MINUTE + into_minute;
    }
    return 0;
}

// The day of the log-on, taken once for the log-on minute: today, or yesterday when the
// clock is behind the log-on minute (the caller logged on before midnight). The time used so
// far is taken with it, beside the steady clock's reading.
std::int32_t logon_day(std::int32_t logon, const DayAndMinute& now) {
    DoorSession& s = door_session();
    if (s.logon_day_minute != logon) {
        s.logon_day = now.minute < logon ? now.day - 1 : now.day;
        s.logon_day_minute = logon;
        s.used_ms_at_take = ms_since_logon_by_clock(logon, s.logon_day, now);
        s.steady_ms_at_take = platform::steady_ms();
    }
    return s.logon_day;
}

// Milliseconds from the log-on to now: those by the time of day when the log-on day was taken,
// and from then on what the steady clock counts.
std::int64_t ms_used() {
    DoorSession& s = door_session();
    logon_day(s.pcbsys.logon_minute(), day_and_minute_now());
    return s.used_ms_at_take +
           std::max<std::int64_t>(platform::steady_ms() - s.steady_ms_at_take, 0);
}

std::int32_t time_used_wide() {
    return static_cast<std::int32_t>(ms_used() / MS_PER_MINUTE);
}

// The minutes left before they are cut to 16 bits; check_event shortens the allowance with
// this value so that the time left then equals the minutes to the event.
std::int32_t time_left_wide() {
    DoorSession& s = door_session();
    std::int32_t elapsed = seconds_now() - s.last_clock_sample;
    if (elapsed < 0) elapsed += SECONDS_PER_DAY;
    if (elapsed > SAMPLE_SECONDS) sample_clock();
    const PcbSysImage& p = s.pcbsys;
    std::int32_t left = std::int32_t{p.time_allowed()} - time_used_wide() +
                        p.conference_add_time() + p.credit_minutes() + p.prior_used();
    s.pcbsys.set_minutes_left(saturate_minutes(left));
    return left;
}

std::int32_t minutes_to_event_wide() {
    const DoorSession& s = door_session();
    if (!s.bbs.event_active) return NO_EVENT;
    std::int32_t logon = s.pcbsys.logon_minute();
    // The minutes since the log-on counted from it, past 1440 after midnight.
    std::int32_t now = logon + time_used_wide();
    std::string_view at = s.bbs.event_time.view();
    // A part that is not a number counts 0.
    std::int32_t event = std::int32_t{dat_number(at.substr(0, 2))} * 60 +
                         dat_number(at.size() > 3 ? at.substr(3, 2) : std::string_view{});
    if (event < logon) event += MINUTES_PER_DAY;
    return event - (now + s.bbs.event_lead_minutes);
}

}  // namespace

void set_event_notice(EventNotice show) {
    event_notice = show;
}

std::int16_t saturate_minutes(std::int32_t minutes) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, -32768, 32767));
}

void take_logon_day() {
    door_session().logon_day_minute = -1;
    logon_day(door_session().pcbsys.logon_minute(), day_and_minute_now());
}

std::int32_t minutes_since_logon() {
    return time_used_wide();
}

std::int32_t ms_until_next_minute_used() {
    return static_cast<std::int32_t>(MS_PER_MINUTE - ms_used() % MS_PER_MINUTE);
}

std::int16_t time_used() {
    return saturate_minutes(time_used_wide());
}

std::int16_t time_left() {
    return saturate_minutes(time_left_wide());
}

std::int16_t minutes_to_event() {
    return saturate_minutes(minutes_to_event_wide());
}

bool time_without_limit() {
    return door_session().no_time_limit && time_left_wide() > MINUTES_PER_DAY;
}

bool check_event(int flag) {
    DoorSession& s = door_session();
    if (!s.bbs.event_active) return false;
    if (!s.bbs.event_no_reduce) {
        std::int32_t to_event = minutes_to_event_wide();
        std::int32_t left = time_left_wide();
        if (left > to_event) {
            if (s.event_warning_pending && event_notice) {
                event_notice(saturate_minutes(to_event));
                s.event_warning_pending = false;
            }
            s.pcbsys.set_time_allowed(
                saturate_minutes(std::int32_t{s.pcbsys.time_allowed()} + to_event - left));
        }
    }
    if (flag == 1) return time_left_wide() >= minutes_to_event_wide();
    return minutes_to_event_wide() + s.bbs.event_lead_minutes < 1;
}

void adjust_credit(std::int32_t seconds) {
    DoorSession& s = door_session();
    if (s.credit_guard) return;
    s.credit_guard = true;
    s.pcbsys.set_credit_minutes(
        saturate_minutes(std::int32_t{s.pcbsys.credit_minutes()} + seconds / 60));
    check_event(1);
    s.credit_guard = false;
}

void sample_clock() {
    adjust_credit(0);
    door_session().last_clock_sample = seconds_now();
}
