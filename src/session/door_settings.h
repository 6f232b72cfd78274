// SPDX-License-Identifier: MIT
// The door directory settings file, zorvane.ini beside the door configuration file: what
// PCBOARD.DAT tells the door on a PCBoard BBS, for the BBSes that write no PCBOARD.DAT. One
// `name = value` per line; blank lines and lines whose first non-blank is '#' are passed over;
// names in any letter case; blanks around names and values do not count; a name set twice
// keeps its last value. A missing file leaves every setting at its standalone default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/door_charset.h"
#include "session/door_session.h"
#include "session/drop_file.h"

inline constexpr std::string_view DOOR_SETTINGS_FILE = "zorvane.ini";

struct DoorSettings {
    // The fields PCBOARD.DAT would fill; the ones no setting names keep their start values.
    BbsSettings bbs;
    bool ignore_cts = false;
    Charset charset = Charset::CP437;
    // The drop file's name other callers see: its alias or its real name.
    PublicName public_name = PublicName::ALIAS;
    // The folder the standings' web page and JSON go into; empty for none.
    std::string web_dir;
};

enum class SettingKind : std::uint8_t { TEXT, FLAG, NUMBER, CHARSET, PUBLIC_NAME };

struct SettingValue {
    std::string_view text;
    std::int64_t number = 0;
    bool flag = false;
    Charset charset = Charset::CP437;
    PublicName public_name = PublicName::ALIAS;
};

struct SettingEntry {
    std::string_view name;
    SettingKind kind;
    // The standalone default, written as the file would write it.
    std::string_view default_value;
    // TEXT: the longest value; NUMBER: the highest value (the lowest is 0).
    std::int64_t limit;
    void (*store)(DoorSettings&, const SettingValue&);
};

namespace door_settings_detail {

// PCBOARD.DAT texts keep at most the line's first 254 characters.
inline constexpr std::int64_t TEXT_LIMIT = 254;

template <std::size_t N>
void store_function_key(DoorSettings& s, const SettingValue& v) {
    s.bbs.function_key_texts[N - 1] = v.text;
}

}  // namespace door_settings_detail

// Every setting, its standalone default and where it goes: no caller log, no node status file,
// and a caller who types nothing for 5 minutes is logged off (as a usual PCBOARD.DAT has it),
// so that an idle caller does not hold the node until his time runs out; 0 means no limit.
inline constexpr std::array<SettingEntry, 26> DOOR_SETTINGS = [] {
    using namespace door_settings_detail;
    using K = SettingKind;
    using S = DoorSettings;
    using V = SettingValue;
    return std::array<SettingEntry, 26>{{
        {"sysop_name", K::TEXT, "", TEXT_LIMIT,
         [](S& s, const V& v) { s.bbs.sysop_name = v.text; }},
        {"local_graphics", K::FLAG, "no", 0,
         [](S& s, const V& v) { s.bbs.local_graphics = v.flag; }},
        {"caller_log", K::TEXT, "", TEXT_LIMIT,
         [](S& s, const V& v) { s.bbs.caller_log_path = v.text; }},
        {"node_status_file", K::TEXT, "", TEXT_LIMIT,
         [](S& s, const V& v) { s.bbs.node_status_path = v.text; }},
        {"closing_file", K::TEXT, "", TEXT_LIMIT,
         [](S& s, const V& v) { s.bbs.closing_file = v.text; }},
        {"inactivity_minutes", K::NUMBER, "5", 32767,
         [](S& s, const V& v) { s.bbs.inactivity_minutes = static_cast<std::int16_t>(v.number); }},
        {"accept_all_chars", K::FLAG, "no", 0,
         [](S& s, const V& v) { s.bbs.accept_all_chars = v.flag; }},
        {"hangup_at_logoff", K::FLAG, "no", 0,
         [](S& s, const V& v) { s.bbs.hangup_at_logoff = v.flag; }},
        {"offhook_command", K::TEXT, "", TEXT_LIMIT,
         [](S& s, const V& v) { s.bbs.offhook_command = v.text; }},
        {"ignore_cts", K::FLAG, "no", 0, [](S& s, const V& v) { s.ignore_cts = v.flag; }},
        {"exit_flag_at_logoff", K::FLAG, "no", 0,
         [](S& s, const V& v) { s.bbs.exit_flag_at_logoff = v.flag; }},
        {"archive_ext", K::TEXT, ".ZIP", 4, [](S& s, const V& v) { s.bbs.archive_ext = v.text; }},
        {"printer", K::TEXT, "", TEXT_LIMIT,
         [](S& s, const V& v) { s.bbs.printer_number = v.text; }},
        {"function_key_1", K::TEXT, "", TEXT_LIMIT, store_function_key<1>},
        {"function_key_2", K::TEXT, "", TEXT_LIMIT, store_function_key<2>},
        {"function_key_3", K::TEXT, "", TEXT_LIMIT, store_function_key<3>},
        {"function_key_4", K::TEXT, "", TEXT_LIMIT, store_function_key<4>},
        {"function_key_5", K::TEXT, "", TEXT_LIMIT, store_function_key<5>},
        {"function_key_6", K::TEXT, "", TEXT_LIMIT, store_function_key<6>},
        {"function_key_7", K::TEXT, "", TEXT_LIMIT, store_function_key<7>},
        {"function_key_8", K::TEXT, "", TEXT_LIMIT, store_function_key<8>},
        {"function_key_9", K::TEXT, "", TEXT_LIMIT, store_function_key<9>},
        {"function_key_10", K::TEXT, "", TEXT_LIMIT, store_function_key<10>},
        {"charset", K::CHARSET, "cp437", 0, [](S& s, const V& v) { s.charset = v.charset; }},
        {"public_name", K::PUBLIC_NAME, "alias", 0,
         [](S& s, const V& v) { s.public_name = v.public_name; }},
        {"web_dir", K::TEXT, "", TEXT_LIMIT, [](S& s, const V& v) { s.web_dir = v.text; }},
    }};
}();

struct DoorSettingsResult {
    DoorSettings settings;
    // Empty when the file was read; otherwise the one line to show, such as
    // "zorvane.ini line 4: unknown setting 'colour'".
    std::string error;
    bool ok() const { return error.empty(); }
};

// The defaults of DOOR_SETTINGS.
DoorSettings default_door_settings();

// The settings file's bytes over the defaults; `label` names the file in the error line.
DoorSettingsResult parse_door_settings(std::string_view bytes,
                                       std::string_view label = DOOR_SETTINGS_FILE);

// Reads the settings file through the door's file services (at most DOOR_FILE_LIMIT bytes); a
// missing file gives the defaults.
DoorSettingsResult load_door_settings(std::string_view dos_name);

// The settings file beside the door configuration file: its directory (DOS or host
// separators) with zorvane.ini; zorvane.ini in the current directory for a bare name or NONE.
std::string door_settings_path(std::string_view config_file);
