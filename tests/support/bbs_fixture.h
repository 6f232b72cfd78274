// SPDX-License-Identifier: MIT
// Builds throw-away BBS directories for tests: PCBOARD.SYS bytes for a remote or a local
// caller, a 150-line PCBOARD.DAT with chosen values, a USERS file of 400-byte records and the
// door's configuration file, all in a fresh temporary directory removed at the end.
#pragma once

#include "support/temp_dir.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bbs_fixture {

// The PCBOARD.SYS fields a test usually chooses; everything else is spaces.
struct SysCaller {
    std::string full_name = "JOHN Q CALLER";
    std::string first_name = "JOHN";
    std::string connect_speed = "2400";  // "Local" for a caller at the BBS's console
    std::string port_speed = "19200";
    char graphics_mode = 'Y';
    std::int16_t user_record_number = 2;
    std::int16_t logon_minute = 600;
    std::string logon_time = "10:00";
    std::int16_t time_allowed = 60;
    std::int16_t prior_used = 0;
    std::int16_t conference_add_time = 0;
    std::int16_t credit_minutes = 0;
    std::uint8_t conference = 0;
    std::string language_ext;
    std::string switches = "-1 0-1-1";  // display, printer, page bell, caller alarm
    char sysop_next_flag = ' ';
};

SysCaller remote_caller();
SysCaller local_logon();  // connect speed "Local"
std::array<std::uint8_t, 128> pcboard_sys_bytes(const SysCaller& caller);

// The fields of a USERS record a test usually chooses; everything else is zero.
struct UserFields {
    std::uint8_t security_level = 20;
    std::uint8_t expired_security = 10;
    std::string expiry_date = "000000";
    std::string last_date_on = "900101";
    std::int16_t minutes_today = 0;
    std::uint8_t page_length = 23;
    std::uint8_t door_flags = 0;
    std::uint8_t macro_conference = 0;
    std::uint8_t scratch_number = 0;
    std::uint8_t last_conference = 0;
    std::string city = "SPRINGFIELD";
};
std::array<std::uint8_t, 400> user_record_bytes(const UserFields& user);

// The 150 lines of PCBOARD.DAT for a BBS in `dir`: a version 14 line, the USERS file and the
// caller log in `dir`, COM1, no event, single node; `changes` replaces lines by number
// (1-based).
std::vector<std::string> pcboard_dat_lines(const std::string& dir,
                                           const std::map<int, std::string>& changes = {});
// The lines joined, each followed by line_end.
std::string join_lines(const std::vector<std::string>& lines, std::string_view line_end = "\r\n");
// A file of share/ as it lies there.
std::string share_file(const std::string& name);
// The sample drop file `name` of share/ (CR LF lines) with some lines (counted from 1)
// replaced, each line ended as given.
std::string sample_with(const std::string& name, const std::map<int, std::string>& changes,
                        std::string_view line_end = "\r\n");

class BbsDir : public TempDir {
  public:
    BbsDir() : TempDir("zvbbs") {}

    // The usual set: PCBOARD.SYS (when a caller is given), PCBOARD.DAT, USERS with the
    // records given (record 1 first) and the door configuration "door.cnf" with its first
    // line.
    void write_pcboard_sys(const SysCaller& caller) const;
    void write_pcboard_dat(const std::map<int, std::string>& changes = {},
                           std::string_view line_end = "\r\n") const;
    void write_users(const std::vector<UserFields>& records) const;
    void write_config(std::string_view first_line = "B") const;
};

// Gives the local keyboard these keys (as if typed at the console).
void type_local_keys(std::string_view keys);

// Keeps typing `key` at the local keyboard every few milliseconds while it lives, so that a
// prompt that waits for the operator (the 15-second one after a fatal error) ends at once
// even when output before it took the earlier keys as typed-ahead.
class LocalKeyFeeder {
  public:
    explicit LocalKeyFeeder(char key = '\r');
    ~LocalKeyFeeder();
    LocalKeyFeeder(const LocalKeyFeeder&) = delete;
    LocalKeyFeeder& operator=(const LocalKeyFeeder&) = delete;

  private:
    int write_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace bbs_fixture
