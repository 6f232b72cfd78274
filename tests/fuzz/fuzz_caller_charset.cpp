// SPDX-License-Identifier: MIT
// Arbitrary bytes from a caller's UTF-8 terminal: the decoder gives the same bytes however the
// input is split, never more than it was given, passes ASCII exactly (never drops, changes or
// invents a control), and every other byte it gives is a code page 437 character whose UTF-8
// stood whole in the input, in order. Code page 437 text sent out and typed back comes back, and
// the encoder gives the same bytes however the door's output is split.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/line/caller_charset.h"

namespace {

std::string decode(std::string_view in, std::size_t piece) {
    platform::CallerDecoder d;
    std::string out;
    std::vector<std::uint8_t> buf(piece);
    for (std::size_t at = 0; at < in.size(); at += piece) {
        std::string_view part = in.substr(at, piece);
        std::size_t n = platform::caller_decode(
            d, {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, buf.data());
        if (n > part.size()) std::abort();
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    }
    return out;
}

std::string ascii_of(std::string_view s) {
    std::string a;
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x80) a.push_back(c);
    }
    return a;
}

// Each output byte, as the bytes the caller must have sent for it, is found in the input in
// order: nothing is invented and nothing reordered.
bool expands_into(std::string_view out, std::string_view in) {
    std::size_t at = 0;
    for (char c : out) {
        auto b = static_cast<unsigned char>(c);
        std::string_view sent = b < 0x80 ? std::string_view(&c, 1) : platform::cp437_utf8(b);
        std::size_t found = in.find(sent, at);
        if (found == std::string_view::npos) return false;
        at = found + sent.size();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 16384) return 0;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::size_t piece = 1 + data[0] % 7;

    std::string whole = decode(in, size);
    if (decode(in, piece) != whole) std::abort();
    if (whole.size() > size) std::abort();
    if (ascii_of(whole) != ascii_of(in)) std::abort();
    if (!expands_into(whole, in)) std::abort();
    bool all_ascii = true;
    for (char c : in) all_ascii = all_ascii && static_cast<unsigned char>(c) < 0x80;
    if (all_ascii && whole != in) std::abort();

    // The door's text (no controls, which a terminal would act on) sent out in UTF-8 and typed
    // back is the same text.
    std::string text;
    for (char c : in) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127) text.push_back(c);
    }
    platform::CallerEncoder e;
    std::string sent;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        platform::caller_encode(e, std::string_view(text).substr(at, piece), sent);
    }
    if (decode(sent, piece) != text) std::abort();

    // Any door output, sequences included, encodes the same however it is split between writes.
    platform::CallerEncoder all;
    std::string at_once;
    platform::caller_encode(all, in, at_once);
    platform::CallerEncoder parts;
    std::string in_parts;
    for (std::size_t at = 0; at < size; at += piece) {
        platform::caller_encode(parts, in.substr(at, piece), in_parts);
    }
    if (in_parts != at_once || at_once.size() > 4 * size) std::abort();
    return 0;
}
