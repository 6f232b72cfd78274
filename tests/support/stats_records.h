// SPDX-License-Identifier: MIT
// The door's statistics file as the tests read it back: zorvane.usr, 48-byte records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "game/player_stats_record.h"

namespace stats_records {

// The caller's record in the file's bytes `usr`, or an empty one when it is not there.
inline PlayerStats record_of(const std::string& usr, std::string_view name) {
    PlayerStats r;
    for (std::size_t at = 0; at + PLAYER_STATS_SIZE <= usr.size(); at += PLAYER_STATS_SIZE) {
        std::copy_n(usr.begin() + static_cast<std::ptrdiff_t>(at), PLAYER_STATS_SIZE,
                    r.bytes.begin());
        if (r.name() == name) return r;
    }
    return PlayerStats{};
}

}  // namespace stats_records
