// SPDX-License-Identifier: MIT
// DoorSession: everything the door layer knows about the caller and the visit, with the
// three images handed back to the BBS (PCBOARD.SYS, the USERS record, PCBOARD.DAT's values).
// One instance for the run, reached through door_session(), reset by reset_door_session().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/byte_image.h"
#include "session/door_charset.h"
#include "util/text.h"

inline constexpr std::string_view DOOR_NAME = "Jambor";
inline constexpr std::string_view DOOR_VERSION = "3.0";
inline constexpr std::string_view DOOR_VERSION_LINE = "3.0 of 06-02-89";

// The 128-byte PCBOARD.SYS image, file offset = image offset. Bytes the door does not
// interpret go back exactly as read.
struct PcbSysImage {
    static constexpr std::size_t SIZE = 128;
    std::array<std::uint8_t, SIZE> bytes{};

    static constexpr std::size_t DISPLAY_FLAG = 0, PRINTER_FLAG = 2, PAGE_BELL_FLAG = 4,
                                 CALLER_ALARM_FLAG = 6, SYSOP_NEXT_FLAG = 8,
                                 ERROR_CORRECTED_FLAG = 9, GRAPHICS_MODE = 11, PORT_SPEED = 13,
                                 CONNECT_SPEED = 18, USER_RECORD_NUMBER = 23, FIRST_NAME = 25,
                                 LOGON_MINUTE = 52, PRIOR_USED = 54, LOGON_TIME = 56,
                                 TIME_ALLOWED = 61, CONFERENCE = 65, CONFERENCE_ADD_TIME = 76,
                                 CREDIT_MINUTES = 78, LANGUAGE_EXT = 80, FULL_NAME = 84,
                                 MINUTES_LEFT = 109;
    // Offset from which a forced log-off blanks the image.
    static constexpr std::size_t BLANK_FROM = 9;

    // Switches: on when the first character is '-'; set writes "-1" or " 0".
    bool display_flag() const { return byte_image::get_switch(bytes, DISPLAY_FLAG); }
    void set_display_flag(bool on) { byte_image::set_switch(bytes, DISPLAY_FLAG, on); }
    bool printer_flag() const { return byte_image::get_switch(bytes, PRINTER_FLAG); }
    void set_printer_flag(bool on) { byte_image::set_switch(bytes, PRINTER_FLAG, on); }
    bool page_bell_flag() const { return byte_image::get_switch(bytes, PAGE_BELL_FLAG); }
    void set_page_bell_flag(bool on) { byte_image::set_switch(bytes, PAGE_BELL_FLAG, on); }
    bool caller_alarm_flag() const { return byte_image::get_switch(bytes, CALLER_ALARM_FLAG); }
    void set_caller_alarm_flag(bool on) { byte_image::set_switch(bytes, CALLER_ALARM_FLAG, on); }
    // The first character of the alarm switch (a space keeps bells off the local screen).
    char caller_alarm_char() const { return static_cast<char>(bytes[CALLER_ALARM_FLAG]); }
    bool error_corrected_flag() const {
        return byte_image::get_switch(bytes, ERROR_CORRECTED_FLAG);
    }

    char sysop_next_flag() const { return static_cast<char>(bytes[SYSOP_NEXT_FLAG]); }
    void set_sysop_next_flag(char c) { bytes[SYSOP_NEXT_FLAG] = static_cast<std::uint8_t>(c); }
    char graphics_mode() const { return static_cast<char>(bytes[GRAPHICS_MODE]); }
    void set_graphics_mode(char c) { bytes[GRAPHICS_MODE] = static_cast<std::uint8_t>(c); }

