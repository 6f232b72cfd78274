// SPDX-License-Identifier: MIT
#include "session/drop_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "session/door_file_text.h"
#include "session/whole_number.h"
#include "util/plain_name.h"
#include "util/text_utils.h"

namespace {

struct KindName {
    DropFileKind kind;
    std::string_view name;
};
constexpr std::array<KindName, 3> KIND_NAMES = {{
    {DropFileKind::DOOR32_SYS, "DOOR32.SYS"},
    {DropFileKind::DOOR_SYS, "DOOR.SYS"},
    {DropFileKind::PCBOARD_SYS, "PCBOARD.SYS"},
}};

// The lines of one drop file, and the first error met while taking values from them.
class DropLines {
  public:
    DropLines(std::string_view bytes, std::string_view label)
        : lines_(door_file_lines(bytes)), label_(label) {}

    bool failed() const { return !error_.empty(); }
    std::string take_error() { return std::move(error_); }
    bool has(int n) const { return n >= 1 && static_cast<std::size_t>(n) <= lines_.size(); }

    // Line n without blanks at either end; nothing (and the error) when it is missing or
    // longer than the door's text reader keeps.
    std::optional<std::string_view> line(int n) {
        const std::optional<std::string_view> text = raw_line(n);
        if (!text) return std::nullopt;
        return trim_blanks(*text);
    }

    // Line n as a name: without control characters and escape sequences (an ESC at its start
    // would otherwise go as a blank and leave the rest of its sequence), then without blanks
    // at either end.
    std::optional<std::string> name_line(int n) {
        const std::optional<std::string_view> text = raw_line(n);
        if (!text) return std::nullopt;
        return std::string(trim_blanks(without_controls(*text)));
    }

    // Line n without blanks at either end, or nothing when it is missing or too long; never
    // an error: for lines that only show something and may not refuse the caller.
    std::optional<std::string_view> optional_line(int n) const {
        if (failed() || !has(n)) return std::nullopt;
        const std::string& text = lines_[static_cast<std::size_t>(n - 1)];
        if (text.size() > DOOR_LINE_LIMIT) return std::nullopt;
        return trim_blanks(text);
    }

    // Line n as it stands; nothing (and the error) when it is missing or longer than the
    // door's text reader keeps.
    std::optional<std::string_view> raw_line(int n) {
        if (failed()) return std::nullopt;
        if (!has(n)) {
            if (lines_.empty())
                fail_file("the file is empty");
            else
                fail(n, "missing (the file ends after line " + std::to_string(lines_.size()) + ")");
            return std::nullopt;
        }
        const std::string& text = lines_[static_cast<std::size_t>(n - 1)];
        if (text.size() > DOOR_LINE_LIMIT) {
            fail(n, "longer than " + std::to_string(DOOR_LINE_LIMIT) + " characters");
            return std::nullopt;
        }
        return std::string_view(text);
    }

    // A whole decimal number from min to max on line n; `what` names it in the error.
    std::optional<std::int64_t> number(int n, std::string_view what, std::int64_t min,
                                       std::int64_t max) {
        const std::optional<std::string_view> text = line(n);
        if (!text) return std::nullopt;
        const std::optional<std::int64_t> value = whole_decimal(*text);
        if (!value) {
            fail(n, std::string(what) + " is not a number");
            return std::nullopt;
        }
        if (*value < min || *value > max) {
            fail(n, std::string(what) + " is out of range (" + std::to_string(min) + " to " +
                        std::to_string(max) + ")");
            return std::nullopt;
        }
        return value;
    }

    // Minutes or seconds left: a BBS may write a negative figure for a caller out of time,
    // and a huge one for a caller without a limit; both are numbers.
    std::optional<std::int64_t> time_figure(int n) {
        const std::optional<std::string_view> text = line(n);
        if (!text) return std::nullopt;
        std::string_view digits = *text;
        const bool negative = !digits.empty() && digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        const std::optional<std::int64_t> value = whole_decimal(digits);
        if (!value) return std::nullopt;
        return negative ? 0 : *value;
    }

    void fail(int n, const std::string& why) {
        if (!failed()) error_ = std::string(label_) + " line " + std::to_string(n) + ": " + why;
    }
    void fail_file(const std::string& why) {
        if (!failed()) error_ = std::string(label_) + ": " + why;
    }

