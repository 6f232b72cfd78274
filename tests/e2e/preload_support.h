// SPDX-License-Identifier: MIT
// The environment that preloads one of the test shims into a real program.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// LD_PRELOAD names the library; a program built with AddressSanitizer is told that a library
// before its runtime is meant.
inline std::vector<std::pair<std::string, std::string>> preloaded(const std::string& library) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    asan_options += "verify_asan_link_order=0";
    return {{"LD_PRELOAD", library}, {"ASAN_OPTIONS", asan_options}};
}
