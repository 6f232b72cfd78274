// SPDX-License-Identifier: MIT
// The purge key (YYMMDD out of the date's raw character positions) and its byte-wise comparison
// with the typed purge date.
#include <gtest/gtest.h>

#include <string>

#include "tools/userpurge.h"

namespace {

PlayerStats dated(std::string_view positions, std::uint8_t length) {
    PlayerStats r;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        r.bytes[stats_layout::LAST_DATE_OFFSET + 1 + i] = static_cast<std::uint8_t>(positions[i]);
    }
    r.bytes[stats_layout::LAST_DATE_OFFSET] = length;
    return r;
}

TEST(PurgeKey, TakesPositionsSevenEightOneTwoFourFiveWhateverTheLength) {
    struct Case {
        std::string positions;
        std::uint8_t length;
        std::string key;
    };
    const Case cases[] = {
        {"12-31-89", 8, "891231"},
        {"03-15-01", 8, "010315"},
        {"12-31-89", 0, "891231"},  // the length byte does not matter
        {"12-31-89", 3, "891231"},
        {std::string(8, '\0'), 0, std::string(6, '\0')},  // a new file's SYSOP record
        {"ab-cd-ef", 8, "efabcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positions);
        EXPECT_EQ(purge_key(dated(c.positions, c.length)).str(), c.key);
    }
}

TEST(PurgeKey, KeptOnlyWhenGreaterThanThePurgeDate) {
    struct Case {
        std::string key;
        std::string date;
        bool kept;
    };
    const Case cases[] = {
        {"891231", "891231", false},  // equal is purged
        {"900101", "891231", true},
        {"010315", "891231", false},  // years 00 on count as earlier than the 1900s
        {"900101", "90", true},       // the longer text is greater when one begins the other
        {"891231", "90", false},
        {std::string(6, '\0'), "891231", false},
        {std::string(6, '\0'), "", true},  // an empty date keeps everything
        {"891231", "", true},
        {"\x80\x80\x80\x80\x80\x80", "999999", true},  // bytes compare as unsigned
        {"999999", "\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " vs " + c.date);
        EXPECT_EQ(purge_keeps(c.key, c.date), c.kept);
    }
}

}  // namespace
