// SPDX-License-Identifier: MIT
// The boards' keys and signatures: a key pair's texts read back, a signature holds for exactly
// the bytes and the key it was made with, and league.key's text is refused when it is no key.
#include <gtest/gtest.h>

#include <string>

#include "league/league_sign.h"

namespace {

using namespace league;

TEST(LeagueSign, KeysReadBackAndASignatureHoldsForItsBytesAndKeyOnly) {
    ASSERT_TRUE(signatures_ready());
    SecretKey secret;
    PublicKey public_key{};
    make_key_pair(secret, public_key);
    EXPECT_EQ(public_key_of(secret), public_key);
    const std::string shown = public_key_text(public_key);
    EXPECT_EQ(shown.size(), 44u);
    PublicKey read{};
    ASSERT_TRUE(parse_public_key(shown, read));
    EXPECT_EQ(read, public_key);
    SecretKey again;
    ASSERT_TRUE(parse_secret_key(secret_key_text(secret), again));
    EXPECT_EQ(again.bytes, secret.bytes);

    const std::string bytes = "ZORVANE-LEAGUE 3\nleague DICE\n";
    const std::string signature = signature_text(secret, bytes);
    EXPECT_EQ(signature.size(), 88u);
    EXPECT_TRUE(signature_valid(public_key, bytes, signature));
    EXPECT_FALSE(signature_valid(public_key, bytes + "x", signature));
    EXPECT_FALSE(signature_valid(public_key, bytes.substr(1), signature));
    SecretKey other;
    PublicKey other_public{};
    make_key_pair(other, other_public);
    EXPECT_FALSE(signature_valid(other_public, bytes, signature));
    EXPECT_FALSE(signature_valid(public_key, bytes, signature_text(other, bytes)));
    for (const std::string& broken : {std::string(), signature.substr(1), signature + "=",
                                      " " + signature.substr(1), std::string(88, '*')}) {
        EXPECT_FALSE(signature_valid(public_key, bytes, broken)) << broken;
    }
}

TEST(LeagueSign, TextsThatAreNoKeyAreRefused) {
    SecretKey secret;
    PublicKey public_key{};
    make_key_pair(secret, public_key);
    std::string text = secret_key_text(secret);
    // The public half after the seed must be the seed's own.
    std::string mixed = text;
    mixed[60] = mixed[60] == 'A' ? 'B' : 'A';
    SecretKey read;
    for (const std::string& bad :
         {std::string(), mixed, text.substr(0, 40), text + "x", public_key_text(public_key)}) {
        EXPECT_FALSE(parse_secret_key(bad, read)) << bad;
        EXPECT_FALSE(read.present);
    }
    PublicKey key{};
    const std::string shown = public_key_text(public_key);
    for (const std::string& bad : {shown.substr(1), shown + "A", shown.substr(0, 43) + "*",
                                   std::string("A") + shown.substr(1, 42) + "B"}) {
        EXPECT_FALSE(parse_public_key(bad, key)) << bad;
    }
}

}  // namespace
