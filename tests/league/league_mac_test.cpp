// SPDX-License-Identifier: MIT
// SHA-256 and HMAC-SHA256 against the test vectors of FIPS 180-4 (its examples) and RFC 4231,
// and the comparison of signatures.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "league/league_mac.h"

namespace {

using namespace league;

// Known-answer checks run sha256 and hmac_sha256 over fixed messages and compare the lowercase hex
// that digest_hex gives with the expected digest, so an error in digest_hex fails the same tests
// as one in the hash. The last test has no fixed vector: it takes one digest through digest_hex
// and parse_digest_hex and back, then changes it and its text to see what same_digest and the
// parser refuse. The tests share no state.
std::string bytes_of(int value, std::size_t count) {
    // Parentheses pick the count-and-character constructor; braces would try to make a list of two
    // characters.
    return std::string(count, static_cast<char>(value));
}

TEST(LeagueMac, Sha256GivesTheStandardsDigests) {
    struct Case {
        std::string message;
        const char* digest;
    } const cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Twenty characters are enough to name the case, as one message is a million characters
        // long.
        EXPECT_EQ(digest_hex(sha256(c.message)), c.digest) << c.message.substr(0, 20);
    }
    // The padding's edges: 55 bytes fit one block with the length, 56 need a second.
    EXPECT_EQ(digest_hex(sha256(std::string(55, 'a'))),
              "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    // 55 bytes, the 0x80 marker and the 8 length bytes make exactly 64; with 56 bytes the sum is
    // 65.
    EXPECT_EQ(digest_hex(sha256(std::string(56, 'a'))),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

TEST(LeagueMac, HmacSha256GivesTheRfc4231Results) {
    std::string key4;
    for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<char>(i));
    struct Case {
        const char* what;
        // The lengths of 4, 20, 25 and 131 bytes cover both treatments of a key: up to 64 bytes it
        // is filled with zeros to the block, beyond that it is hashed first.
        std::string key;
        std::string data;
        const char* mac;
    } const cases[] = {
        {"case 1", bytes_of(0x0b, 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2: a key shorter than the hash", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", bytes_of(0xaa, 20), bytes_of(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", key4, bytes_of(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 6: a key longer than a block", bytes_of(0xaa, 131),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7: key and data longer than a block", bytes_of(0xaa, 131),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest_hex(hmac_sha256(c.key, c.data)), c.mac) << c.what;
    }
    // Case 5 gives the first 128 bits only.
    EXPECT_EQ(digest_hex(hmac_sha256(bytes_of(0x0c, 20), "Test With Truncation")).substr(0, 32),
              "a3b6167473100ee06e0c796c2955552b");
}

TEST(LeagueMac, DigestsReadBackFromHexAndCompareByEveryByte) {
    Digest a = hmac_sha256("a key of the league", "a packet");
    Digest read{};
    ASSERT_TRUE(parse_digest_hex(digest_hex(a), read));
    EXPECT_TRUE(same_digest(a, read));
    std::string upper = digest_hex(a);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(parse_digest_hex(upper, read));
    EXPECT_TRUE(same_digest(a, read));
    // The first, an inner and the last byte (0, 17 and 31) each get one flipped bit, so a
    // comparison that stops short of the end is caught.
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, SHA256_SIZE - 1}) {
        Digest b = a;
        b[at] ^= 1;
        EXPECT_FALSE(same_digest(a, b)) << at;
    }
    const std::string hex = digest_hex(a);
    // In order: 63 digits, 65 digits, 64 characters of which the last is no hex digit, and none.
    // The third has the right length, so only a check of the digits themselves refuses it.
    for (const std::string& bad : {hex.substr(1), hex + "0", hex.substr(1) + "g", std::string()}) {
        EXPECT_FALSE(parse_digest_hex(bad, read)) << bad;
    }
}

}  // namespace
