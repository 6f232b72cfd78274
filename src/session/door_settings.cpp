// SPDX-License-Identifier: MIT
#include "session/door_settings.h"

#include <optional>

#include "session/door_file_text.h"
#include "session/whole_number.h"
#include "util/text_utils.h"

namespace {

// Turns the text of the settings file into a DoorSettings: each name is looked up in
// DOOR_SETTINGS, its value is converted by the entry's kind, and the entry's store function puts
// it in place. The defaults take the same path from the table's own text and are laid down first,
// so a line replaces only the setting it names. Reading stops at the first bad line, and an error
// always comes with the full defaults, never with half a file applied.
struct FlagWord {
    std::string_view word;
    bool on;
};
// The words stand in capitals because setting_value compares them with the upper-cased value.
constexpr std::array<FlagWord, 8> FLAG_WORDS = {{
    {"YES", true},
    {"NO", false},
    {"ON", true},
    {"OFF", false},
    {"TRUE", true},
    {"FALSE", false},
    {"1", true},
    {"0", false},
}};

struct PublicNameWord {
    std::string_view word;
    PublicName choice;
};
constexpr std::array<PublicNameWord, 2> PUBLIC_NAME_WORDS = {{
    {"ALIAS", PublicName::ALIAS},
    {"REAL", PublicName::REAL},
}};

// An unknown name is quoted in the error; a line of junk is not worth quoting whole.
constexpr std::size_t QUOTED_NAME_LIMIT = 40;

// The pointer leads into the constexpr table, so it stays valid for the whole run; null means no
// such setting.
const SettingEntry* find_setting(std::string_view name) {
    const std::string lower = [&] {
        std::string t(name);
        // Only A to Z change ('A', 65, becomes 'a', 97), whatever the locale. The table's names
        // must therefore be in lower case to be found.
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return t;
    }();
    for (const SettingEntry& entry : DOOR_SETTINGS)
        if (entry.name == lower) return &entry;
    return nullptr;
}

// The value for the setting, or why it is wrong.
std::optional<SettingValue> setting_value(const SettingEntry& entry, std::string_view text,
                                          std::string& why) {
    SettingValue value;
    // A view, not a copy: the characters must live until the entry's store function has run. They
    // belong to `lines` in parse_door_settings and to the table's literals for the defaults.
    value.text = text;
    const std::string quoted = "'" + std::string(text) + "'";
    switch (entry.kind) {
        case SettingKind::TEXT:
            // A value of exactly the limit passes, as ".ZIP" does with its limit of 4; an empty
            // one passes too.
            if (static_cast<std::int64_t>(text.size()) > entry.limit) {
                why = std::string(entry.name) + " is longer than " + std::to_string(entry.limit) +
                      " characters";
                return std::nullopt;
            }
            return value;
        case SettingKind::FLAG: {
            const std::string word = upper_text(text);
            for (const FlagWord& flag_word : FLAG_WORDS) {
                if (flag_word.word == word) {
                    value.flag = flag_word.on;
                    return value;
                }
            }
            why = std::string(entry.name) + " must be yes or no, not " + quoted;
            return std::nullopt;
        }
        case SettingKind::NUMBER: {
            const std::optional<std::int64_t> n = whole_decimal(text);
            // The upper bound also protects the cast to 16 bits when inactivity_minutes is stored:
            // 32767 passes, 32768 is refused here.
            if (!n || *n > entry.limit) {
                why = std::string(entry.name) + " must be a whole number from 0 to " +
                      std::to_string(entry.limit) + ", not " + quoted;
                return std::nullopt;
            }
            value.number = *n;
            return value;
        }
        case SettingKind::CHARSET: {
            const std::optional<Charset> charset = parse_charset(text);
            if (!charset) {
                why = std::string(entry.name) + " must be " + std::string(CHARSET_CHOICES) +
                      ", not " + quoted;
                return std::nullopt;
            }
            value.charset = *charset;
            return value;
        }
        case SettingKind::PUBLIC_NAME: {
            const std::string word = upper_text(text);
            for (const PublicNameWord& choice : PUBLIC_NAME_WORDS) {
                if (choice.word == word) {
                    value.public_name = choice.choice;
                    return value;
                }
            }
            why = std::string(entry.name) + " must be alias or real, not " + quoted;
            return std::nullopt;
        }
    }
    // Every case above returns, so only a kind outside the enumeration gets here, and `why` is
    // then left as it was.
    return std::nullopt;
}

}  // namespace

