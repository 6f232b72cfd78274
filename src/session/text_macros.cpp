// SPDX-License-Identifier: MIT
#include "session/text_macros.h"

#include <array>
#include <string>

#include "session/door_session.h"
#include "session/session_clock.h"
#include "util/text_utils.h"

namespace {

using MacroValue = std::string (*)();

struct MacroEntry {
    std::string_view name;
    MacroValue value;
};

DoorSession& s() {
    return door_session();
}

// Applied in this order: a value holding a later macro is expanded again by that entry.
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

}  // namespace

void expand_macros(Text<255>& line) {
    if (line.view().find('$') == std::string_view::npos) return;
    for (const MacroEntry& macro : MACROS) {
        std::string value = macro.value();
        if (value.size() > MACRO_VALUE_LIMIT) value.resize(MACRO_VALUE_LIMIT);
        replace_text(line, macro.name, value);
    }
}
