// SPDX-License-Identifier: MIT
#include "util/text.h"

#include <gtest/gtest.h>

// Checks the fixed-capacity text type: whatever does not fit is dropped without an error, whether
// stored, appended or copied from a larger text, and comparison goes by content, not capacity.
TEST(Text, StoresCutSilentlyToCapacity) {
    Text<5> t = "abcdefgh";
    EXPECT_EQ(t.view(), "abcde");
    t = "xy";
    t += "123456";
    EXPECT_EQ(t.view(), "xy123");
    t.push_back('!');
    EXPECT_EQ(t.size(), 5u);
    Text<3> shorter = t;
    EXPECT_EQ(shorter.view(), "xy1");
}

TEST(Text, ComparesBytesAsUnsigned) {
    Text<8> high = std::string_view("\xB0", 1);
    Text<8> low = "A";
    EXPECT_LT(low, high);  // 0x41 < 0xB0, whatever the sign of char
    EXPECT_EQ(Text<4>("ab"), Text<9>("ab"));
    EXPECT_LT(Text<4>("ab"), Text<4>("abc"));  // a prefix is smaller
}

TEST(Text, KeepsEveryByteValue) {
    std::string all;
    // Stops at 254 because 255 characters are the most the text holds. The first is 0, so a NUL
    // must not end it.
    for (int i = 0; i < 255; ++i) all.push_back(static_cast<char>(i));
    Text<255> t = all;
    ASSERT_EQ(t.size(), 255u);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(t.byte(static_cast<std::size_t>(i)), i);
}

TEST(Text, JoinsIntoStrings) {
    Text<10> name = "SYSOP";
    std::string line = "Hi " + name + "!";
    EXPECT_EQ(line, "Hi SYSOP!");
}
