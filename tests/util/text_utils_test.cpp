// SPDX-License-Identifier: MIT
#include "util/text_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos/host_environment.h"

namespace {

// Checks the small conversions and text helpers one by one, mostly with tables of input and
// expected result. The cases sit at the limits where a helper cuts, wraps, saturates or gives 0.
// The number tests for 8-byte floating values share a builder that encodes an ordinary double, so
// they rest on its being right.
TEST(TextToNumber, DigitsAreReadAndEverythingElseSkipped) {
    struct Case {
        std::string text;
        std::int32_t as_long;
        std::int16_t as_int;
        std::uint16_t as_word;
    };
    // The 16-bit forms keep the low half of the 32-bit value: 70000 - 65536 = 4464, and 40000 is
    // -25536 when signed. A number too large for 32 bits gives 0 instead of wrapping. A minus sign
    // is skipped like any other character, so -12 reads as 12.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"no digits", 0, 0, 0},
        {"-12", 12, 12, 12},
        {"1a2b3", 123, 123, 123},
        {"12 345", 12345, 12345, 12345},
        {"70000", 70000, 4464, 4464},
        {"40000", 40000, -25536, 40000},
        {"2147483647", 2147483647, -1, 65535},
        {"2147483648", 0, 0, 0},
        {"99999999999999999999", 0, 0, 0},
        {"\xFF"
         "7\x80"
         "1",
         71, 71, 71},
        // Only the first 128 characters count: the 9 beyond them is not read.
        {std::string(127, 'x') + "59", 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_to_long(c.text), c.as_long);
        EXPECT_EQ(text_to_int(c.text), c.as_int);
        EXPECT_EQ(text_to_word(c.text), c.as_word);
    }
}

TEST(NumberToText, ShortestFormCutToEight) {
    EXPECT_EQ(int_to_text(0), "0");
    EXPECT_EQ(int_to_text(-32768), "-32768");
    EXPECT_EQ(int_to_text(32767), "32767");
    EXPECT_EQ(long_to_text(12345678), "12345678");
    // The first eight characters stay, so a long number loses its last digits. A minus sign counts
    // as one of the eight.
    EXPECT_EQ(long_to_text(123456789), "12345678");
    EXPECT_EQ(long_to_text(-12345678), "-1234567");
    EXPECT_EQ(long_to_text(-2147483647 - 1), "-2147483");
    EXPECT_EQ(long_to_text(-7), "-7");
}

// Builds the 8-byte layout from a value: exponent biased by 129, sign in byte 6 bit 7, the
// mantissa below an implied 1 in bytes 6..0.
std::array<std::uint8_t, 8> mbf(double value) {
    std::array<std::uint8_t, 8> bytes{};
    // Zero has no leading 1 to shift into place, and the second loop below would never end on it.
    if (value == 0) return bytes;
    bool negative = value < 0;
    double m = negative ? -value : value;
    int exponent = 0;
    while (m >= 2) m /= 2, ++exponent;
    while (m < 1) m *= 2, --exponent;
    // m is now at least 1 and below 2. Its fraction is scaled to 55 bits, which is seven bytes
    // less the sign bit.
    auto bits = static_cast<std::uint64_t>((m - 1) * double(std::uint64_t{1} << 55));
    for (int i = 0; i < 7; ++i) bytes[static_cast<std::size_t>(i)] = (bits >> (8 * i)) & 0xFF;
    // The fraction stays below 2^55, so the top bit of byte 6 is free for the sign.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x7F) | (negative ? 0x80 : 0));
    // 1.0 gets 129. 1536.75 is about 1.5 * 2^10 and gets 139.
    bytes[7] = static_cast<std::uint8_t>(exponent + 129);
    return bytes;
}

TEST(MbfDouble, TruncatesTowardZero) {
    struct Case {
        double value;
        std::int32_t expected;
    };
    // -2.5 becomes -2, where rounding down would give -3. The last two rows are the ends of the
    // 32-bit range and still convert exactly.
    const Case cases[] = {
        {1536.75, 1536},
        {-2.5, -2},
        {1.0, 1},
        {0.75, 0},
        {-0.5, 0},
        {1048576.0, 1048576},
        {2147483647.0, 2147483647},
        {-2147483648.0, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mbf_double_to_long(mbf(c.value)), c.expected);
    }
}