    // Fixed-width texts, as they stand (not trimmed).
    Text<128> port_speed() const { return byte_image::get_text(bytes, PORT_SPEED, 5); }
    void set_port_speed(std::string_view t) { byte_image::set_text(bytes, PORT_SPEED, 5, t); }
    Text<128> connect_speed() const { return byte_image::get_text(bytes, CONNECT_SPEED, 5); }
    void set_connect_speed(std::string_view t) { byte_image::set_text(bytes, CONNECT_SPEED, 5, t); }
    Text<128> first_name() const { return byte_image::get_text(bytes, FIRST_NAME, 15); }
    void set_first_name(std::string_view t) { byte_image::set_text(bytes, FIRST_NAME, 15, t); }
    Text<128> logon_time() const { return byte_image::get_text(bytes, LOGON_TIME, 5); }
    void set_logon_time(std::string_view t) { byte_image::set_text(bytes, LOGON_TIME, 5, t); }
    Text<128> language_ext() const { return byte_image::get_text(bytes, LANGUAGE_EXT, 4); }
    void set_language_ext(std::string_view t) { byte_image::set_text(bytes, LANGUAGE_EXT, 4, t); }
    Text<128> full_name() const { return byte_image::get_text(bytes, FULL_NAME, 25); }
    void set_full_name(std::string_view t) { byte_image::set_text(bytes, FULL_NAME, 25, t); }

    // 16-bit little-endian numbers.
    std::int16_t user_record_number() const {
        return byte_image::get_i16(bytes, USER_RECORD_NUMBER);
    }
    void set_user_record_number(std::int16_t v) {
        byte_image::set_i16(bytes, USER_RECORD_NUMBER, v);
    }
    std::int16_t logon_minute() const { return byte_image::get_i16(bytes, LOGON_MINUTE); }
    void set_logon_minute(std::int16_t v) { byte_image::set_i16(bytes, LOGON_MINUTE, v); }
    std::int16_t prior_used() const { return byte_image::get_i16(bytes, PRIOR_USED); }
    void set_prior_used(std::int16_t v) { byte_image::set_i16(bytes, PRIOR_USED, v); }
    std::int16_t time_allowed() const { return byte_image::get_i16(bytes, TIME_ALLOWED); }
    void set_time_allowed(std::int16_t v) { byte_image::set_i16(bytes, TIME_ALLOWED, v); }
    std::int16_t conference_add_time() const {
        return byte_image::get_i16(bytes, CONFERENCE_ADD_TIME);
    }
    void set_conference_add_time(std::int16_t v) {
        byte_image::set_i16(bytes, CONFERENCE_ADD_TIME, v);
    }
    std::int16_t credit_minutes() const { return byte_image::get_i16(bytes, CREDIT_MINUTES); }
    void set_credit_minutes(std::int16_t v) { byte_image::set_i16(bytes, CREDIT_MINUTES, v); }
    std::int16_t minutes_left() const { return byte_image::get_i16(bytes, MINUTES_LEFT); }
    void set_minutes_left(std::int16_t v) { byte_image::set_i16(bytes, MINUTES_LEFT, v); }

    std::uint8_t conference() const { return bytes[CONFERENCE]; }
    void set_conference(std::uint8_t v) { bytes[CONFERENCE] = v; }
};

// The caller's 400-byte record of the BBS's USERS file. Bytes the door does not interpret go
// back exactly as read.
struct BbsUserRecord {
    static constexpr std::size_t SIZE = 400;
    std::array<std::uint8_t, SIZE> bytes{};

    static constexpr std::size_t CITY = 25, PASSWORD = 49, BUSINESS_PHONE = 61, HOME_PHONE = 74,
                                 LAST_DATE_ON = 87, LAST_TIME_ON = 93, SECURITY_LEVEL = 107,
                                 TIMES_ON = 108, PAGE_LENGTH = 110, UPLOADS = 111, DOWNLOADS = 113,
                                 COMMENT1 = 123, COMMENT2 = 153, MINUTES_TODAY = 183,
                                 EXPIRY_DATE = 185, EXPIRED_SECURITY = 191, LAST_CONFERENCE = 192,
                                 DOWNLOAD_BYTES = 208, UPLOAD_BYTES = 216, DOOR_FLAGS = 392,
                                 MACRO_CONFERENCE = 393, SCRATCH_NUMBER = 394;
    // The door flag that switches the special line-input mode.
    static constexpr std::uint8_t DOOR_FLAG_LINE_MODE = 4;

