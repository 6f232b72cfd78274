// SPDX-License-Identifier: MIT
// The statistics records byte for byte: where each field lies, how texts are read and stored,
// and the older layout's conversion.
#include "game/player_stats_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins the layout of the statistics records by going below the accessors to the raw bytes. Each
// test fills a record with a known pattern, stores through the setters, and compares both the
// bytes and what the getters return, so that a write outside a field shows as a broken pattern.
// The tests cover the field offsets, the handling of text lengths, and the step from the 44-byte
// record to the 48-byte one.
TEST(PlayerStatsRecord, FieldsLieAtTheirOffsetsLittleEndian) {
    PlayerStats r;
    r.bytes.fill(0xEE);
    r.set_name("ANN");
    // Four different bytes show the order: 0x01020304 must be stored as 04 03 02 01.
    r.set_games_played(0x01020304);
    r.set_games_won(-2);
    r.set_last_date("12-31-89");
    r.set_plays_today(-3);
    r.set_points(0x7F000080);

    struct Expect {
        std::size_t offset;
        std::string bytes;
    };
    // A text is a length byte and its characters, so the name takes 1 + 24 bytes and the next
    // field starts at 25; the date takes 1 + 8, from 33 to 41. The explicit lengths keep zero
    // bytes in a string, and the split literals stop a hex escape from swallowing the characters
    // after it.
    const Expect expected[] = {
        {0, std::string("\x03"
                        "ANN")},
        {4, std::string(21, '\xEE')},  // after the name's characters: left alone
        {25, std::string("\x04\x03\x02\x01", 4)},
        {29, std::string("\xFE\xFF\xFF\xFF", 4)},
        {33, std::string("\x08"
                         "12-31-89")},
        {42, std::string("\xFD\xFF", 2)},
        {44, std::string("\x80\x00\x00\x7F", 4)},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.offset);
        std::string actual(
            r.bytes.begin() + static_cast<std::ptrdiff_t>(e.offset),
            r.bytes.begin() + static_cast<std::ptrdiff_t>(e.offset + e.bytes.size()));
        EXPECT_EQ(actual, e.bytes);
    }
    EXPECT_EQ(r.name(), "ANN");
    EXPECT_EQ(r.games_played(), 0x01020304);
    EXPECT_EQ(r.games_won(), -2);
    EXPECT_EQ(r.last_date(), "12-31-89");
    EXPECT_EQ(r.plays_today(), -3);
    EXPECT_EQ(r.points(), 0x7F000080);
    static_assert(sizeof(PlayerStats{}.bytes) == 48 && PLAYER_STATS_SIZE == 48);
    static_assert(sizeof(LegacyPlayerStats{}.bytes) == 44 && LEGACY_PLAYER_STATS_SIZE == 44);
}

TEST(PlayerStatsRecord, TextsUseOnlyTheirLengthClampedToTheCapacity) {
    PlayerStats r;
    r.bytes.fill('x');
    r.bytes[0] = 200;  // past the name's capacity of 24
    r.bytes[33] = 0;   // an empty date over leftover characters
    EXPECT_EQ(r.name(), std::string(24, 'x'));
    EXPECT_EQ(r.last_date(), "");
    // Gives all eight character positions, whatever the length byte says.
    EXPECT_EQ(r.last_date_positions(), "xxxxxxxx");

    // Storing cuts to the capacity and leaves the bytes after the characters as they were.
    r.set_name(std::string(30, 'N'));
    EXPECT_EQ(r.bytes[0], 24);
    EXPECT_EQ(r.name(), std::string(24, 'N'));
    // Five characters are stored, so the last three positions keep their x.
    r.set_last_date("1-2-3");
    EXPECT_EQ(r.last_date(), "1-2-3");
    EXPECT_EQ(r.last_date_positions(), "1-2-3xxx");
    // Ten characters are cut to eight, which fill bytes 34 to 41.
    r.set_last_date("01-02-1990");
    EXPECT_EQ(r.last_date(), "01-02-19");
    EXPECT_EQ(r.bytes[42], 'x');  // plays_today untouched
}

TEST(PlayerStatsRecord, LegacyRecordConvertsWithPointsZero) {
    LegacyPlayerStats old;
    // Gives all 44 bytes different values (the last is 43 * 7 = 301, stored as 45), so that a byte
    // moved or lost in the conversion shows, even in the unused rest of the name.
    for (std::size_t i = 0; i < old.bytes.size(); ++i)
        old.bytes[i] = static_cast<std::uint8_t>(i * 7);
    old.set_name("OLD TIMER");
    old.set_games_played(12);
    old.set_games_won(5);
    old.set_last_date("07-04-88");
    old.set_plays_today(2);

    PlayerStats now = convert_legacy_record(old);
    // The old record is the unchanged start of the new one; the points are the four bytes added
    // after it.
    EXPECT_TRUE(std::equal(old.bytes.begin(), old.bytes.end(), now.bytes.begin()));
    EXPECT_EQ(now.points(), 0);
    EXPECT_EQ(now.name(), "OLD TIMER");
    EXPECT_EQ(now.games_played(), 12);
    EXPECT_EQ(now.games_won(), 5);
    EXPECT_EQ(now.last_date(), "07-04-88");
    EXPECT_EQ(now.plays_today(), 2);
}

}  // namespace
