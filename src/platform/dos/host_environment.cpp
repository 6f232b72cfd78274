// SPDX-License-Identifier: MIT
#include "platform/dos/host_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos_names.h"

namespace platform {

// Thin wrappers over the C library's environment and working directory, both of which belong to
// the whole process, so what one function changes is what the matching getter sees next.
std::optional<std::string> get_environment(std::string_view name) {
    // A NUL inside the name would end the C string early and look up a different, shorter
    // variable.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void set_environment(std::string_view name, std::optional<std::string_view> value) {
    std::string key(name);
    if (key.empty() || key.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return;
    if (value) {
        ::setenv(key.c_str(), std::string(*value).c_str(), 1);
    } else {
        ::unsetenv(key.c_str());
    }
}

std::string current_directory() {
    std::vector<char> buffer(256);
    while (true) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        // ERANGE means the path did not fit, so the buffer doubles (256, 512, 1024 and so on)
        // until it does.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool change_directory(std::string_view dos_name) {
    std::string path = host_path(dos_name);
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace platform
