/*
 * Works out how long the caller may stay, from the PCBOARD.SYS image, the time of day and the
 * scheduled event. The sums are done in 32 bits by the _wide helpers, and the public functions cut
 * the results to 16. Asking for the time left can sample the clock, which applies the credit and
 * checks the event, which asks for the time left again; credit_guard ends that circle. All state
 * lives in the door session.
 */
#include "door/session_clock.h"

#include <algorithm>
#include <string>

#include "door/door_log.h"
#include "door/door_session.h"
#include "door/pcboard_dat.h"
#include "io/caller_output.h"
#include "io/local_screen.h"
#include "io/sysop_chat.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/text_utils.h"

namespace {

constexpr std::int32_t MINUTES_PER_DAY = 1440;
constexpr std::int32_t SECONDS_PER_DAY = 86400;
constexpr std::int32_t SAMPLE_SECONDS = 60;

// Times are minutes of the day, so a visit over midnight needs a day added: logon at 1430 and now
// 10 gives 1450 - 1430 = 20 minutes.
std::int32_t time_used_wide() {
    std::int32_t now = minutes_now();
    std::int32_t logon = door_session().pcbsys.logon_minute();
    if (now < logon) now += MINUTES_PER_DAY;
    return now - logon;
}

// The minutes left before they are cut to 16 bits; check_event shortens the allowance with
// this value so that the time left then equals the minutes to the event.
std::int32_t time_left_wide() {
    DoorSession& s = door_session();
    std::int32_t elapsed = seconds_now() - s.last_clock_sample;
    if (elapsed < 0) elapsed += SECONDS_PER_DAY;
    // The sample time is stored only after the credit step, so the nested call made from there
    // still finds the sample old. It samples once more, is turned back by credit_guard, stores the
    // time, and the recursion stops.
    if (elapsed > SAMPLE_SECONDS) sample_clock();
    const PcbSysImage& p = s.pcbsys;
    std::int32_t left = std::int32_t{p.time_allowed()} - time_used_wide() +
                        p.conference_add_time() + p.credit_minutes() + p.prior_used();
    s.pcbsys.set_minutes_left(saturate_minutes(left));
    return left;
}

// Event and present time are both placed on the logon's time line. Logon 23:30 (1410), event 01:00
// (60, so 1500), now 00:10 (10, so 1450) and a lead of 5 give 1500 - 1455 = 45.
std::int32_t minutes_to_event_wide() {
    const DoorSession& s = door_session();
    if (!s.bbs.event_active) return NO_EVENT;
    std::int32_t now = minutes_now();
    std::int32_t logon = s.pcbsys.logon_minute();
    std::string_view at = s.bbs.event_time.view();
    // A part that is not a number counts 0.
    std::int32_t event = std::int32_t{dat_number(at.substr(0, 2))} * 60 +
                         dat_number(at.size() > 3 ? at.substr(3, 2) : std::string_view{});
    if (event < logon) event += MINUTES_PER_DAY;
    if (now < logon) now += MINUTES_PER_DAY;
    return event - (now + s.bbs.event_lead_minutes);
}

}  // namespace

std::int16_t saturate_minutes(std::int32_t minutes) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, -32768, 32767));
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

bool check_event(int flag) {
    DoorSession& s = door_session();
    if (!s.bbs.event_active) return false;
    if (!s.bbs.event_no_reduce) {
        std::int32_t to_event = minutes_to_event_wide();
        std::int32_t left = time_left_wide();
        if (left > to_event) {
            if (s.event_warning_pending) {
                new_line();
                display_line("Time limit reduced because an event is scheduled in " +
                             int_to_text(saturate_minutes(to_event)) + " minutes.");
                s.event_warning_pending = false;
            }
            // Lowers the allowance by the excess: 60 allowed, 50 left and an event in 30 minutes
            // give 60 + 30 - 50 = 40, after which 30 minutes are left.
            s.pcbsys.set_time_allowed(
                saturate_minutes(std::int32_t{s.pcbsys.time_allowed()} + to_event - left));
        }
    }
    if (flag == 1) return time_left_wide() >= minutes_to_event_wide();
    // Adding the lead back leaves the bare distance to the event, so this turns true in the
    // event's own minute, not at the start of the lead.
    return minutes_to_event_wide() + s.bbs.event_lead_minutes < 1;
}

void check_time_limit() {
    DoorSession& s = door_session();
    if (s.time_limit_guard) return;
    s.time_limit_guard = true;
    if ((s.mode_letter == '-' || s.mode_letter == 'N') && !chat_active() && time_left() <= 0 &&
        !s.disconnect_flag) {
        // Set before the output, so the message is given once and later calls find the condition
        // false.
        s.disconnect_flag = true;
        new_line();
        log_event("Time Limit Exceeded!", true);
    }
    s.time_limit_guard = false;
}

void time_status() {
    display_yellow("(");
    display_red(int_to_text(time_left()) + " left");
    display_yellow(") ");
}

void adjust_credit(std::int32_t seconds) {
    DoorSession& s = door_session();
    if (s.credit_guard) return;
    s.credit_guard = true;
    // Whole minutes only, with the division cutting towards zero: 90 seconds add 1, -90 take 1
    // away and 59 change nothing.
    s.pcbsys.set_credit_minutes(
        saturate_minutes(std::int32_t{s.pcbsys.credit_minutes()} + seconds / 60));
    check_event(1);
    s.credit_guard = false;
}

void sample_clock() {
    adjust_credit(0);
    door_session().last_clock_sample = seconds_now();
}

void set_activity(char code) {
    DoorSession& s = door_session();
    if (code == s.activity_code) return;
    sample_clock();
    s.activity_code = code;
    status_line(STATUS_NORMAL);
}

void move_event_file(std::string_view from, std::string_view to) {
    if (!file_rename(from, to)) {
        // The source is deleted only after a successful copy, so a failed move leaves it in place.
        if (copy_file(from, to)) file_delete(from);
        return;
    }
    // Rewriting the first byte gives the moved file the current modification time.
    int handle = file_open(to, FILE_READ_WRITE);
    if (handle < 0) return;
    std::uint8_t first = 0;
    if (file_read(handle, &first, 1) == 1) {
        // Reading moved the position on by one; without going back, the write would overwrite the
        // second byte.
        file_seek(handle, 0, SEEK_FROM_START);
        file_write(handle, &first, 1);
    }
    file_close(handle);
}