DoorSettings default_door_settings() {
    DoorSettings settings;
    std::string why;
    // A default that did not convert would be skipped silently, so a new row needs one its kind
    // accepts.
    for (const SettingEntry& entry : DOOR_SETTINGS) {
        // Every default is a valid value: the tests read each one back.
        if (const auto value = setting_value(entry, entry.default_value, why))
            entry.store(settings, *value);
    }
    return settings;
}

DoorSettingsResult parse_door_settings(std::string_view bytes, std::string_view label) {
    DoorSettingsResult result;
    result.settings = default_door_settings();
    const std::vector<std::string> lines = door_file_lines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are counted from 1 in the error. Each call is followed by a break, since a second
        // call would overwrite the first error.
        auto fail = [&](const std::string& why) {
            result.error = std::string(label) + " line " + std::to_string(i + 1) + ": " + why;
        };
        // Measured before trimming, so outer blanks count, and an overlong '#' line is an error as
        // well.
        if (lines[i].size() > DOOR_LINE_LIMIT) {
            fail("longer than " + std::to_string(DOOR_LINE_LIMIT) + " characters");
            break;
        }
        const std::string_view line = trim_blanks(lines[i]);
        // A '#' further along belongs to the value: "printer = 1 # x" stores "1 # x". The empty
        // test must come first, as front() needs a character.
        if (line.empty() || line.front() == '#') continue;
        // The first '=' splits the line, so a value may hold more of them.
        const std::size_t equals = line.find('=');
        const std::string_view name =
            trim_blanks(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
        if (equals == std::string_view::npos || name.empty()) {
            fail("expected name = value");
            break;
        }
        const SettingEntry* entry = find_setting(name);
        if (!entry) {
            fail("unknown setting '" + std::string(name.substr(0, QUOTED_NAME_LIMIT)) + "'");
            break;
        }
        std::string why;
        // With nothing after the '=', as in "web_dir=", substr starts at the line's end and gives
        // an empty value: fine for TEXT, refused for a flag.
        const std::optional<SettingValue> value =
            setting_value(*entry, trim_blanks(line.substr(equals + 1)), why);
        if (!value) {
            fail(why);
            break;
        }
        entry->store(result.settings, *value);
    }
    if (!result.ok()) result.settings = default_door_settings();
    return result;
}

DoorSettingsResult load_door_settings(std::string_view dos_name) {
    const DoorFileBytes file = read_door_file(dos_name);
    const std::string where(dos_name);
    DoorSettingsResult result;
    switch (file.status) {
        case DoorFileStatus::OK:
            return parse_door_settings(file.bytes, where);
        // No error is set, so ok() holds; the three cases below give the same settings but with an
        // error.
        case DoorFileStatus::MISSING:
            result.settings = default_door_settings();
            return result;
        case DoorFileStatus::UNREADABLE:
            result.error = where + ": cannot be read";
            break;
        case DoorFileStatus::TOO_LARGE:
            result.error = where + ": larger than " + std::to_string(DOOR_FILE_LIMIT) + " bytes";
            break;
        case DoorFileStatus::NAME_TOO_LONG:
            result.error = where + ": the path is longer than " +
                           std::to_string(DOOR_FILE_NAME_LIMIT) + " characters";
            break;
    }
    result.settings = default_door_settings();
    return result;
}

std::string door_settings_path(std::string_view config_file) {
    const std::size_t slash = config_file.find_last_of("/\\");
    if (slash == std::string_view::npos) return std::string(DOOR_SETTINGS_FILE);
    // Keeping slash + 1 characters keeps the separator as written: "C:\DOOR\DOOR.CFG" gives
    // "C:\DOOR\zorvane.ini".
    return std::string(config_file.substr(0, slash + 1)) + std::string(DOOR_SETTINGS_FILE);
}
