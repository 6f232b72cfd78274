// SPDX-License-Identifier: MIT
// The two ways the program ends early. Only main() (or a test) catches them.
#pragma once

#include <cstdint>
#include <string>

// An end that never returns (door_close, fatal_error, the invalid door-record exit, a failed
// memory block): main() returns exit_code. Destructors run on the way, so the terminal is
// always restored.
struct ProgramEnd {
    int exit_code;
};

// A run-time failure: an I/O failure carries its DOS error code, heap exhaustion is 203, a
// broken guard byte of a saved text is 200. main()'s exit hook reports it as a fatal error.
struct RuntimeError {
    int code;
    std::uint16_t segment = 0;  // the failing code address as the report shows it
    std::uint16_t offset = 0;
    std::string file = {};  // the file the failure was on, when it was on one
    // Set by a part below the door that must end it with a message of its own ("Can't write:
    // CALLER (refused: ...)"): the report then gives that rather than the code and address.
    std::string message = {};
};

inline constexpr int RUNTIME_HEAP_OVERFLOW = 203;
inline constexpr int RUNTIME_GUARD_BROKEN = 200;
