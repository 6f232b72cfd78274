// SPDX-License-Identifier: MIT
// The BIOS keyboard (INT 16h) over the monitor's input: a terminal read in raw mode (no echo,
// no signals: Ctrl-C arrives as key 3) or a pipe or file read as it stands. Bytes and the
// usual xterm and Linux-console sequences become BIOS keys (a character and a scan code; an
// extended key has character 0). A lone ESC counts as ESC once no further byte follows within
// ESC_WAIT_MS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

struct BiosKey {
    std::uint8_t character = 0;  // AL: 0 for an extended key
    std::uint8_t scan_code = 0;  // AH
    friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// Scan codes of the extended keys the door knows.
inline constexpr std::uint8_t SCAN_F1 = 59;        // F1..F10: 59..68
inline constexpr std::uint8_t SCAN_SHIFT_F1 = 84;  // Shift-F1..F10: 84..93
inline constexpr std::uint8_t SCAN_CTRL_F1 = 94;   // Ctrl-F1..F10: 94..103
inline constexpr std::uint8_t SCAN_ALT_F1 = 104;   // Alt-F1..F10: 104..113
inline constexpr std::uint8_t SCAN_F11 = 133, SCAN_F12 = 134;
inline constexpr std::uint8_t SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75,
                              SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81,
                              SCAN_INS = 82, SCAN_DEL = 83;

inline constexpr int ESC_WAIT_MS = 30;
// Bytes of an unfinished sequence the decoder holds at most; a longer one is dropped whole.
inline constexpr std::size_t KEY_SEQUENCE_MAX = 16;
// Keys the type-ahead buffer holds, as the BIOS's does (the rest waits unread in the host).
inline constexpr std::size_t KEY_BUFFER_SIZE = 15;

// The pure core: bytes in, keys out.
struct KeyDecoder {
    std::array<std::uint8_t, KEY_SEQUENCE_MAX> pending{};
    std::size_t count = 0;  // bytes of the unfinished sequence in `pending`
    bool overlong = false;  // the sequence outgrew `pending`: drop it up to its final byte
};

// The BIOS key of a plain byte (its US-layout scan code where it has one; 127, the
// terminal's Backspace, is Backspace 8; 0 is Ctrl-@, the extended key with scan code 3).
BiosKey key_for_byte(std::uint8_t byte);
// Takes the bytes; appends every key they complete. An unfinished sequence stays held.
void decode_keys(KeyDecoder& decoder, std::string_view bytes, std::vector<BiosKey>& keys);
// No further byte came in time (or the input ended): what is held counts as typed (a lone
// ESC is ESC, ESC and a byte that is no Alt key are both keys, a broken sequence is dropped).
void decode_timeout(KeyDecoder& decoder, std::vector<BiosKey>& keys);
inline bool decoder_waiting(const KeyDecoder& decoder) {
    return decoder.count > 0 || decoder.overlong;
}

struct HostKeyboard {
    int fd = -1;            // -1: no keyboard
    bool at_end = false;    // a pipe or file has ended (or reading failed)
    bool terminal = false;  // the descriptor is a terminal, set raw while open
    KeyDecoder decoder;
    std::int64_t pending_since_ms = 0;  // when the decoder began holding bytes
    // Three places beyond KEY_BUFFER_SIZE for the keys one read and a timeout may add at most.
    std::array<BiosKey, KEY_BUFFER_SIZE + 3> buffer{};
    std::size_t head = 0;
    std::size_t count = 0;
    int wait_source = 0;  // its place in the idle wait, 0 for none
    // When the idle wait last found nothing to read: a key check right after it needs no
    // poll of its own (a key that comes meanwhile wakes the next wait at once).
    std::int64_t found_quiet_ms = 0;  // on the coarse monotonic clock
    bool quiet_known = false;
    bool remote = false;  // an operator's console elsewhere can type keys (host_keyboard_type)
};

HostKeyboard& host_keyboard();
// Closes any keyboard and forgets buffered keys.
void reset_host_keyboard();

// Reads keys from fd (a terminal is set raw until close); -1 means no keyboard. Joins the
// idle wait.
void host_keyboard_open(int fd);
void host_keyboard_close();

// INT 16h AH=1: the next key without taking it, or nothing (character 0, scan code 0 and
// false).
bool bios_key_available(BiosKey* key = nullptr);
// Whether a key waits, for output that goes on without a wait and looks before every piece
// it shows: a keyboard found quiet is not asked again for a few milliseconds.
bool bios_key_glance();
// INT 16h AH=0: takes the next key, waiting (in the idle wait) while one can still come.
// Without a keyboard, or at the end of a pipe, returns {0, 0} at once.
BiosKey bios_read_key();
// True while keys can still come.
bool host_keyboard_live();

// A key typed at the operator's console over its socket, as if at the PC's keyboard; dropped
// when the type-ahead buffer is full, as the BIOS drops it.
void host_keyboard_type(BiosKey key);
// While on, keys can come through host_keyboard_type even without a descriptor.
void host_keyboard_set_remote(bool remote);

}  // namespace platform
