// SPDX-License-Identifier: MIT
// Feeds any bytes to the DOOR.SYS reader: it must neither crash nor hang, and gives either a
// caller with a name or one line of error.
#include <cstddef>
#include <cstdint>

#include "drop_file_check.h"
#include "session/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return check_drop_file_result(parse_door_sys(fuzz_bytes(data, size)));
}