TEST(MbfDouble, ZeroExponentIsZeroAndLowBytesAreIgnored) {
    // An exponent byte of 0 means zero, whatever the other seven bytes hold.
    std::array<std::uint8_t, 8> junk{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(mbf_double_to_long(junk), 0);
    EXPECT_EQ(mbf_double_to_long(std::array<std::uint8_t, 8>{}), 0);
    auto value = mbf(1536.75);
    // The two lowest bytes weigh less than 2^-28 at this size, so filling them cannot reach the
    // whole part.
    value[0] = 0xFF;
    value[1] = 0xFF;
    EXPECT_EQ(mbf_double_to_long(value.data()), 1536);
    // Out of range both ways saturates instead of wrapping.
    EXPECT_EQ(mbf_double_to_long(mbf(1e12)), 2147483647);
    EXPECT_EQ(mbf_double_to_long(mbf(-1e12)), -2147483647 - 1);
}

TEST(KbytesText, WholeKilobytes) {
    // 2047 / 1024 is just below 2, and the rest is dropped.
    EXPECT_EQ(kbytes_text(mbf(2047.0)), "1");
    EXPECT_EQ(kbytes_text(mbf(1536.75)), "1");
    EXPECT_EQ(kbytes_text(mbf(1023.0)), "0");
    EXPECT_EQ(kbytes_text(mbf(2147483647.0)), "2097151");
}

TEST(HexText, LowSixteenBitsUpperCase) {
    EXPECT_EQ(hex_text(0), "0000");
    // 65546 is 10 in its low 16 bits, and the text is filled up to four digits.
    EXPECT_EQ(hex_text(65536 + 10), "000A");
    EXPECT_EQ(hex_text(0xBEEF), "BEEF");
    EXPECT_EQ(hex_text(-1), "FFFF");
}

TEST(Paths, MakePathAndJoin) {
    EXPECT_EQ(make_path("D:\\PCB", "PCBOARD.SYS"), "D:\\PCB\\PCBOARD.SYS");
    EXPECT_EQ(make_path("D:\\PCB\\", "PCBOARD.SYS"), "D:\\PCB\\PCBOARD.SYS");
    // The separator is added even after an empty directory.
    EXPECT_EQ(make_path("", "X"), "\\X");
    EXPECT_EQ(make_path(std::string(60, 'd'), "X"), std::string(50, 'd'));
    // 45 characters and the backslash leave room for 4 of the name within the limit of 50.
    EXPECT_EQ(make_path(std::string(45, 'd'), "NAME.EXT"), std::string(45, 'd') + "\\NAME");
    EXPECT_EQ(join_text("a", "b", "c"), "abc");
    EXPECT_EQ(join_text(std::string(30, 'a'), std::string(30, 'b'), "c"),
              std::string(30, 'a') + std::string(20, 'b'));
}

TEST(UpperAndTrim, OnlyAsciiLettersAndLowControlBytes) {
    Text<20> t("abz\x82\xE9 Qq{");
    upper_text(t);
    EXPECT_EQ(t, "ABZ\x82\xE9 QQ{");
    // The backquote and the brace stand directly before 'a' and after 'z' in ASCII, so they catch
    // a range that is one too wide.
    EXPECT_EQ(upper_text("jambo`{"), "JAMBO`{");

    Text<20> blanks(" \t \x01 ");
    trim_right(blanks);
    EXPECT_TRUE(blanks.empty());
    Text<20> accented(" caf\x82");
    trim_right(accented);
    // Bytes from 0x80 up must not count as negative and so as blanks, or the last letter would go.
    // The blank in front stays.
    EXPECT_EQ(accented, " caf\x82");
    Text<20> both(" \t word \r\n");
    trim_left(both);
    EXPECT_EQ(both, "word \r\n");
    trim_right(both);
    EXPECT_EQ(both, "word");
}

TEST(ReplaceText, TenPassesFromTheStart) {
    struct Case {
        std::string text, old, replacement, expected;
    };
    // Each of the ten passes replaces the first match it finds from the start. So "a" grows by one
    // per pass to 11, and of twelve o's the last two remain. In the last row only 65 characters of
    // the replacement are used, and an empty search text changes nothing.
    const Case cases[] = {
        {"a", "a", "aa", std::string(11, 'a')},
        {"@USER@ and @USER@", "@USER@", "BOB", "BOB and BOB"},
        {"xyz", "", "q", "xyz"},
        {"xyz", "w", "q", "xyz"},
        {std::string(12, 'o'), "o", "0", std::string(10, '0') + "oo"},
        {"ab", "b", std::string(80, 'c'), "a" + std::string(65, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text<255> t(c.text);
        replace_text(t, c.old, c.replacement);
        EXPECT_EQ(t, c.expected);
    }
    // Growth stops at 255 characters.
    Text<255> big(std::string(250, 'a'));
    // Each pass adds three characters: 250, 253, then 256, which is cut.
    replace_text(big, "a", "aaaa");
    EXPECT_EQ(big, std::string(255, 'a'));
}

TEST(PadText, CutOrFilledToWidth) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    };
    // The width is held between 0 and 80: 100 gives 80 characters, and -4 gives none.
    const Case cases[] = {
        {"abc", 5, "abc  "}, {"abc", 2, "ab"},
        {"abc", 3, "abc"},   {"abc", 100, "abc" + std::string(77, ' ')},
        {"abc", 0, ""},      {"abc", -4, ""},
        {"", 1, " "},        {std::string(90, 'x'), 81, std::string(80, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
        EXPECT_EQ(pad_text(c.text, c.width), c.expected);
    }
}

TEST(EnvSwitch, OnInAnyCaseOnly) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{"on", true},   {"On", true},   {"ON", true},
                          {"ON ", false}, {"YES", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        platform::set_environment("ZVTESTSWITCH", c.value);
        // The variable was set in capitals and is asked for in small letters, so the case of its
        // name does not matter. Its value must be exactly "on" in any case; a trailing blank is
        // not ignored.
        EXPECT_EQ(env_switch_on("zvtestswitch"), c.on);
    }
    platform::set_environment("ZVTESTSWITCH", std::nullopt);
    EXPECT_FALSE(env_switch_on("ZVTESTSWITCH"));
}

TEST(Flags, TestSetAndClear) {
    std::uint8_t flags = 0b1010'0000;
    // One bit in common is enough: only bit 7 is in both.
    EXPECT_TRUE(test_flag(flags, 0b1000'0001));
    EXPECT_FALSE(test_flag(flags, 0b0101'1111));
    set_flag(flags, 0b0000'0011, true);
    EXPECT_EQ(flags, 0b1010'0011);
    set_flag(flags, 0b1000'0001, false);
    // Clearing touches just the bits in the mask: 7 and 0 go, 5 and 1 stay.
    EXPECT_EQ(flags, 0b0010'0010);
}

}  // namespace
