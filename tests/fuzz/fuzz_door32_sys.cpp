// Feeds any bytes to the DOOR32.SYS reader: it must neither crash nor hang, and gives either a
// caller with a name or one line of error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DropFileResult r = parse_door32_sys(bytes);
    if (!r.ok()) {
        if (r.error.find('\n') != std::string::npos || r.error.find('\r') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    const DropFileSession& s = r.session;
    if (s.caller_name.empty() || s.caller_name.byte(s.caller_name.size() - 1) <= 32)
        __builtin_trap();
    if (s.minutes_left < 0 || s.node < 0 || s.security < 0) __builtin_trap();
    if ((s.link == CallerLink::SOCKET) != (s.handle >= 0)) __builtin_trap();
    return 0;
}
