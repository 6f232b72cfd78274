// What every drop-file reader must give for any bytes: one line of error, or a caller with a
// name and sane figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/drop_file.h"

inline std::string_view fuzz_bytes(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline int check_drop_file_result(const DropFileResult& r) {
    if (!r.ok()) {
        if (r.error.find('\n') != std::string::npos || r.error.find('\r') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    const DropFileSession& s = r.session;
    if (s.caller_name.empty() || s.caller_name.byte(s.caller_name.size() - 1) <= 32)
        __builtin_trap();
    if (s.minutes_left < 0 || s.node < 0 || s.security < 0) __builtin_trap();
    // A socket link has its handle or the line telling why not; no other link has either.
    if (s.link == CallerLink::SOCKET ? (s.handle >= 0) == !s.handle_error.empty()
                                     : s.handle >= 0 || !s.handle_error.empty())
        __builtin_trap();
    if (s.handle_error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
}
