// SPDX-License-Identifier: MIT
// The frames the door's console socket and doorspy exchange: a type byte, a payload length
// (two bytes, little-endian) and the payload. Pure data: no descriptor is touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/pc_screen.h"

namespace platform {

// Frames doorspy sends.
inline constexpr std::uint8_t FRAME_HELLO = 'H';       // 1 byte: HELLO_ATTACH or HELLO_WHO
inline constexpr std::uint8_t FRAME_KEY = 'K';         // 2 bytes: character, scan code
inline constexpr std::uint8_t FRAME_SHELL_DONE = 'D';  // empty: the operator's shell ended
// Frames the door sends.
inline constexpr std::uint8_t FRAME_SCREEN = 'S';   // the cells, then cursor row and column
inline constexpr std::uint8_t FRAME_SHELL = 'X';    // empty: run the operator's shell now
inline constexpr std::uint8_t FRAME_REFUSED = 'R';  // text: why the attach was refused
inline constexpr std::uint8_t FRAME_WHO = 'W';      // text: the caller's name
inline constexpr std::uint8_t FRAME_GOODBYE = 'G';  // text: the door ends

inline constexpr std::uint8_t HELLO_ATTACH = 'A';
inline constexpr std::uint8_t HELLO_WHO = 'W';

inline constexpr std::size_t FRAME_HEADER_SIZE = 3;
inline constexpr std::size_t SCREEN_PAYLOAD_SIZE = PC_CELLS * 2 + 2;
// The longest payload either side accepts from the other: doorspy sends only tiny frames.
inline constexpr std::size_t FROM_DOORSPY_MAX = 2;
inline constexpr std::size_t FROM_DOOR_MAX = SCREEN_PAYLOAD_SIZE;

std::string encode_frame(std::uint8_t type, std::string_view payload = {});

// Collects a byte stream and cuts it into frames; holds at most one unfinished frame.
struct FrameReader {
    explicit FrameReader(std::size_t max_payload) : max_payload(max_payload) {}
    std::size_t max_payload;
    std::string pending;
    bool broken = false;  // a length beyond max_payload came: the stream is no good any more
};

struct Frame {
    std::uint8_t type = 0;
    std::string payload;
};

// Appends the bytes; false once the stream is broken.
bool frame_reader_feed(FrameReader& reader, std::string_view bytes);
// Takes the next whole frame, if one is there.
bool frame_reader_next(FrameReader& reader, Frame& frame);
// The door's side: takes the next frame only as doorspy sends it (a hello of one byte, a key
// of two, the shell's end empty); any other header breaks the stream as soon as it is seen.
bool frame_reader_next_from_doorspy(FrameReader& reader, Frame& frame);

// The screen as FRAME_SCREEN carries it, and back: false (nothing changed) for a payload of
// the wrong size.
std::string screen_payload(const PcScreen& screen);
bool apply_screen_payload(std::string_view payload, PcScreen& screen);

}  // namespace platform
