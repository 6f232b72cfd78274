// SPDX-License-Identifier: MIT
// Arbitrary bytes from the local keyboard: the decoder gives the same keys however the bytes
// are split, never more keys than bytes and one, no key without a character or a scan code,
// and nothing held once the ESC wait is over.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console/host_keyboard.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    KeyDecoder whole;
    std::vector<BiosKey> all;
    decode_keys(whole, bytes, all);
    decode_timeout(whole, all);
    if (decoder_waiting(whole)) std::abort();

    KeyDecoder single;
    std::vector<BiosKey> one_by_one;
    for (char c : bytes) {
        decode_keys(single, std::string_view(&c, 1), one_by_one);
        if (single.count > KEY_SEQUENCE_MAX) std::abort();
    }
    decode_timeout(single, one_by_one);
    if (one_by_one != all) std::abort();

    if (all.size() > size + 1) std::abort();
    for (const BiosKey& k : all) {
        if (k.character == 0 && k.scan_code == 0) std::abort();
    }
    return 0;
}
