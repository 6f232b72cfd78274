// SPDX-License-Identifier: MIT
#include "platform/console/host_keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console/host_terminal.h"
#include "platform/process/host_wait.h"

namespace platform {
namespace {

constexpr std::uint8_t ESC = 27;

// US-layout scan codes of the letters a..z (also those of Alt with the letter).
constexpr std::array<std::uint8_t, 26> LETTER_SCAN = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                      36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                      31, 20, 22, 47, 17, 45, 21, 44};
// Scan codes of the digit keys 0..9, and of Alt with a digit.
constexpr std::array<std::uint8_t, 10> DIGIT_SCAN = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Indexed by digit value, so 0 comes first although its code is the highest: Alt-1 is 120, Alt-9
// is 128, Alt-0 is 129.
constexpr std::array<std::uint8_t, 10> ALT_DIGIT_SCAN = {129, 120, 121, 122, 123,
                                                         124, 125, 126, 127, 128};

// Keys of the form ESC [ number ~ (and ESC [ number ; modifier ~).
struct TildeKey {
    int number;
    std::uint8_t function_key;  // 1..12, or 0 for the key in scan_code
    std::uint8_t scan_code;
    bool shifted;  // the number itself means Shift with the function key
};
// The numbers have gaps (16, 22, 27 and 30, for example), so the table is searched by number, not
// indexed. A number that is not found is swallowed without a key.
constexpr std::array<TildeKey, 27> TILDE_KEYS = {{
    {1, 0, SCAN_HOME, false}, {2, 0, SCAN_INS, false},  {3, 0, SCAN_DEL, false},
    {4, 0, SCAN_END, false},  {5, 0, SCAN_PGUP, false}, {6, 0, SCAN_PGDN, false},
    {7, 0, SCAN_HOME, false}, {8, 0, SCAN_END, false},  {11, 1, 0, false},
    {12, 2, 0, false},        {13, 3, 0, false},        {14, 4, 0, false},
    {15, 5, 0, false},        {17, 6, 0, false},        {18, 7, 0, false},
    {19, 8, 0, false},        {20, 9, 0, false},        {21, 10, 0, false},
    {23, 11, 0, false},       {24, 12, 0, false},       {25, 3, 0, true},
    {26, 4, 0, true},         {28, 5, 0, true},         {29, 6, 0, true},
    {31, 7, 0, true},         {32, 8, 0, true},         {33, 9, 0, true},
}};
constexpr TildeKey TILDE_SHIFT_F10 = {34, 10, 0, true};

// Keys named by the final letter of ESC [ ... letter, ESC O letter and ESC [ [ letter.
struct LetterKey {
    char final_byte;
    std::uint8_t function_key;
    std::uint8_t scan_code;
};
// Only the function keys here take modifiers: ESC [ 1 ; 5 P is Ctrl-F1, while ESC [ 1 ; 5 A is the
// plain Up key.
constexpr std::array<LetterKey, 10> LETTER_KEYS = {{
    {'A', 0, SCAN_UP},
    {'B', 0, SCAN_DOWN},
    {'C', 0, SCAN_RIGHT},
    {'D', 0, SCAN_LEFT},
    {'H', 0, SCAN_HOME},
    {'F', 0, SCAN_END},
    {'P', 1, 0},
    {'Q', 2, 0},
    {'R', 3, 0},
    {'S', 4, 0},
}};
// The Linux console's F1..F5: ESC [ [ A..E.
constexpr std::array<char, 5> LINUX_FUNCTION_FINALS = {'A', 'B', 'C', 'D', 'E'};

// These are the bits of the xterm modifier parameter after 1 is subtracted from it.
enum Modifier : int { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// The scan code of function key n (1..12) with the xterm modifier bits.
std::uint8_t function_scan(int n, int modifiers) {
    // F11 and F12 do not continue the F1 to F10 codes, so they need their own bases. With several
    // modifiers Alt wins over Ctrl, and Ctrl over Shift. Ctrl-F12 gives 137 + 12 - 11 = 138.
    if (n >= 11) {
        int base = modifiers & MOD_ALT     ? 139
                   : modifiers & MOD_CTRL  ? 137
                   : modifiers & MOD_SHIFT ? 135
                                           : SCAN_F11;
        return static_cast<std::uint8_t>(base + n - 11);
    }
    int base = modifiers & MOD_ALT     ? SCAN_ALT_F1
               : modifiers & MOD_CTRL  ? SCAN_CTRL_F1
               : modifiers & MOD_SHIFT ? SCAN_SHIFT_F1
                                       : SCAN_F1;
    return static_cast<std::uint8_t>(base + n - 1);
}

// Character 0 marks a key that has no character, so the reader must look at the scan code.
BiosKey extended(std::uint8_t scan) {
    return BiosKey{0, scan};
}

// The verdict on the bytes held so far. A complete sequence without a key is swallowed; a
// malformed one is dropped and its last byte decoded afresh.
struct Parsed {
    enum Kind { incomplete, complete, malformed } kind = incomplete;
    bool has_key = false;
    BiosKey key;
};

Parsed done(std::uint8_t scan) {
    return Parsed{Parsed::complete, scan != 0, extended(scan)};
}
Parsed ignored() {
    return Parsed{Parsed::complete, false, {}};
}

// ESC [ parameters final: the parameters as numbers (the xterm modifier is the second).
Parsed parse_csi(const std::uint8_t* s, std::size_t n) {
    // s[0] is ESC, s[1] is '['.
    if (n == 2) return {};
    // Must come before the final-byte test: the second '[' lies in the final-byte range, so the
    // sequence would end there and its letter would be typed as text.
    if (s[2] == '[') {  // Linux console F1..F5
        if (n == 3) return {};
        for (std::size_t i = 0; i < LINUX_FUNCTION_FINALS.size(); ++i) {
            if (s[3] == LINUX_FUNCTION_FINALS[i]) {
                return done(function_scan(static_cast<int>(i) + 1, 0));
            }
        }
        return ignored();
    }
    // The parser runs again after each byte, so the bytes before this one have already passed as
    // parameters or intermediates. Only the newest can end the sequence.
    std::uint8_t last = s[n - 1];
    if (last >= 0x20 && last <= 0x3F) return {};  // parameters and intermediates go on
    if (last < 0x40 || last > 0x7E) return Parsed{Parsed::malformed, false, {}};
    std::array<int, 4> params{};
    std::size_t count = 0;
    for (std::size_t i = 2; i + 1 < n; ++i) {
        std::uint8_t c = s[i];
        if (c >= '0' && c <= '9') {
            // A count of 0 means no parameter at all. Parameters beyond the fourth are counted but
            // not stored.
            if (count == 0) count = 1;
            if (count <= params.size()) {
                // The cap keeps a long run of digits from overflowing: the largest value before it
                // is applied is 9999 * 10 + 9.
                params[count - 1] = std::min(params[count - 1] * 10 + (c - '0'), 9999);
            }
        } else if (c == ';') {
            // A leading semicolon stands for an empty first parameter, so ";5" gives two
            // parameters, 0 and 5.
            if (count == 0) count = 1;
            ++count;
        } else {
            return ignored();  // private markers and intermediates name no key of ours
        }
    }
    // A parameter of 2 becomes 1 (Shift) and 5 becomes 4 (Ctrl). A missing one, 0 or 1 means no
    // modifier, and the mask drops bits above Ctrl.
    int modifiers = count >= 2 && params[1] >= 2 ? (params[1] - 1) & 7 : 0;
    if (last == '~') {
        if (count == 0) return ignored();
        // Number 25 means F3 with Shift added to whatever modifiers were sent. Keys with a fixed
        // scan code, such as Home, ignore modifiers.
        auto lookup = [&](const TildeKey& k) -> Parsed {
            if (k.function_key == 0) return done(k.scan_code);
            return done(
                function_scan(k.function_key, k.shifted ? modifiers | MOD_SHIFT : modifiers));
        };
        for (const TildeKey& k : TILDE_KEYS) {
            if (k.number == params[0]) return lookup(k);
        }
        if (params[0] == TILDE_SHIFT_F10.number) return lookup(TILDE_SHIFT_F10);
        return ignored();
    }
    // The scan code is the same as Tab's; character 0 instead of 9 tells the two apart.
    if (last == 'Z') return done(15);  // Shift-Tab
    for (const LetterKey& k : LETTER_KEYS) {
        if (k.final_byte == static_cast<char>(last)) {
            return done(k.function_key ? function_scan(k.function_key, modifiers) : k.scan_code);
        }
    }
    return ignored();
}

// ESC O letter (application mode keys; a digit modifier may come between).
Parsed parse_ss3(const std::uint8_t* s, std::size_t n) {
    if (n == 2) return {};
    std::uint8_t last = s[n - 1];
    // One digit may stand before the letter. A second one ends the sequence without a key.
    if (last >= '0' && last <= '9') return n < 4 ? Parsed{} : ignored();
    // With four bytes s[2] is the digit: ESC O 5 P gives '5' - '1' = 4, so Ctrl-F1.
    int modifiers = n == 4 ? (s[2] - '1') & 7 : 0;
    for (const LetterKey& k : LETTER_KEYS) {
        if (k.final_byte == static_cast<char>(last)) {
            return done(k.function_key ? function_scan(k.function_key, modifiers) : k.scan_code);
        }
    }
    if (last < 0x20 || last > 0x7E) return Parsed{Parsed::malformed, false, {}};
    return ignored();
}

// Alt with a letter or digit (the terminal sends ESC first), or 0 when the byte is neither.
std::uint8_t alt_scan(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return LETTER_SCAN[c - 'a'];
    if (c >= 'A' && c <= 'Z') return LETTER_SCAN[c - 'A'];
    if (c >= '0' && c <= '9') return ALT_DIGIT_SCAN[c - '0'];
    return 0;
}

// Declared early because the two functions call each other: a byte that breaks a sequence goes
// back to be decoded as ordinary input.
void decode_byte(KeyDecoder& d, std::uint8_t c, std::vector<BiosKey>& keys);

void start_over(KeyDecoder& d) {
    d.count = 0;
    d.overlong = false;
}

void sequence_byte(KeyDecoder& d, std::uint8_t c, std::vector<BiosKey>& keys) {
    if (d.overlong) {
        // Drop the rest of a sequence too long to be a key, up to its final byte.
        if (c >= 0x40 && c <= 0x7E) start_over(d);
        // A control or high byte also ends the dropping, and still counts as input. The state must
        // be reset first, or decode_byte would send the byte straight back here without end.
        if (c < 0x20 || c > 0x7E) {
            start_over(d);
            decode_byte(d, c, keys);
        }
        return;
    }
    if (d.count == 1) {  // after a lone ESC
        if (c == '[' || c == 'O') {
            d.pending[d.count++] = c;
        } else if (c == ESC) {
            // The first ESC becomes a key and the second takes its place as the held one, so the
            // count stays 1.
            keys.push_back(key_for_byte(ESC));
        } else if (std::uint8_t scan = alt_scan(c)) {
            keys.push_back(extended(scan));
            start_over(d);
        } else {
            // ESC followed by a byte that forms no Alt key yields two keys, Escape and then the
            // byte's own.
            keys.push_back(key_for_byte(ESC));
            start_over(d);
            decode_byte(d, c, keys);
        }
        return;
    }
    if (d.count == d.pending.size()) {
        d.overlong = true;
        // Passed through again so that this byte, if it is a final one, ends the dropping at once.
        sequence_byte(d, c, keys);
        return;
    }
    d.pending[d.count++] = c;
    Parsed p = d.pending[1] == '[' ? parse_csi(d.pending.data(), d.count)
                                   : parse_ss3(d.pending.data(), d.count);
    switch (p.kind) {
        case Parsed::incomplete:
            return;
        case Parsed::complete:
            if (p.has_key) keys.push_back(p.key);
            start_over(d);
            return;
        case Parsed::malformed:
            // A control byte or a high byte broke the sequence: drop it, the byte is a key.
            start_over(d);
            decode_byte(d, c, keys);
            return;
    }
}

void decode_byte(KeyDecoder& d, std::uint8_t c, std::vector<BiosKey>& keys) {
    if (d.count == 0 && !d.overlong) {
        if (c == ESC) {
            d.pending[0] = c;
            // ESC is held back, since it may begin a sequence. The next byte or decode_timeout
            // decides what it was.
            d.count = 1;
        } else {
            keys.push_back(key_for_byte(c));
        }
        return;
    }
    sequence_byte(d, c, keys);
}

// How long a quiet keyboard, as the idle wait found it, is taken as still quiet.
constexpr std::int64_t QUIET_CHECK_MS = 5;

std::int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The coarse clock (a few milliseconds' resolution, and cheaper to read): how long ago the
// keyboard was found quiet.
std::int64_t quiet_clock_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void push_key(HostKeyboard& k, BiosKey key) {
    // A key that finds the ring full is dropped; the older keys stay.
    if (k.count >= k.buffer.size()) return;
    k.buffer[(k.head + k.count) % k.buffer.size()] = key;
    ++k.count;
}

void take_keys(HostKeyboard& k, const std::vector<BiosKey>& keys) {
    for (BiosKey key : keys) push_key(k, key);
}

// Resolves a held sequence once ESC_WAIT_MS has passed since its last byte. `force` skips the wait
// when input has ended and no further byte can come.
void settle_timeout(HostKeyboard& k, bool force) {
    if (!decoder_waiting(k.decoder)) return;
    if (!force && monotonic_ms() - k.pending_since_ms < ESC_WAIT_MS) return;
    std::vector<BiosKey> keys;
    decode_timeout(k.decoder, keys);
    take_keys(k, keys);
}

// Reads what the host has ready, as far as the buffer has room.
void fill(HostKeyboard& k) {
    if (k.fd < 0) return;
    // When the ring is full, further bytes stay unread with the host until keys are taken.
    while (!k.at_end && k.count < KEY_BUFFER_SIZE) {
        // Polling with a zero timeout keeps the read below from blocking on a quiet descriptor.
        pollfd p{k.fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        std::array<char, KEY_BUFFER_SIZE> bytes{};
        // Each byte completes at most one key, besides a held ESC it may release.
        std::size_t room = KEY_BUFFER_SIZE - k.count;
        ssize_t n = ::read(k.fd, bytes.data(), room);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // End of input and a read error count alike, and the mark lasts until the keyboard is
            // opened again or reset.
            k.at_end = true;
            break;
        }
        std::vector<BiosKey> keys;
        decode_keys(k.decoder, std::string_view(bytes.data(), static_cast<std::size_t>(n)), keys);
        take_keys(k, keys);
        // The ESC wait runs from the last byte that came.
        if (decoder_waiting(k.decoder)) k.pending_since_ms = monotonic_ms();
    }
    // Runs even when nothing was read, so a caller that merely polls still gets a held Escape in
    // time.
    settle_timeout(k, k.at_end);
}

}  // namespace

BiosKey key_for_byte(std::uint8_t c) {
    std::uint8_t scan = 0;
    switch (c) {
        case 0:
            return BiosKey{0, 3};  // Ctrl-@ is the extended key NUL
        case 8:
        case 127:
            // Both backspace bytes become character 8, so callers need to test for only one.
            return BiosKey{8, 14};
        case 9:
            scan = 15;
            break;
        case 10:
        case 13:
            // The scan code is Enter's for both, but the character stays 10 or 13 as received.
            scan = 28;
            break;
        case ESC:
            scan = 1;
            break;
        case ' ':
            scan = 57;
            break;
        default:
            if (c >= 'a' && c <= 'z') {
                scan = LETTER_SCAN[c - 'a'];
            } else if (c >= 'A' && c <= 'Z') {
                scan = LETTER_SCAN[c - 'A'];
            } else if (c >= 1 && c <= 26) {
                // Ctrl-C is byte 3 and gets the scan code of C, 46. Bytes 8, 9, 10 and 13 never
                // reach this line, as the cases above take them.
                scan = LETTER_SCAN[c - 1];  // Ctrl with a letter
            } else if (c >= '0' && c <= '9') {
                scan = DIGIT_SCAN[c - '0'];
            }
    }
    // Punctuation and bytes from 128 up keep their character with scan code 0.
    return BiosKey{c, scan};
}

// The decoder's state outlives the call, so a sequence may be split over several reads.
void decode_keys(KeyDecoder& decoder, std::string_view bytes, std::vector<BiosKey>& keys) {
    for (char c : bytes) decode_byte(decoder, static_cast<std::uint8_t>(c), keys);
}

void decode_timeout(KeyDecoder& decoder, std::vector<BiosKey>& keys) {
    if (!decoder.overlong) {
        if (decoder.count == 1) {
            keys.push_back(key_for_byte(ESC));
        } else if (decoder.count == 2 && decoder.pending[1] == 'O') {
            keys.push_back(extended(LETTER_SCAN['o' - 'a']));  // Alt-O
        } else if (decoder.count == 2) {
            // The second byte can only be '[' here, as sequence_byte stores no other besides 'O'.
            // Both are given as typed keys.
            keys.push_back(key_for_byte(ESC));
            keys.push_back(key_for_byte(decoder.pending[1]));
        }
    }
    // Three or more held bytes, or an overlong sequence, are discarded without a key.
    start_over(decoder);
}

HostKeyboard& host_keyboard() {
    static HostKeyboard keyboard;
    return keyboard;
}

void reset_host_keyboard() {
    // Closing comes first because the assignment wipes the wait source id and the terminal flag
    // that closing needs.
    host_keyboard_close();
    host_keyboard() = HostKeyboard{};
}

void host_keyboard_open(int fd) {
    host_keyboard_close();
    HostKeyboard& k = host_keyboard();
    const bool remote = k.remote;  // the console socket outlives a move of the keyboard
    // Buffered keys and any half-read sequence from the previous descriptor are discarded here.
    k = HostKeyboard{};
    k.remote = remote;
    k.fd = fd;
    // Without a descriptor no wait source is added; keys can then come only through
    // host_keyboard_type.
    if (fd < 0) return;
    k.terminal = terminal_set_raw(fd);
    WaitSource source;
    source.fd = [] {
        const HostKeyboard& kb = host_keyboard();
        return kb.at_end ? -1 : kb.fd;
    };
    source.wanted = [] {
        // With a full ring fill would leave the bytes unread, so readiness is not asked for until
        // there is room.
        return host_keyboard().count < KEY_BUFFER_SIZE ? unsigned{WAIT_READ} : 0u;
    };
    // Tells the wait when a held sequence falls due: -1 for no deadline, 0 when it is already
    // overdue.
    source.due_in_ms = [] {
        const HostKeyboard& kb = host_keyboard();
        if (!decoder_waiting(kb.decoder)) return -1;
        std::int64_t left = ESC_WAIT_MS - (monotonic_ms() - kb.pending_since_ms);
        return static_cast<int>(std::max<std::int64_t>(left, 0));
    };
    source.on_ready = [](unsigned events) {
        HostKeyboard& kb = host_keyboard();
        // Only an exact quiet report counts; any other call clears the mark, so the next check
        // polls the descriptor again.
        kb.quiet_known = events == WAIT_QUIET;
        if (kb.quiet_known) kb.found_quiet_ms = quiet_clock_ms();
        if (events != 0 && !kb.quiet_known) {
            fill(kb);
        } else {
            settle_timeout(kb, false);
        }
    };
    k.wait_source = add_wait_source(std::move(source));
}

// Each item is cleared once it is undone, so a second call does nothing. Keys already in the ring
// can still be read.
void host_keyboard_close() {
    HostKeyboard& k = host_keyboard();
    if (k.wait_source != 0) remove_wait_source(k.wait_source);
    k.wait_source = 0;
    if (k.terminal) terminal_restore(k.fd);
    k.terminal = false;
    k.fd = -1;
}

bool bios_key_available(BiosKey* key) {
    HostKeyboard& k = host_keyboard();
    // Within QUIET_CHECK_MS of a quiet report the system calls in fill are skipped, but a held ESC
    // must still be able to time out.
    if (k.quiet_known && quiet_clock_ms() - k.found_quiet_ms < QUIET_CHECK_MS) {
        settle_timeout(k, false);
    } else {
        fill(k);
    }
    if (k.count == 0) {
        if (key) *key = BiosKey{};
        return false;
    }
    // The key is only looked at and stays in the ring; bios_read_key removes it.
    if (key) *key = k.buffer[k.head];
    return true;
}

// Unlike bios_key_available, this records quiet itself, so a busy loop of calls polls the
// descriptor only about once every QUIET_CHECK_MS.
bool bios_key_glance() {
    HostKeyboard& k = host_keyboard();
    if (k.fd < 0 || k.at_end || k.count > 0) return bios_key_available();
    const std::int64_t now = quiet_clock_ms();
    if (k.quiet_known && now - k.found_quiet_ms < QUIET_CHECK_MS) {
        settle_timeout(k, false);
    } else {
        fill(k);
        k.quiet_known = k.count == 0 && k.fd >= 0 && !k.at_end;
        // The time was taken before the fill, so the quiet spell is never counted as starting
        // later than it was checked.
        k.found_quiet_ms = now;
    }
    return k.count > 0;
}

// True while a key is waiting or could still arrive; bios_read_key relies on it to know when
// waiting is pointless.
bool host_keyboard_live() {
    const HostKeyboard& k = host_keyboard();
    return (k.fd >= 0 && !k.at_end) || decoder_waiting(k.decoder) || k.remote || k.count > 0;
}

void host_keyboard_type(BiosKey key) {
    HostKeyboard& k = host_keyboard();
    if (k.count < KEY_BUFFER_SIZE) push_key(k, key);
}

void host_keyboard_set_remote(bool remote) {
    // While set, the keyboard counts as live even without a descriptor, so a blocked read goes on
    // waiting for the operator's keys.
    host_keyboard().remote = remote;
}

BiosKey bios_read_key() {
    HostKeyboard& k = host_keyboard();
    for (;;) {
        fill(k);
        if (k.count > 0) {
            BiosKey key = k.buffer[k.head];
            k.head = (k.head + 1) % k.buffer.size();
            --k.count;
            return key;
        }
        // With no key left and no source for one, an empty key is returned instead of waiting
        // forever.
        if (!host_keyboard_live()) return BiosKey{};
        // The operator's keys are queued by callbacks of the wait, so the ring is checked again
        // after each one.
        host_wait(MAX_WAIT_MS);
    }
}

}  // namespace platform
