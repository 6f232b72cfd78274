// SPDX-License-Identifier: MIT
// The process's standard output and error as plain byte sinks (DOS handles 1 and 2).
#pragma once

#include <string_view>

namespace platform {

// INT 21h 40h on handle 1: writes every byte, retrying short writes; errors are dropped.
void write_standard_output(std::string_view bytes);
// INT 21h 40h on handle 2.
void write_standard_error(std::string_view bytes);

}  // namespace platform
