// SPDX-License-Identifier: MIT
// The keys of the caller's terminal. A terminal of today sends a sequence for a key the door
// has no use for (cursor and function keys, Home, Insert) and answers questions with sequences
// (a cursor position report, its device attributes); typed into the door's line editor, their
// ESC would erase the entry and the rest would stand as text. The caller's bytes (after the
// telnet filter, before the character set's decoding) pass through this reader, which
// takes each such sequence whole: ESC [ with parameters, intermediates and a final byte, ESC O
// with a final byte (a modifier digit may come between), ESC [ [ with a letter (the Linux
// console's F1 to F5). A sequence for a key the door has becomes that key: Delete is DEL (the
// editor's rub-out), the keypad in application mode its digits, signs and Enter; every other
// one is dropped. A lone ESC keeps its meaning (erase the entry) once nothing follows it for
// CALLER_ESC_WAIT_MS, the local keyboard's wait; a byte that cannot go on a sequence ends it there.
//
// A state machine that keeps its state between reads, so that a sequence split between two
// reads is taken as if it came whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// How long a lone ESC waits for the rest of a sequence: the local keyboard's wait.
inline constexpr int CALLER_ESC_WAIT_MS = 30;

// Bytes of an unfinished sequence held at most; a longer one is dropped up to its final byte.
inline constexpr std::size_t CALLER_SEQUENCE_MAX = 32;

struct CallerKeys {
    std::array<std::uint8_t, CALLER_SEQUENCE_MAX> held{};
    std::uint8_t count = 0;       // bytes of the unfinished sequence in held, ESC first
    bool overlong = false;        // the sequence outgrew held: dropped up to its final byte
    std::int64_t held_since = 0;  // when the last byte of the sequence in hand came (ms)
    // The caller's bytes are UTF-8 (read before the character set's decoding): the 8-bit CSI
    // and SS3 come as UTF-8 (C2 9B, C2 8F) and begin a sequence as ESC [ and ESC O do.
    bool utf8 = false;
    // The last byte taken was a CR: a NUL right after it is the rest of the caller's Enter
    // (telnet's CR NUL, which a BBS may relay as it came) and is dropped.
    bool after_cr = false;
};

// Takes the caller's bytes that came at now_ms and writes the keys they make to out, which
// must have room for in.size() + 1 bytes (a held ESC may go out with the byte after it).
// Returns how many were written. out may not be in.data().
std::size_t caller_keys_take(CallerKeys& keys, std::span<const std::uint8_t> in, std::uint8_t* out,
                             std::int64_t now_ms);

// Bytes are held: a sequence, or a lone ESC, is under way.
inline bool caller_keys_holding(const CallerKeys& keys) {
    return keys.count > 0 || keys.overlong;
}

// Milliseconds from now_ms until what is held counts as typed; -1 when nothing is held.
int caller_keys_due_in(const CallerKeys& keys, std::int64_t now_ms);

// Nothing came in time: a lone ESC is the key ESC, ESC with one byte after it are both keys
// (no terminal sends that as a sequence), a longer unfinished sequence is dropped; a UTF-8 lead
// byte C2 held goes on as it is. Writes at most 2 bytes to out and returns how many.
std::size_t caller_keys_timeout(CallerKeys& keys, std::uint8_t* out);

// The line's clock (monotonic milliseconds): held keys and output standing still are timed by
// it.
std::int64_t line_clock_ms();

}  // namespace platform
