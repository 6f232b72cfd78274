// SPDX-License-Identifier: MIT
// The league's packet signature: SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104) with the
// secret key that a member and the hub share, and the comparison of two signatures in a time
// that does not depend on where they differ.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace league {

inline constexpr std::size_t SHA256_SIZE = 32;
using Digest = std::array<std::uint8_t, SHA256_SIZE>;

Digest sha256(std::string_view bytes);
Digest hmac_sha256(std::string_view key, std::string_view message);

// The digest in 64 lower-case hex digits, and back (false unless exactly 64 hex digits).
std::string digest_hex(const Digest& digest);
bool parse_digest_hex(std::string_view text, Digest& out);

// Whether a and b are equal, looking at every byte whatever the first difference.
bool same_digest(const Digest& a, const Digest& b);

}  // namespace league
