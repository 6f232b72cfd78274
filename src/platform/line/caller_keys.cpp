// SPDX-License-Identifier: MIT
#include "platform/line/caller_keys.h"

#include <time.h>

#include <algorithm>

#include "platform/console/host_keyboard.h"

namespace platform {
namespace {

static_assert(CALLER_ESC_WAIT_MS == ESC_WAIT_MS, "the caller's ESC waits as the operator's does");

constexpr std::uint8_t NUL = 0;
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t ESC = 27;
// The UTF-8 of the 8-bit CSI and SS3: a lead byte, then 9B or 8F.
constexpr std::uint8_t C1_LEAD = 0xC2;
constexpr std::uint8_t C1_CSI = 0x9B;
constexpr std::uint8_t C1_SS3 = 0x8F;
constexpr std::uint8_t DEL = 127;
constexpr int NO_KEY = -1;

// A byte that ends a control sequence, and one that goes on with it (a parameter, a private
// marker or an intermediate).
constexpr bool is_final(std::uint8_t c) {
    return c >= 0x40 && c <= 0x7E;
}
constexpr bool goes_on(std::uint8_t c) {
    return c >= 0x20 && c <= 0x3F;
}
constexpr bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The keypad in application mode: ESC O and a final byte.
struct KeypadKey {
    char final_byte;
    char key;
};
constexpr std::array<KeypadKey, 18> KEYPAD = {{
    {'M', '\r'},
    {'X', '='},
    {'j', '*'},
    {'k', '+'},
    {'l', ','},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'u', '5'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
}};

int keypad_key(std::uint8_t final_byte) {
    for (const KeypadKey& k : KEYPAD) {
        if (k.final_byte == static_cast<char>(final_byte)) return static_cast<std::uint8_t>(k.key);
    }
    return NO_KEY;
}

// ESC [ parameters final: Delete (ESC [ 3 ~, a modifier may follow the 3) is DEL; every other
// sequence names no key of the door's.
int control_sequence_key(const CallerKeys& k, std::uint8_t final_byte) {
    if (final_byte != '~') return NO_KEY;
    std::size_t i = 2;
    int first = 0;
    for (; i < k.count && is_digit(k.held[i]); ++i)
        first = std::min(first * 10 + (k.held[i] - '0'), 9999);
    if (i == 2) return NO_KEY;
    for (; i < k.count; ++i) {
        if (!is_digit(k.held[i]) && k.held[i] != ';') return NO_KEY;  // a marker or intermediate
    }
    return first == 3 ? DEL : NO_KEY;
}

void start_over(CallerKeys& k) {
    k.count = 0;
    k.overlong = false;
}

void hold(CallerKeys& k, std::uint8_t c) {
    if (k.count == k.held.size()) {
        k.count = 0;
        k.overlong = true;
        return;
    }
    k.held[k.count++] = c;
}

void put(std::uint8_t*& out, int key) {
    if (key != NO_KEY) *out++ = static_cast<std::uint8_t>(key);
}

// One byte: held, written as a key, or the end of a sequence. A byte that cannot go on a
// sequence ends it and is looked at afresh.
void take_byte(CallerKeys& k, std::uint8_t c, std::uint8_t*& out) {
    for (;;) {
        if (k.overlong) {
            if (goes_on(c)) return;
            const bool ends = is_final(c);
            start_over(k);
            if (ends) return;
            continue;
        }
        if (k.count == 0) {
            if (c == ESC || (k.utf8 && c == C1_LEAD)) {
                hold(k, c);
            } else {
                *out++ = c;
            }
            return;
        }
        if (k.held[0] == C1_LEAD) {  // UTF-8: an 8-bit CSI or SS3, or another character
            start_over(k);
            if (c == C1_CSI || c == C1_SS3) {
                hold(k, ESC);
                hold(k, c == C1_CSI ? '[' : 'O');
                return;
            }
            *out++ = C1_LEAD;
            continue;
        }
        if (k.count == 1) {  // a lone ESC so far
            if (c == '[' || c == 'O') {
                hold(k, c);
                return;
            }
            *out++ = ESC;          // a key of its own
            if (c == ESC) return;  // and the new one is held in its place
            start_over(k);
            continue;
        }
        if (k.held[1] == '[') {
            if (k.count == 2 && c == '[') {  // ESC [ [ letter: the Linux console's F1 to F5
                hold(k, c);
                return;
            }
            if (k.count == 3 && k.held[2] == '[') {
                start_over(k);
                if (is_final(c)) return;
                continue;
            }
            if (goes_on(c)) {
                hold(k, c);
                return;
            }
            if (is_final(c)) {
                const int key = control_sequence_key(k, c);
                start_over(k);
                put(out, key);
                return;
            }
            start_over(k);  // a control or a high byte broke it: dropped
            continue;
        }
        // ESC O, a modifier digit perhaps, and a final byte.
        if (k.count == 2 && is_digit(c)) {
            hold(k, c);
            return;
        }
        if (c >= 0x20 && c <= 0x7E) {
            start_over(k);
            put(out, keypad_key(c));
            return;
        }
        start_over(k);
        continue;
    }
}

}  // namespace

std::size_t caller_keys_take(CallerKeys& keys, std::span<const std::uint8_t> in, std::uint8_t* out,
                             std::int64_t now_ms) {
    std::uint8_t* o = out;
    for (std::uint8_t c : in) {
        const bool enter_rest = c == NUL && keys.after_cr;
        keys.after_cr = c == CR;
        if (enter_rest) continue;
        // Text outside a sequence goes out at once.
        if (!caller_keys_holding(keys) && c != ESC && !(keys.utf8 && c == C1_LEAD)) {
            *o++ = c;
            continue;
        }
        take_byte(keys, c, o);
    }
    // The wait for the rest runs from the last byte that came.
    if (!in.empty() && caller_keys_holding(keys)) keys.held_since = now_ms;
    return static_cast<std::size_t>(o - out);
}

int caller_keys_due_in(const CallerKeys& keys, std::int64_t now_ms) {
    if (!caller_keys_holding(keys)) return -1;
    const std::int64_t left = CALLER_ESC_WAIT_MS - (now_ms - keys.held_since);
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, CALLER_ESC_WAIT_MS));
}

std::size_t caller_keys_timeout(CallerKeys& keys, std::uint8_t* out) {
    std::size_t n = 0;
    if (!keys.overlong && keys.count == 1 && keys.held[0] == C1_LEAD) {
        out[n++] = C1_LEAD;
    } else if (!keys.overlong && keys.count >= 1 && keys.count <= 2) {
        out[n++] = ESC;
        if (keys.count == 2) out[n++] = keys.held[1];
    }
    start_over(keys);
    return n;
}

std::int64_t line_clock_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace platform
