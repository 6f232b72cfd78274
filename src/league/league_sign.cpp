// SPDX-License-Identifier: MIT
#include "league/league_sign.h"

#include <sodium.h>

#include <vector>

namespace league {
namespace {

constexpr int BASE64 = sodium_base64_VARIANT_ORIGINAL;

std::string to_base64(const std::uint8_t* bytes, std::size_t size) {
    // The length macro counts the closing NUL: 32 bytes need 45 characters, 44 of them text. The
    // string is then built up to that NUL.
    std::vector<char> text(sodium_base64_ENCODED_LEN(size, BASE64));
    sodium_bin2base64(text.data(), text.size(), bytes, size, BASE64);
    return std::string(text.data());
}

// Decodes exactly size bytes of base64 (no spaces, nothing after it).
bool from_base64(std::string_view text, std::uint8_t* out, std::size_t size) {
    // Less one for the NUL, so 32 bytes must come as 44 characters and 64 bytes as 88.
    if (text.size() != sodium_base64_ENCODED_LEN(size, BASE64) - 1) return false;
    std::size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, a space or line end stops the decoding. Because end is passed,
    // libsodium can report success after stopping early, so the return below must also check the
    // length and the stopping point.
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end, BASE64) !=
        0) {
        return false;
    }
    return length == size && end == text.data() + text.size();
}

const unsigned char* bytes_of(std::string_view bytes) {
    return static_cast<const unsigned char*>(static_cast<const void*>(bytes.data()));
}

}  // namespace

SecretKey::~SecretKey() {
    // Unlike a plain memset, sodium_memzero is not optimised away. Each copy of a key wipes its
    // own bytes.
    sodium_memzero(bytes.data(), bytes.size());
}

bool signatures_ready() {
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure, so repeated calls
    // also return true.
    return sodium_init() >= 0;
}

void make_key_pair(SecretKey& secret, PublicKey& public_key) {
    crypto_sign_keypair(public_key.data(), secret.bytes.data());
    secret.present = true;
}

PublicKey public_key_of(const SecretKey& secret) {
    PublicKey key{};
    // Copies the public half stored behind the seed; present is not checked.
    crypto_sign_ed25519_sk_to_pk(key.data(), secret.bytes.data());
    return key;
}

std::string public_key_text(const PublicKey& key) {
    return to_base64(key.data(), key.size());
}

bool parse_public_key(std::string_view text, PublicKey& out) {
    return from_base64(text, out.data(), out.size());
}

std::string secret_key_text(const SecretKey& key) {
    return to_base64(key.bytes.data(), key.bytes.size()) + "\n";
}

bool parse_secret_key(std::string_view text, SecretKey& out) {
    // Only one '\n' is dropped; any other extra character makes the length wrong and the key is
    // refused.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // Cleared first, because a failed decoding may already have overwritten some of the bytes.
    out.present = false;
    if (!from_base64(text, out.bytes.data(), out.bytes.size())) return false;
    // The public half stored after the seed must be the seed's own.
    std::array<std::uint8_t, PUBLIC_KEY_BYTES> derived{};
    std::array<std::uint8_t, SECRET_KEY_BYTES> again{};
    // Reads only the first 32 bytes, the seed, and rebuilds all 64 from it for the comparison.
    crypto_sign_seed_keypair(derived.data(), again.data(), out.bytes.data());
    const bool sound = sodium_memcmp(again.data(), out.bytes.data(), again.size()) == 0;
    sodium_memzero(again.data(), again.size());
    out.present = sound;
    return sound;
}

std::string signature_text(const SecretKey& key, std::string_view bytes) {
    std::array<std::uint8_t, SIGNATURE_BYTES> signature{};
    // The length output is nullptr because an Ed25519 signature always has 64 bytes.
    crypto_sign_detached(signature.data(), nullptr, bytes_of(bytes), bytes.size(),
                         key.bytes.data());
    return to_base64(signature.data(), signature.size());
}

bool signature_valid(const PublicKey& key, std::string_view bytes, std::string_view signature) {
    std::array<std::uint8_t, SIGNATURE_BYTES> raw{};
    if (!from_base64(signature, raw.data(), raw.size())) return false;
    return crypto_sign_verify_detached(raw.data(), bytes_of(bytes), bytes.size(), key.data()) == 0;
}

}  // namespace league