    Text<128> city() const { return byte_image::get_text(bytes, CITY, 24); }
    void set_city(std::string_view t) { byte_image::set_text(bytes, CITY, 24, t); }
    Text<128> business_phone() const { return byte_image::get_text(bytes, BUSINESS_PHONE, 13); }
    Text<128> home_phone() const { return byte_image::get_text(bytes, HOME_PHONE, 13); }
    Text<128> last_date_on() const { return byte_image::get_text(bytes, LAST_DATE_ON, 6); }
    void set_last_date_on(std::string_view t) { byte_image::set_text(bytes, LAST_DATE_ON, 6, t); }
    Text<128> last_time_on() const { return byte_image::get_text(bytes, LAST_TIME_ON, 5); }
    void set_last_time_on(std::string_view t) { byte_image::set_text(bytes, LAST_TIME_ON, 5, t); }
    Text<128> comment1() const { return byte_image::get_text(bytes, COMMENT1, 30); }
    Text<128> comment2() const { return byte_image::get_text(bytes, COMMENT2, 30); }
    Text<128> expiry_date() const { return byte_image::get_text(bytes, EXPIRY_DATE, 6); }
    void set_expiry_date(std::string_view t) { byte_image::set_text(bytes, EXPIRY_DATE, 6, t); }

    std::uint8_t security_level() const { return bytes[SECURITY_LEVEL]; }
    void set_security_level(std::uint8_t v) { bytes[SECURITY_LEVEL] = v; }
    std::uint8_t page_length() const { return bytes[PAGE_LENGTH]; }
    void set_page_length(std::uint8_t v) { bytes[PAGE_LENGTH] = v; }
    std::uint8_t expired_security() const { return bytes[EXPIRED_SECURITY]; }
    void set_expired_security(std::uint8_t v) { bytes[EXPIRED_SECURITY] = v; }
    std::uint8_t last_conference() const { return bytes[LAST_CONFERENCE]; }
    void set_last_conference(std::uint8_t v) { bytes[LAST_CONFERENCE] = v; }
    std::uint8_t door_flags() const { return bytes[DOOR_FLAGS]; }
    void set_door_flags(std::uint8_t v) { bytes[DOOR_FLAGS] = v; }
    std::uint8_t macro_conference() const { return bytes[MACRO_CONFERENCE]; }
    std::uint8_t scratch_number() const { return bytes[SCRATCH_NUMBER]; }

    std::int16_t times_on() const { return byte_image::get_i16(bytes, TIMES_ON); }
    void set_times_on(std::int16_t v) { byte_image::set_i16(bytes, TIMES_ON, v); }
    std::int16_t uploads() const { return byte_image::get_i16(bytes, UPLOADS); }
    std::int16_t downloads() const { return byte_image::get_i16(bytes, DOWNLOADS); }
    std::int16_t minutes_today() const { return byte_image::get_i16(bytes, MINUTES_TODAY); }
    void set_minutes_today(std::int16_t v) { byte_image::set_i16(bytes, MINUTES_TODAY, v); }

    // The 8-byte Microsoft Binary Format doubles (for mbf_double_to_long).
    std::array<std::uint8_t, 8> download_bytes() const { return mbf_at(DOWNLOAD_BYTES); }
    std::array<std::uint8_t, 8> upload_bytes() const { return mbf_at(UPLOAD_BYTES); }

  private:
    std::array<std::uint8_t, 8> mbf_at(std::size_t off) const {
        std::array<std::uint8_t, 8> m{};
        for (std::size_t i = 0; i < 8; ++i) m[i] = bytes[off + i];
        return m;
    }
};

// The values the door takes from PCBOARD.DAT. Texts hold at most the line's first 254
// characters.
struct BbsSettings {
    Text<255> sysop_name;
    bool local_graphics = false;
    Text<255> users_path;
    Text<255> caller_log_path;  // node_id appended when multi_node is on
    Text<255> node_status_path;
    Text<255> closing_file;
    Text<255> offhook_command;
    bool hangup_at_logoff = false;
    bool accept_all_chars = false;
    bool exit_flag_at_logoff = false;
    bool check_expiry = false;
    std::int16_t inactivity_minutes = 0;
    bool multi_node = false;
    Text<255> node_id;
    Text<4> archive_ext = ".ZIP";
    std::array<Text<255>, 10> function_key_texts{};
    bool event_active = false;
    Text<7> event_time;
    std::int16_t event_lead_minutes = 0;
    bool event_no_reduce = false;
    Text<255> printer_number;
    std::int16_t highest_conference = 0;
};

