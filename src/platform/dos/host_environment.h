// SPDX-License-Identifier: MIT
// The DOS environment and the current drive and directory, from the host process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of an environment variable, std::nullopt when it is not set. The name is used as
// given (the callers upper-case it as DOS would).
std::optional<std::string> get_environment(std::string_view name);
// Sets or (with std::nullopt) removes a variable; for the door's start-up and for tests.
void set_environment(std::string_view name, std::optional<std::string_view> value);

// INT 21h 19h and 47h: the current directory, the process's working directory kept whole
// (never cut to a text capacity). Empty when the host cannot tell.
std::string current_directory();
// INT 21h 3Bh: changes the current directory to the host path of a DOS name; false on failure.
[[nodiscard]] bool change_directory(std::string_view dos_name);

}  // namespace platform
