// SPDX-License-Identifier: MIT
#include "session/text_macros.h"

#include <algorithm>
#include <array>
#include <string>

#include "session/door_session.h"
#include "session/session_clock.h"
#include "util/text_utils.h"

namespace {

using MacroValue = std::string (*)();

// Fills in the macros of a screen line by scanning it for dollar signs and comparing the text
// found there with a fixed table. Each row pairs a name with a function that reads the current
// session, or the clock for the minutes left, so a value is computed only when its macro is met.
// The names begin and end with a dollar sign and none is the start of another, so the order of the
// rows does not matter.
struct MacroEntry {
    std::string_view name;
    MacroValue value;
};

// The table's lambdas capture nothing, which is what lets them convert to plain function pointers;
// they reach the session through this call instead.
DoorSession& s() {
    return door_session();
}

// The table of macros; each value is computed when its macro is met.
constexpr std::array<MacroEntry, MACRO_COUNT> MACROS = {{
    {"$C$", [] { return s().pcbsys.connect_speed().str(); }},
    {"$B$", [] { return s().pcbsys.port_speed().str(); }},
    {"$N$", [] { return int_to_text(static_cast<std::int16_t>(s().com_port + 1)).str(); }},
    {"$R$", [] { return s().door_res_path.str(); }},
    {"$@$", [] { return "@" + s().system_dir + "\\$DOOR.NAM"; }},
    {"$FIRST$", [] { return s().caller_first_name.str(); }},
    {"$SCRATCH$", [] { return s().scratch_name.str(); }},
    {"$MAIL$", [] { return s().mail_name.str(); }},
    {"$SYSOP$", [] { return s().bbs.sysop_name.str(); }},
    {"$NAME$", [] { return s().caller_name.str(); }},
    {"$CONF$", [] { return int_to_text(s().user.macro_conference()).str(); }},
    {"$TIME$", [] { return int_to_text(time_left()).str(); }},
    {"$NODE$", [] { return s().bbs.node_id.str(); }},
}};

constexpr std::size_t MACRO_VALUE_LIMIT = 128;
// As replace_text has it: a value of at most 65 characters, ten occurrences of a macro.
constexpr std::size_t REPLACED_VALUE_LIMIT = 65;
constexpr int OCCURRENCE_LIMIT = 10;

}  // namespace

void expand_macros(Text<255>& line) {
    if (line.view().find('$') == std::string_view::npos) return;
    std::array<int, MACRO_COUNT> replaced{};
    std::string text(line.view());
    std::size_t at = 0;
    while ((at = text.find('$', at)) != std::string::npos) {
        std::size_t next = at + 1;
        for (std::size_t i = 0; i < MACROS.size(); ++i) {
            const MacroEntry& macro = MACROS[i];
            // Past its ten replacements a macro stays in the line as written, while the other
            // kinds go on being replaced.
            if (replaced[i] >= OCCURRENCE_LIMIT ||
                text.compare(at, macro.name.size(), macro.name) != 0)
                continue;
            std::string value = macro.value();
            value.resize(std::min({value.size(), MACRO_VALUE_LIMIT, REPLACED_VALUE_LIMIT}));
            text.replace(at, macro.name.size(), value);
            // The excess is dropped from the end of the line, so text behind a long value can be
            // lost.
            if (text.size() > Text<255>::capacity) text.resize(Text<255>::capacity);
            ++replaced[i];
            // The scan resumes behind the inserted value: a four-letter name put in at 3 moves it
            // to 7.
            next = std::min(at + value.size(), text.size());
            break;
        }
        at = next;
    }
    line = text;
}
