// SPDX-License-Identifier: MIT
// The records of the statistics file zorvane.usr: PlayerStats (48 bytes, the current layout)
// and LegacyPlayerStats (44 bytes, the older layout without points), as byte images with
// accessors at fixed offsets. Integers are little-endian two's complement; a text field is a
// length byte and its capacity of bytes, of which only the first `length` count. The door, the
// standings and both maintenance tools lay the file out through this header alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/text.h"

inline constexpr std::size_t PLAYER_STATS_SIZE = 48;
inline constexpr std::size_t LEGACY_PLAYER_STATS_SIZE = 44;

namespace stats_layout {

inline constexpr std::size_t NAME_CAPACITY = 24;
inline constexpr std::size_t LAST_DATE_CAPACITY = 8;

// Offsets of the fields; the older layout is the first 44 bytes of the current one.
inline constexpr std::size_t NAME_OFFSET = 0;           // length byte + 24
inline constexpr std::size_t GAMES_PLAYED_OFFSET = 25;  // 32-bit
inline constexpr std::size_t GAMES_WON_OFFSET = 29;     // 32-bit
inline constexpr std::size_t LAST_DATE_OFFSET = 33;     // length byte + 8
inline constexpr std::size_t PLAYS_TODAY_OFFSET = 42;   // 16-bit
inline constexpr std::size_t POINTS_OFFSET = 44;        // 32-bit, current layout only

inline std::int32_t get_i32(const std::uint8_t* b, std::size_t off) {
    std::uint32_t u =
        static_cast<std::uint32_t>(b[off]) | static_cast<std::uint32_t>(b[off + 1]) << 8 |
        static_cast<std::uint32_t>(b[off + 2]) << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
    return static_cast<std::int32_t>(u);
}

inline void set_i32(std::uint8_t* b, std::size_t off, std::int32_t value) {
    auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

inline std::int16_t get_i16(const std::uint8_t* b, std::size_t off) {
    auto u = static_cast<std::uint16_t>(b[off] | b[off + 1] << 8);
    return static_cast<std::int16_t>(u);
}

inline void set_i16(std::uint8_t* b, std::size_t off, std::int16_t value) {
    auto u = static_cast<std::uint16_t>(value);
    b[off] = static_cast<std::uint8_t>(u & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>(u >> 8);
}

// The field's text: its first `length` bytes, the length clamped to the capacity.
template <std::size_t Capacity>
Text<Capacity> get_text(const std::uint8_t* b, std::size_t off) {
    std::size_t n = std::min<std::size_t>(b[off], Capacity);
    Text<Capacity> t;
    for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<char>(b[off + 1 + i]));
    return t;
}

// Stores the length byte and the characters (cut to the capacity); the bytes after them
// carry no meaning and are left as they are.
template <std::size_t Capacity>
void set_text(std::uint8_t* b, std::size_t off, std::string_view value) {
    std::size_t n = std::min(value.size(), Capacity);
    b[off] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) b[off + 1 + i] = static_cast<std::uint8_t>(value[i]);
}

// All capacity bytes of a text field, whatever its length byte says.
template <std::size_t Capacity>
Text<Capacity> raw_text(const std::uint8_t* b, std::size_t off) {
    Text<Capacity> t;
    for (std::size_t i = 0; i < Capacity; ++i) t.push_back(static_cast<char>(b[off + 1 + i]));
    return t;
}

}  // namespace stats_layout

// One record image of either layout; the older one lacks only points.
template <std::size_t Size>
struct StatsRecordImage {
    static_assert(Size == PLAYER_STATS_SIZE || Size == LEGACY_PLAYER_STATS_SIZE);
    std::array<std::uint8_t, Size> bytes{};

    Text<stats_layout::NAME_CAPACITY> name() const {
        return stats_layout::get_text<stats_layout::NAME_CAPACITY>(bytes.data(),
                                                                   stats_layout::NAME_OFFSET);
    }
    void set_name(std::string_view v) {
        stats_layout::set_text<stats_layout::NAME_CAPACITY>(bytes.data(), stats_layout::NAME_OFFSET,
                                                            v);
    }
    std::int32_t games_played() const {
        return stats_layout::get_i32(bytes.data(), stats_layout::GAMES_PLAYED_OFFSET);
    }
    void set_games_played(std::int32_t v) {
        stats_layout::set_i32(bytes.data(), stats_layout::GAMES_PLAYED_OFFSET, v);
    }
    std::int32_t games_won() const {
        return stats_layout::get_i32(bytes.data(), stats_layout::GAMES_WON_OFFSET);
    }
    void set_games_won(std::int32_t v) {
        stats_layout::set_i32(bytes.data(), stats_layout::GAMES_WON_OFFSET, v);
    }
    Text<stats_layout::LAST_DATE_CAPACITY> last_date() const {
        return stats_layout::get_text<stats_layout::LAST_DATE_CAPACITY>(
            bytes.data(), stats_layout::LAST_DATE_OFFSET);
    }
    void set_last_date(std::string_view v) {
        stats_layout::set_text<stats_layout::LAST_DATE_CAPACITY>(bytes.data(),
                                                                 stats_layout::LAST_DATE_OFFSET, v);
    }
    // The 8 character positions of last_date as they stand, whatever the length byte says.
    Text<stats_layout::LAST_DATE_CAPACITY> last_date_positions() const {
        return stats_layout::raw_text<stats_layout::LAST_DATE_CAPACITY>(
            bytes.data(), stats_layout::LAST_DATE_OFFSET);
    }
    std::int16_t plays_today() const {
        return stats_layout::get_i16(bytes.data(), stats_layout::PLAYS_TODAY_OFFSET);
    }
    void set_plays_today(std::int16_t v) {
        stats_layout::set_i16(bytes.data(), stats_layout::PLAYS_TODAY_OFFSET, v);
    }
    std::int32_t points() const requires(Size == PLAYER_STATS_SIZE) {
        return stats_layout::get_i32(bytes.data(), stats_layout::POINTS_OFFSET);
    }
    void set_points(std::int32_t v) requires(Size == PLAYER_STATS_SIZE) {
        stats_layout::set_i32(bytes.data(), stats_layout::POINTS_OFFSET, v);
    }

    friend bool operator==(const StatsRecordImage&, const StatsRecordImage&) = default;
};

// The current 48-byte record.
using PlayerStats = StatsRecordImage<PLAYER_STATS_SIZE>;
// The older 44-byte record: the current one without points.
using LegacyPlayerStats = StatsRecordImage<LEGACY_PLAYER_STATS_SIZE>;

// The current record made from an older one: its 44 bytes as they stand, then points 0.
// The same on bytes where they lie: the 44 bytes of an older record at `from` become the 48
// of a current one at `to`.
inline void convert_legacy_bytes(const std::uint8_t* from, std::uint8_t* to) {
    std::copy_n(from, LEGACY_PLAYER_STATS_SIZE, to);
    stats_layout::set_i32(to, stats_layout::POINTS_OFFSET, 0);
}

inline PlayerStats convert_legacy_record(const LegacyPlayerStats& old) {
    PlayerStats r;
    convert_legacy_bytes(old.bytes.data(), r.bytes.data());
    return r;
}