  private:
    std::vector<std::string> lines_;
    std::string_view label_;
    std::string error_;
};

template <std::size_t N>
Text<N> name_text(std::string_view text) {
    Text<N> name(text);
    trim_right(name);  // the cut may end inside a run of blanks
    return name;
}

// Minutes left; above a day, no time limit.
void set_minutes_left(DropFileSession& s, std::int64_t minutes) {
    s.no_time_limit = minutes > NO_LIMIT_ABOVE_MINUTES;
    s.minutes_left = s.no_time_limit ? DROP_NUMBER_MAX : static_cast<std::int16_t>(minutes);
}

// WWIV writes the seconds left on DOOR32.SYS line 9, not the minutes. It names itself on line
// 4, "WWIV" and then its version: the word WWIV in any letter case, with no letter after it.
bool written_by_wwiv(std::string_view software) {
    if (software.size() < 4 || upper_text(software.substr(0, 4)) != "WWIV") return false;
    if (software.size() == 4) return true;
    const char next = software[4];
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'));
}

// DOOR.SYS line 17: MM-DD-YY or MM-DD-YYYY ('/' between the parts is taken too) as YYMMDD;
// empty when it is no such date.
Text<6> yymmdd_from(std::string_view date) {
    const bool long_year = date.size() == 10;
    if (date.size() != 8 && !long_year) return {};
    for (std::size_t i = 0; i < date.size(); ++i) {
        const char c = date[i];
        const bool separator = i == 2 || i == 5;
        if (separator ? (c != '-' && c != '/') : (c < '0' || c > '9')) return {};
        if (i == 5 && c != date[2]) return {};
    }
    const int month = (date[0] - '0') * 10 + (date[1] - '0');
    const int day = (date[3] - '0') * 10 + (date[4] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) return {};
    const std::string_view year = date.substr(long_year ? 8 : 6, 2);
    return Text<6>(std::string(year) + std::string(date.substr(0, 2)) +
                   std::string(date.substr(3, 2)));
}

// The real name, or the alias when that is empty; an error when both are.
void settle_names(DropFileSession& s, DropLines& lines, int real_line, int alias_line) {
    s.caller_name = s.real_name.empty() ? s.alias : s.real_name;
    if (s.caller_name.empty()) {
        lines.fail(real_line,
                   "the caller's name is empty (and so is the alias" +
                       (alias_line > 0 ? " on line " + std::to_string(alias_line) : std::string()) +
                       ")");
        return;
    }
    const std::string_view name = s.caller_name.view();
    s.first_name = name_text<20>(name.substr(0, name.find(' ')));
}

}  // namespace

Text<30> public_caller_name(const DropFileSession& session, PublicName choice) {
    const Text<30>& first = choice == PublicName::ALIAS ? session.alias : session.real_name;
    const Text<30>& second = choice == PublicName::ALIAS ? session.real_name : session.alias;
    return first.empty() ? second : first;
}

Text<20> greeting_name(const DropFileSession& session, PublicName choice) {
    const Text<30> shown = public_caller_name(session, choice);
    if (shown == session.real_name) return session.first_name;
    // An alias too long for the greeting loses its last words rather than half of one.
    std::string_view alias = shown.view();
    if (alias.size() > Text<20>::capacity) {
        const std::size_t blank = alias.substr(0, Text<20>::capacity + 1).rfind(' ');
        if (blank != std::string_view::npos && blank > 0) alias = alias.substr(0, blank);
    }
    return name_text<20>(alias);
}

