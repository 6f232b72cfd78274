// SPDX-License-Identifier: MIT
// The cost of the UTF-8 translation on every byte to the caller: a 1 MB game-like screen (box
// frames, shading, colour and cursor codes, text) encoded in the door's 255-byte texts, beside a
// plain copy of the same texts into the same kind of buffer. Goal: at least 200 MB/s, far below
// what a write to the line costs, so that output with the translation keeps its speed. And what
// the translation adds to an echoed key: one typed byte decoded and one byte encoded, each alone.
// Goal: both together at most 500 ns, a hundredth of a key's trip over a local socket.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/caller_charset.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double GOAL_MB_S = 200.0;
constexpr double GOAL_KEY_NS = 500.0;

// One board screen after another: a clear, a double frame with shaded dice, coloured numbers and
// a prompt line, as the door draws them.
std::string game_screen(std::size_t size) {
    std::string s;
    while (s.size() < size) {
        s += "\x1b[2J\x1b[1;36m\xc9";
        s += std::string(76, '\xcd');
        s += "\xbb\r\n";
        for (int row = 0; row < 18; ++row) {
            s += "\xba\x1b[1;33m  ";
            for (int n = 1; n <= 9; ++n) s += "\xda\xc4\xbf " + std::to_string(n) + " ";
            s += "\x1b[0m \xb0\xb1\xb2\xdb\xdb\xb2\xb1\xb0 Score: 120  ";
            s += "\x1b[" + std::to_string(row + 2) + ";78f\xba\r\n";
        }
        s += "\xc8" + std::string(76, '\xcd') + "\xbc\r\n";
        s += "\x1b[1;32mWhich number do you strike? \x1b[0m";
    }
    s.resize(size);
    return s;
}

// The texts display hands to the line: at most 255 bytes each.
std::vector<std::string_view> texts_of(const std::string& screen) {
    std::vector<std::string_view> texts;
    for (std::size_t at = 0; at < screen.size(); at += 255) {
        texts.push_back(std::string_view(screen).substr(at, 255));
    }
    return texts;
}

// Nanoseconds per call of one byte's translation, best of three runs.
template <typename Step>
double ns_per_byte(Step step) {
    constexpr int CALLS = 1000000;
    double best = 1e9;
    for (int trial = 0; trial < 3; ++trial) {
        auto start = Clock::now();
        for (int i = 0; i < CALLS; ++i) step(i);
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / CALLS);
    }
    return best;
}

template <typename Send>
double mb_per_s(const std::vector<std::string_view>& texts, std::size_t bytes, int rounds,
                std::size_t& sent, Send send) {
    std::string out;
    out.reserve(2048);
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (std::string_view t : texts) {
            out.clear();
            send(t, out);
            sent += out.size();
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(bytes) * rounds / seconds / 1e6;
}

}  // namespace

int main() {
    const std::string screen = game_screen(1 << 20);
    const auto texts = texts_of(screen);
    const int rounds = 50;
    std::size_t copied = 0;
    std::size_t encoded = 0;
    double best_copy = 0;
    double best_encode = 0;
    // Best of three, so that another build on the machine does not decide the figure.
    for (int trial = 0; trial < 3; ++trial) {
        best_copy = std::max(best_copy,
                             mb_per_s(texts, screen.size(), rounds, copied,
                                      [](std::string_view t, std::string& out) { out.append(t); }));
        platform::CallerEncoder e;
        best_encode = std::max(best_encode, mb_per_s(texts, screen.size(), rounds, encoded,
                                                     [&e](std::string_view t, std::string& out) {
                                                         platform::caller_encode(e, t, out);
                                                     }));
    }
    std::printf(
        "1 MB game screen in 255-byte texts: plain copy %.0f MB/s, UTF-8 encode %.0f MB/s "
        "(%.2f output bytes per input byte)\n",
        best_copy, best_encode, static_cast<double>(encoded) / static_cast<double>(copied));
    bool met = best_encode >= GOAL_MB_S;
    std::printf("goal: encode >= %.0f MB/s: %s\n", GOAL_MB_S, met ? "met" : "NOT met");

    // An echoed key: a letter or a typed box character, decoded, then the letter or the glyph
    // byte encoded; the buffers are the line's own, kept from one key to the next.
    const std::string_view typed[2] = {"k", "\xe2\x95\x90"};
    platform::CallerDecoder d;
    std::uint8_t key[4];
    std::size_t decoded = 0;
    double decode_ns = ns_per_byte([&](int i) {
        std::string_view in = typed[i & 1];
        decoded += platform::caller_decode(
            d, {reinterpret_cast<const std::uint8_t*>(in.data()), in.size()}, key);
    });
    const char echoed[2] = {'k', '\xcd'};
    platform::CallerEncoder e;
    std::string out;
    out.reserve(64);
    std::size_t sent = 0;
    double encode_ns = ns_per_byte([&](int i) {
        out.clear();
        platform::caller_encode(e, std::string_view(&echoed[i & 1], 1), out);
        sent += out.size();
    });
    bool key_met = decode_ns + encode_ns <= GOAL_KEY_NS && decoded > 0 && sent > 0;
    std::printf("one key: decode %.1f ns, encode %.1f ns; goal: together <= %.0f ns: %s\n",
                decode_ns, encode_ns, GOAL_KEY_NS, key_met ? "met" : "NOT met");
    return met && key_met ? 0 : 1;
}
