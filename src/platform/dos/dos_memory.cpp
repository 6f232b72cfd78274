// SPDX-License-Identifier: MIT
#include "platform/dos/dos_memory.h"

#include <map>
#include <new>

namespace platform {
namespace {

// The blocks handed out, with their sizes: releasing anything else fails as it does in DOS.
std::map<const std::uint8_t*, std::uint32_t>& blocks() {
    static std::map<const std::uint8_t*, std::uint32_t> held;
    return held;
}

}  // namespace

std::uint8_t* dos_allocate(std::uint32_t paragraphs) {
    std::size_t bytes = static_cast<std::size_t>(paragraphs) * 16;
    auto* block = new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]();
    if (block) blocks()[block] = paragraphs;
    return block;
}

bool dos_release(std::uint8_t* block) {
    auto it = blocks().find(block);
    if (it == blocks().end()) return false;
    blocks().erase(it);
    delete[] block;
    return true;
}

std::uint32_t dos_block_paragraphs(const std::uint8_t* block) {
    auto it = blocks().find(block);
    return it == blocks().end() ? 0 : it->second;
}

}  // namespace platform
