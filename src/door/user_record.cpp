// SPDX-License-Identifier: MIT
#include "door/user_record.h"

#include <array>
#include <string>

#include "door/door_log.h"
#include "door/pcboard_sys.h"
#include "session/session_clock.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/text_utils.h"

namespace {

// Exit code 0 tells the BBS its files were written back, so a failed write-back may not end
// with it.
[[noreturn]] void write_back_failed(std::string_view path, int dos_error) {
    if (dos_error == 0) dos_error = 5;  // a short write without an error code: nothing better
    error_exit("Can't write: " + std::string(path) + " (" + dos_error_text(dos_error) + ")");
}

}  // namespace

void read_users_entry(std::int16_t n, BbsUserRecord& record) {
    const DoorSession& s = door_session();
    int handle = file_open(s.bbs.users_path, FILE_READ_WRITE);
    if (handle < 0) cant_open();
    // n - 1 as an unsigned 16-bit number: record 0 points far beyond the end of the file.
    file_seek_record(handle, static_cast<std::uint16_t>(n - 1),
                     static_cast<std::uint16_t>(USER_RECORD_SIZE), SEEK_FROM_START);
    // The record is read into a local buffer, so the caller's record stays unchanged unless all of
    // it arrived.
    std::array<std::uint8_t, BbsUserRecord::SIZE> buffer{};
    int got = file_read(handle, buffer.data(), BbsUserRecord::SIZE);
    file_close(handle);
    if (got != static_cast<int>(BbsUserRecord::SIZE)) error_exit("Error reading USER record");
    record.bytes = buffer;
}

void write_users_entry(std::int16_t n, const BbsUserRecord& record) {
    const DoorSession& s = door_session();
    // A reference to the file services' shared state, so position, result and error must each be
    // read before a later call can change them.
    const FileServiceState& state = file_service_state();
    int handle = file_open(s.bbs.users_path, FILE_READ_WRITE);
    if (handle < 0) write_back_failed(s.bbs.users_path, state.error);
    // Record 3 starts at (3 - 1) x 400 = 800, the same place read_users_entry takes it from.
    file_seek_record(handle, static_cast<std::uint16_t>(n - 1),
                     static_cast<std::uint16_t>(USER_RECORD_SIZE), SEEK_FROM_START);
    // A negative position means the seek failed; writing then could hit another caller's record,
    // so the write is skipped.
    bool written = state.position >= 0;
    if (written) {
        file_write(handle, record.bytes.data(), BbsUserRecord::SIZE);
        written = state.result == static_cast<int>(BbsUserRecord::SIZE);
    }
    // Saved before file_close, which works on the same shared state and could replace the code
    // needed for the message.
    int error = state.error;
    file_close(handle);
    if (!written) write_back_failed(s.bbs.users_path, error);
}

bool user_expired(const BbsUserRecord& record, bool check_expiry, std::string_view today) {
    Text<128> expiry = record.expiry_date();
    // Text order is date order for YYMMDD: "240131" is lower than "240201", so it has expired. A
    // date equal to today has not, so the last day still counts.
    return check_expiry && expiry[0] != '0' && expiry.view() < today;
}

void load_user_record() {
    DoorSession& s = door_session();
    // The record number comes from the PCBOARD.SYS image, so that must be loaded first; the
    // check_expiry setting must be in place as well.
    read_users_entry(s.pcbsys.user_record_number(), s.user);
    Text<8> today = today_yymmdd();
    bool expired = user_expired(s.user, s.bbs.check_expiry, today.view());
    s.security = expired ? s.user.expired_security() : s.user.security_level();
    // In local mode both names are left as they stand.
    if (!s.local_mode) {
        s.caller_name = pcboard_sys_caller_name(s.pcbsys);
        s.bbs_caller_name = s.caller_name;
    }
}

void save_user_record() {
    DoorSession& s = door_session();
    sample_clock();
    // Conference 39 is kept, 40 becomes 0. The change is made in the image and the user record
    // alike, but only the user record is written here; the image needs write_pcboard_sys.
    if (s.pcbsys.conference() >= 40) {
        s.pcbsys.set_conference(0);
        s.user.set_last_conference(0);
    }
    write_users_entry(s.pcbsys.user_record_number(), s.user);
}

void roll_user_day() {
    DoorSession& s = door_session();
    // Today's date goes through a scratch record so that both sides of the comparison have the
    // stored 6-character form.
    BbsUserRecord probe;
    probe.set_last_date_on(today_yymmdd());  // fixed_field into 6 characters
    Text<128> today = probe.last_date_on();
    // Running this again on the same day changes nothing, so the minutes already used are kept.
    // The change stays in memory until save_user_record.
    if (s.user.last_date_on() != today) {
        s.user.set_last_date_on(today);
        s.user.set_minutes_today(0);
    }
}
