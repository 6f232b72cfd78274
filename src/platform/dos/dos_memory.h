// SPDX-License-Identifier: MIT
// DOS memory blocks (INT 21h 48h and 49h) from the host's heap: whole 16-byte paragraphs.
#pragma once

#include <cstdint>

namespace platform {

// INT 21h 48h: a block of `paragraphs` 16-byte paragraphs, zero-filled, or nullptr when the
// host refuses.
std::uint8_t* dos_allocate(std::uint32_t paragraphs);
// INT 21h 49h: releases a block dos_allocate gave; false for anything else (DOS's "invalid
// memory block address").
bool dos_release(std::uint8_t* block);
// The size in paragraphs of a block dos_allocate gave, 0 for anything else.
std::uint32_t dos_block_paragraphs(const std::uint8_t* block);

}  // namespace platform
