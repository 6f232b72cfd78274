// SPDX-License-Identifier: MIT
// Any bytes on the door's console socket, in reads cut anywhere: the door's reader yields only
// frames doorspy sends (a hello of one byte, a key of two, the shell's end empty), holds less
// than one frame between reads, yields nothing once the stream is broken, and gives the same
// frames however the bytes were cut.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_frames.h"

using namespace platform;

namespace {

struct Result {
    std::vector<Frame> frames;
    bool broken = false;
};

bool well_formed(const Frame& frame) {
    switch (frame.type) {
        case FRAME_HELLO:
            return frame.payload.size() == 1;
        case FRAME_KEY:
            return frame.payload.size() == 2;
        case FRAME_SHELL_DONE:
            return frame.payload.empty();
        default:
            return false;
    }
}

// Feeds the bytes in reads of the sizes `cuts` gives in turn (1 to 256, as the door's reads),
// or one byte at a time when there are no cuts.
Result read_all(std::string_view bytes, std::string_view cuts) {
    FrameReader reader(FROM_DOORSPY_MAX);
    Result result;
    std::size_t turn = 0;
    while (!bytes.empty()) {
        std::size_t size = 1;
        if (!cuts.empty()) size = static_cast<std::uint8_t>(cuts[turn++ % cuts.size()]) + 1;
        if (size > bytes.size()) size = bytes.size();
        const bool was_broken = reader.broken;
        frame_reader_feed(reader, bytes.substr(0, size));
        bytes.remove_prefix(size);
        Frame frame;
        while (frame_reader_next_from_doorspy(reader, frame)) {
            if (was_broken || !well_formed(frame)) std::abort();
            result.frames.push_back(frame);
        }
        if (reader.pending.size() >= FRAME_HEADER_SIZE + FROM_DOORSPY_MAX) std::abort();
        if (reader.broken && !reader.pending.empty()) std::abort();
        if (was_broken && !reader.broken) std::abort();
    }
    result.broken = reader.broken;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose how the rest is cut.
    const std::size_t cut_bytes = size > 0 ? data[0] % 8 : 0;
    if (size < 1 + cut_bytes) return 0;
    std::string_view cuts(reinterpret_cast<const char*>(data) + 1, cut_bytes);
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + cut_bytes,
                           size - 1 - cut_bytes);

    Result one_by_one = read_all(bytes, {});
    Result cut = read_all(bytes, cuts);
    if (one_by_one.broken != cut.broken || one_by_one.frames.size() != cut.frames.size())
        std::abort();
    for (std::size_t i = 0; i < one_by_one.frames.size(); ++i) {
        if (one_by_one.frames[i].type != cut.frames[i].type ||
            one_by_one.frames[i].payload != cut.frames[i].payload)
            std::abort();
    }
    // No frame comes of nothing: each takes at least its header.
    if (one_by_one.frames.size() * FRAME_HEADER_SIZE > bytes.size()) std::abort();
    return 0;
}
