// SPDX-License-Identifier: MIT
#include "league/league_mac.h"

namespace league {
namespace {

// Digests come from one streaming hasher: add fills a 64-byte block and compresses it whenever it
// is full, and finish pads the tail and reads the state out. The one-shot hash uses a single
// hasher; the keyed form uses two in turn, the second fed with the first one's result. The other
// functions turn digests into hex text and back and compare them. The arithmetic relies on
// unsigned 32-bit words that wrap.
constexpr std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::size_t BLOCK_SIZE = 64;

// n must lie in 1 to 31, since a shift by 32 is undefined. Bits pushed out on the right return on
// the left, so 1 turned by 7 gives 0x02000000.
std::uint32_t rotate_right(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// SHA-256 fed in pieces: the state, the partial block and the length so far.
class Sha256 {
  public:
    // filled_ is below 64 between calls, so how the input is cut into pieces does not change the
    // digest.
    void add(std::string_view bytes) {
        for (char c : bytes) {
            block_[filled_++] = static_cast<std::uint8_t>(c);
            if (filled_ == BLOCK_SIZE) {
                compress();
                filled_ = 0;
            }
        }
        length_ += bytes.size();
    }

    // To be called once and last: it leaves filled_ at 64 and the state spent, so neither add nor
    // finish may follow on the same object.
    Digest finish() {
        const std::uint64_t bits = length_ * 8;
        block_[filled_++] = 0x80;
        // The last 8 bytes of the final block belong to the length. With 55 message bytes filled_
        // is 56 here and one block is enough; with 56 it is 57, so this block is closed with zeros
        // and the length goes into another.
        if (filled_ > BLOCK_SIZE - 8) {
            while (filled_ < BLOCK_SIZE) block_[filled_++] = 0;
            compress();
            filled_ = 0;
        }
        while (filled_ < BLOCK_SIZE - 8) block_[filled_++] = 0;
        for (int i = 7; i >= 0; --i) block_[filled_++] = static_cast<std::uint8_t>(bits >> (8 * i));
        compress();
        Digest digest{};
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                // Highest byte first: a word 0x6a09e667 comes out as 6a 09 e6 67.
                digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
            }
        }
        return digest;
    }

  private:
    void compress() {
        std::uint32_t w[64];
        for (std::size_t t = 0; t < 16; ++t) {
            // Each byte is widened before the shift, as a promoted int shifted by 24 could run
            // into its sign bit.
            w[t] = static_cast<std::uint32_t>(block_[4 * t]) << 24 |
                   static_cast<std::uint32_t>(block_[4 * t + 1]) << 16 |
                   static_cast<std::uint32_t>(block_[4 * t + 2]) << 8 |
                   static_cast<std::uint32_t>(block_[4 * t + 3]);
        }
        for (std::size_t t = 16; t < 64; ++t) {
            std::uint32_t s0 =
                rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
            std::uint32_t s1 =
                rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        for (std::size_t t = 0; t < 64; ++t) {
            std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
            std::uint32_t choose = (e & f) ^ (~e & g);
            std::uint32_t t1 = h + sum1 + choose + ROUND_CONSTANTS[t] + w[t];
            std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
            std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            std::uint32_t t2 = sum0 + majority;
            h = g;
            g = f;
            f = e;
            // This uses the old d, so it must stand before d is overwritten; the moves from h down
            // to a depend on the same order.
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
    }

    std::uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block_[BLOCK_SIZE] = {};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

std::string_view as_text(const std::uint8_t* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

Digest sha256(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.finish();
}

Digest hmac_sha256(std::string_view key, std::string_view message) {
    std::uint8_t key_block[BLOCK_SIZE] = {};
    // A key of up to 64 bytes is used as it is, with zeros behind it; a longer one is replaced by
    // its 32-byte digest.
    if (key.size() > BLOCK_SIZE) {
        Digest short_key = sha256(key);
        for (std::size_t i = 0; i < SHA256_SIZE; ++i) key_block[i] = short_key[i];
    } else {
        for (std::size_t i = 0; i < key.size(); ++i) {
            key_block[i] = static_cast<std::uint8_t>(key[i]);
        }
    }
    std::uint8_t pad[BLOCK_SIZE];
    for (std::size_t i = 0; i < BLOCK_SIZE; ++i) pad[i] = key_block[i] ^ 0x36;
    Sha256 inner;
    inner.add(as_text(pad, BLOCK_SIZE));
    inner.add(message);
    Digest inner_digest = inner.finish();
    // Made from key_block again, not from the first pad. The buffer can be reused because add has
    // already copied its bytes.
    for (std::size_t i = 0; i < BLOCK_SIZE; ++i) pad[i] = key_block[i] ^ 0x5c;
    Sha256 outer;
    outer.add(as_text(pad, BLOCK_SIZE));
    outer.add(as_text(inner_digest.data(), inner_digest.size()));
    return outer.finish();
}

std::string digest_hex(const Digest& digest) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 15]);
    }
    return text;
}

// out is filled as the digits are read, so it may be partly overwritten when the answer is false.
bool parse_digest_hex(std::string_view text, Digest& out) {
    if (text.size() != 2 * SHA256_SIZE) return false;
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < SHA256_SIZE; ++i) {
        int high = value(text[2 * i]);
        int low = value(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

bool same_digest(const Digest& a, const Digest& b) {
    // Every byte is looked at and the differences gathered, so that the time taken tells a
    // forger nothing about how many leading bytes of his guess were right.
    volatile std::uint8_t difference = 0;
    // The XOR is zero just for equal bytes, and the OR never clears a bit once set.
    for (std::size_t i = 0; i < SHA256_SIZE; ++i) difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace league
