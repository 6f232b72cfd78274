// SPDX-License-Identifier: MIT
// Ed25519 signatures (libsodium): each board has a secret key of its own, kept in league.key,
// and hands its public key to the other side; a packet is signed with its sender's secret key
// and taken only when that board's public key verifies it. Keys and signatures travel and are
// written as base64 (the standard alphabet, with padding). A secret key is wiped from memory
// when it goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace league {

inline constexpr std::size_t PUBLIC_KEY_BYTES = 32;
inline constexpr std::size_t SECRET_KEY_BYTES = 64;  // the seed and the public key after it
inline constexpr std::size_t SIGNATURE_BYTES = 64;

using PublicKey = std::array<std::uint8_t, PUBLIC_KEY_BYTES>;

class SecretKey {
  public:
    SecretKey() = default;
    SecretKey(const SecretKey& other) = default;
    SecretKey& operator=(const SecretKey& other) = default;
    ~SecretKey();
    std::array<std::uint8_t, SECRET_KEY_BYTES> bytes{};
    bool present = false;
};

// Whether the library is ready (sodium_init); a program calls it once before anything else.
bool signatures_ready();

// A new key pair from the system's random source.
void make_key_pair(SecretKey& secret, PublicKey& public_key);
// The public half of a secret key.
PublicKey public_key_of(const SecretKey& secret);

std::string public_key_text(const PublicKey& key);
// A public key from its base64 text (44 characters); false for anything else.
bool parse_public_key(std::string_view text, PublicKey& out);
// league.key's contents: the secret key's base64 on one line.
std::string secret_key_text(const SecretKey& key);
// Reads league.key's contents (the line's end may be missing); false when they are no key.
bool parse_secret_key(std::string_view text, SecretKey& out);

// The detached signature of bytes, in base64.
std::string signature_text(const SecretKey& key, std::string_view bytes);
// Whether the base64 signature is the key's over exactly these bytes.
bool signature_valid(const PublicKey& key, std::string_view bytes, std::string_view signature);

}  // namespace league