DropFileKind drop_file_kind(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string base =
        upper_text(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (const KindName& entry : KIND_NAMES)
        if (base == entry.name) return entry.kind;
    return DropFileKind::UNKNOWN;
}

std::string_view drop_file_kind_name(DropFileKind kind) {
    for (const KindName& entry : KIND_NAMES)
        if (entry.kind == kind) return entry.name;
    return "";
}

DropFileResult parse_door32_sys(std::string_view bytes, std::string_view label) {
    DropFileResult result;
    DropFileSession& s = result.session;
    s.kind = DropFileKind::DOOR32_SYS;
    DropLines lines(bytes, label);

    // Line 1: 0 "local", 1 serial, 2 a socket whose descriptor is line 2. A BBS on Linux writes
    // 0 (Synchronet, WWIV) or 2 with -1 (Synchronet, ENiGMA) for a remote caller it put on the
    // door's standard input and output, so neither is ever the operator at the console.
    if (const auto type = lines.number(1, "comm type", 0, 2)) {
        s.link = *type == 0   ? CallerLink::STDIO
                 : *type == 1 ? CallerLink::SERIAL
                              : CallerLink::SOCKET;
    }
    const std::optional<std::string_view> handle = lines.line(2);
    if (handle && s.link == CallerLink::SOCKET) {
        // Empty or negative: no handle, the caller is on standard input and output.
        const bool negative = !handle->empty() && handle->front() == '-';
        const std::optional<std::int64_t> fd =
            whole_decimal(negative ? handle->substr(1) : *handle);
        if (handle->empty() || (negative && fd)) {
            s.link = CallerLink::STDIO;
        } else if (!fd) {
            s.handle_error = std::string(label) + " line 2: socket handle is not a number";
        } else if (*fd > std::numeric_limits<int>::max()) {
            s.handle_error = std::string(label) + " line 2: socket handle is out of range (0 to " +
                             std::to_string(std::numeric_limits<int>::max()) + ")";
        } else {
            s.handle = static_cast<int>(*fd);
        }
    }
    if (const auto baud = lines.line(3)) {
        s.baud = static_cast<std::uint32_t>(std::min<std::int64_t>(
            whole_decimal(*baud).value_or(0), std::numeric_limits<std::uint32_t>::max()));
    }
    bool seconds = false;  // line 9 holds seconds
    if (const auto software = lines.line(4)) seconds = written_by_wwiv(*software);
    lines.line(5);  // the user's record number
    if (const auto real = lines.name_line(6)) s.real_name = name_text<30>(*real);
    if (const auto alias = lines.name_line(7)) s.alias = name_text<30>(*alias);
    if (const auto level = lines.number(8, "security level", 0, DROP_NUMBER_MAX))
        s.security = static_cast<std::int16_t>(*level);
    if (lines.line(9)) {
        if (const auto figure = lines.time_figure(9))
            set_minutes_left(s, seconds ? *figure / 60 : *figure);
        else
            lines.fail(9, "time left is not a number");
    }
    if (const auto emulation = lines.number(10, "emulation", 0, WHOLE_NUMBER_CEILING))
        s.ansi = *emulation >= 1;
    if (const auto node = lines.number(11, "node number", 0, DROP_NUMBER_MAX))
        s.node = static_cast<std::int16_t>(*node);
    if (!lines.failed()) settle_names(s, lines, 6, 7);

    result.error = lines.take_error();
    return result;
}

DropFileResult parse_door_sys(std::string_view bytes, std::string_view label) {
    DropFileResult result;
    DropFileSession& s = result.session;
    s.kind = DropFileKind::DOOR_SYS;
    DropLines lines(bytes, label);

    // Line 1: COM0: (or COM0, as WWIV writes it) is what the file calls a local caller, on
    // Linux a caller on standard input and output; any other port is the serial line.
    if (const auto port = lines.line(1)) {
        const std::string name = upper_text(*port);
        s.link = (name == "COM0:" || name == "COM0") ? CallerLink::STDIO : CallerLink::SERIAL;
    }
    if (const auto baud = lines.line(2)) {
        s.baud = static_cast<std::uint32_t>(std::min<std::int64_t>(
            whole_decimal(*baud).value_or(0), std::numeric_limits<std::uint32_t>::max()));
    }
    lines.line(3);
    if (const auto node = lines.number(4, "node number", 0, DROP_NUMBER_MAX))
        s.node = static_cast<std::int16_t>(*node);
    for (int n = 5; n <= 9; ++n) lines.line(n);
    if (const auto real = lines.name_line(10)) s.real_name = name_text<30>(*real);
    if (const auto from = lines.name_line(11)) s.where_from = name_text<24>(*from);
    for (int n = 12; n <= 14; ++n) lines.line(n);
    if (const auto level = lines.number(15, "security level", 0, DROP_NUMBER_MAX))
        s.security = static_cast<std::int16_t>(*level);
    // Times on and the last date called only show on the operator's status line: a figure
    // that is none shows as nothing rather than refusing the caller.
    if (const auto times = lines.optional_line(16))
        s.times_on = static_cast<std::int16_t>(
            std::min<std::int64_t>(whole_decimal(*times).value_or(0), DROP_NUMBER_MAX));
    if (const auto date = lines.optional_line(17)) s.last_date_yymmdd = yymmdd_from(*date);

    // Minutes left from line 19; from the seconds of line 18 when 19 is missing or no number.
    std::optional<std::int64_t> minutes;
    if (!lines.failed() && lines.has(19)) minutes = lines.time_figure(19);
    if (!minutes && !lines.failed() && lines.line(18)) {
        if (const auto seconds = lines.time_figure(18))
            minutes = *seconds / 60;
        else
            lines.fail(18, "seconds left is not a number");
    }
    if (minutes) set_minutes_left(s, *minutes);

    if (!lines.failed() && lines.has(20)) {
        if (const auto graphics = lines.line(20)) s.ansi = upper_text(*graphics) == "GR";
    }
    if (!lines.failed() && lines.has(36)) {
        if (const auto alias = lines.name_line(36)) s.alias = name_text<30>(*alias);
    }
    if (!lines.failed()) settle_names(s, lines, 10, lines.has(36) ? 36 : 0);

    result.error = lines.take_error();
    return result;
}

DropFileResult read_drop_file(std::string_view path) {
    DropFileResult result;
    const DropFileKind kind = drop_file_kind(path);
    const std::string where(path);
    if (kind != DropFileKind::DOOR32_SYS && kind != DropFileKind::DOOR_SYS) {
        result.error = where + ": not a DOOR32.SYS or DOOR.SYS drop file";
        return result;
    }
    const DoorFileBytes file = read_door_file(path);
    switch (file.status) {
        case DoorFileStatus::OK:
            break;
        case DoorFileStatus::MISSING:
            result.error = where + ": no such file";
            return result;
        case DoorFileStatus::UNREADABLE:
            result.error = where + ": cannot be read";
            return result;
        case DoorFileStatus::TOO_LARGE:
            result.error = where + ": larger than " + std::to_string(DOOR_FILE_LIMIT) +
                           " bytes, not a drop file";
            return result;
        case DoorFileStatus::NAME_TOO_LONG:
            result.error = where + ": the path is longer than " +
                           std::to_string(DOOR_FILE_NAME_LIMIT) + " characters";
            return result;
    }
    return kind == DropFileKind::DOOR32_SYS ? parse_door32_sys(file.bytes, where)
                                            : parse_door_sys(file.bytes, where);
}
