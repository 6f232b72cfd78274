// SPDX-License-Identifier: MIT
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
    // No name the door shows holds a control byte.
    for (std::string_view name : {s.real_name.view(), s.alias.view(), s.caller_name.view(),
                                  s.first_name.view(), s.where_from.view()}) {
        for (char c : name)
            if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
    }
    for (PublicName choice : {PublicName::ALIAS, PublicName::REAL}) {
        if (public_caller_name(s, choice).empty() || greeting_name(s, choice).empty())
            __builtin_trap();
    }
    if (s.no_time_limit && s.minutes_left != DROP_NUMBER_MAX) __builtin_trap();
    if (!s.no_time_limit && s.minutes_left > NO_LIMIT_ABOVE_MINUTES) __builtin_trap();
    if (s.times_on < 0) __builtin_trap();
    if (!s.last_date_yymmdd.empty() && s.last_date_yymmdd.size() != 6) __builtin_trap();
    return 0;
}
