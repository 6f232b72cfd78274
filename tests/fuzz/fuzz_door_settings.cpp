// SPDX-License-Identifier: MIT
// Feeds any bytes to the door directory settings reader: it must neither crash nor hang, and
// gives either settings within their limits or one line of error over the defaults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/door_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DoorSettingsResult r = parse_door_settings(bytes);
    if (!r.ok()) {
        if (r.error.find('\n') != std::string::npos) __builtin_trap();
        if (r.settings.bbs.inactivity_minutes != default_door_settings().bbs.inactivity_minutes)
            __builtin_trap();
        return 0;
    }
    if (r.settings.bbs.inactivity_minutes < 0 || r.settings.bbs.archive_ext.size() > 4)
        __builtin_trap();
    return 0;
}