struct DoorSession {
    // The positional parameters as given (without the program name and the options); -L
    // adds LOCAL at the end.
    std::vector<std::string> params;
    // -D: the drop file the visit comes from (empty: the PCBoard start from SYSTEM_DIR).
    std::string drop_file;
    // -N and -H as given, -1 when absent.
    int node_option = -1;
    int handle_option = -1;
    // --connect PORT (-1 when absent) and --no-telnet.
    int connect_port = -1;
    bool no_telnet = false;
    bool console_shown = false;  // --console: a drop file's visit draws its console here too
    // The caller's character set: --charset, else the door directory settings file.
    Charset charset = Charset::CP437;
    bool charset_given = false;
    // The caller's line address when the command line or drop file names it ("fd:N", with
    // ",telnet" or ",telnet-quiet" on a socket, "stdio"); empty: the environment's JAMCOMn for
    // the port.
    std::string caller_line;
    // What door_close hands back: a DOOR32.SYS or DOOR.SYS visit writes none of the BBS's
    // files, a PCBOARD.SYS alone only that one.
    bool write_back_users = true;
    bool write_back_pcbsys = true;

    Text<50> config_file;
    Text<50> system_dir;
    char mode_letter = '-';
    bool no_paging = false;
    // The command processor's host path, kept whole: a cut path would run another program.
    std::string comspec;
    Text<50> door_batch_path;
    // Built on SYSTEM_DIR (50 characters at most), or a drop file's path kept whole.
    std::string pcbsys_path;
    std::int32_t last_clock_sample = 0;
    // The day (day_and_minute_now) of the caller's log-on, as the session clock took it, and
    // the log-on minute it was taken for (-1: not yet taken).
    std::int32_t logon_day = 0;
    std::int32_t logon_day_minute = -1;
    char activity_code = '0';
    PcbSysImage pcbsys;
    BbsUserRecord user;
    BbsSettings bbs;

    bool local_mode = false;
    bool local_caller = true;
    Text<20> door_name;
    // The host's current directory, kept whole: a host path is never cut to a text capacity.
    std::string home_dir;
    // The name other callers see (standings, bulletins, the statistics record, the operator's
    // list of nodes), the one the door greets him by, and the name the BBS's own files (the
    // caller log) know him by. Without control characters whatever the BBS's file held.
    Text<30> caller_name;
    Text<20> caller_first_name;
    Text<30> bbs_caller_name;
    // The drop file gives the caller no time limit (a time left above a day).
    bool no_time_limit = false;
    Text<8> baud_text;
    Text<4> language;
    bool ansi_graphics = false;
    bool strip_high_bit = false;
    std::int16_t com_port = 0;
    bool ignore_cts = false;
    std::int16_t security = 0;
    Text<50> debug_file_name;
    Text<50> scratch_name;
    Text<50> mail_name;
    Text<50> door_res_path;

    bool disconnect_flag = false;
    bool event_ran = false;
    bool event_warning_pending = true;
    bool closing_done = false;

    // The caller-log file name is bbs.caller_log_path (empty until PCBOARD.DAT is read).
    // Set by door_open's step 2: from then on the exit hook reports run-time failures.
    bool exit_hook_installed = false;
    // Re-entrancy guards of check_time_limit and adjust_credit.
    bool time_limit_guard = false;
    bool credit_guard = false;
};

DoorSession& door_session();

// Every field to its initial value (no command line, last_clock_sample 0): program start
// and tests. init_door_session then fills in the command line and the clock.
void reset_door_session();

// The PCBOARD.SYS image before the file is read: 128 spaces, "-1" at 0, "19200" at 13,
// "Local" at 18.
PcbSysImage initial_pcbsys_image();
