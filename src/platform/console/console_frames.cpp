// SPDX-License-Identifier: MIT
#include "platform/console/console_frames.h"

namespace platform {

// The length field has 16 bits, so a payload must stay within 65535 bytes for the header to match
// it.
std::string encode_frame(std::uint8_t type, std::string_view payload) {
    std::string frame;
    frame.reserve(FRAME_HEADER_SIZE + payload.size());
    frame += static_cast<char>(type);
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += static_cast<char>((payload.size() >> 8) & 0xFF);
    frame += payload;
    return frame;
}

namespace {

// Needs a whole header in pending. The casts keep a byte of 0x80 or more from being sign-extended;
// bytes 0x02, 0x01 give 2 + 256 = 258.
std::size_t payload_length(const std::string& pending) {
    return static_cast<std::uint8_t>(pending[1]) |
           (static_cast<std::size_t>(static_cast<std::uint8_t>(pending[2])) << 8);
}

}  // namespace

bool frame_reader_feed(FrameReader& reader, std::string_view bytes) {
    if (reader.broken) return false;
    reader.pending.append(bytes);
    if (reader.pending.size() >= FRAME_HEADER_SIZE &&
        payload_length(reader.pending) > reader.max_payload) {
        reader.broken = true;
        reader.pending.clear();
    }
    return !reader.broken;
}

bool frame_reader_next(FrameReader& reader, Frame& frame) {
    if (reader.broken || reader.pending.size() < FRAME_HEADER_SIZE) return false;
    const std::size_t length = payload_length(reader.pending);
    if (length > reader.max_payload) {
        reader.broken = true;
        reader.pending.clear();
        return false;
    }
    // An unfinished frame stays in pending untouched until a later feed completes it.
    if (reader.pending.size() < FRAME_HEADER_SIZE + length) return false;
    frame.type = static_cast<std::uint8_t>(reader.pending[0]);
    frame.payload.assign(reader.pending, FRAME_HEADER_SIZE, length);
    reader.pending.erase(0, FRAME_HEADER_SIZE + length);
    // The next header may already be there, with a length of its own to judge.
    if (reader.pending.size() >= FRAME_HEADER_SIZE &&
        payload_length(reader.pending) > reader.max_payload) {
        reader.broken = true;
        reader.pending.clear();
    }
    // Still true if the following header broke the stream: this frame arrived whole, and the next
    // call reports the break.
    return true;
}

namespace {

// The payload length each frame doorspy sends has; -1 for a type doorspy never sends.
int doorspy_payload_length(std::uint8_t type) {
    switch (type) {
        case FRAME_HELLO:
            return 1;
        case FRAME_KEY:
            return 2;
        case FRAME_SHELL_DONE:
            return 0;
        default:
            return -1;
    }
}

}  // namespace

bool frame_reader_next_from_doorspy(FrameReader& reader, Frame& frame) {
    if (!reader.broken && reader.pending.size() >= FRAME_HEADER_SIZE) {
        // Judged from the header alone, before the payload arrives. A key frame announcing 1 byte
        // fits a max_payload of 2 but breaks the stream here.
        const int wanted = doorspy_payload_length(static_cast<std::uint8_t>(reader.pending[0]));
        if (wanted < 0 || payload_length(reader.pending) != static_cast<std::size_t>(wanted)) {
            reader.broken = true;
            reader.pending.clear();
        }
    }
    return frame_reader_next(reader, frame);
}

std::string screen_payload(const PcScreen& screen) {
    std::string payload;
    payload.reserve(SCREEN_PAYLOAD_SIZE);
    for (const ScreenCell& cell : screen.cells) {
        payload += static_cast<char>(cell.character);
        payload += static_cast<char>(cell.attribute);
    }
    payload += static_cast<char>(screen.cursor_row);
    payload += static_cast<char>(screen.cursor_column);
    return payload;
}

bool apply_screen_payload(std::string_view payload, PcScreen& screen) {
    if (payload.size() != SCREEN_PAYLOAD_SIZE) return false;
    bool changed = false;
    for (std::size_t i = 0; i < screen.cells.size(); ++i) {
        ScreenCell cell{static_cast<std::uint8_t>(payload[2 * i]),
                        static_cast<std::uint8_t>(payload[2 * i + 1])};
        if (screen.cells[i] == cell) continue;
        screen.cells[i] = cell;
        changed = true;
    }
    int row = static_cast<std::uint8_t>(payload[PC_CELLS * 2]);
    int column = static_cast<std::uint8_t>(payload[PC_CELLS * 2 + 1]);
    // The byte was read as unsigned, so only the upper bound needs holding.
    row = row < PC_ROWS ? row : PC_ROWS - 1;
    column = column < PC_COLUMNS ? column : PC_COLUMNS - 1;
    if (row != screen.cursor_row || column != screen.cursor_column) changed = true;
    screen.cursor_row = row;
    screen.cursor_column = column;
    // Counts once per payload, however many cells differ, and not at all for an identical screen.
    if (changed) ++screen.changes;
    return true;
}

}  // namespace platform
