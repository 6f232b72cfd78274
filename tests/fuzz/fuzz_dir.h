// What the fuzz targets that work on files share: a directory of the run's own, removed when
// the fuzzer exits, and a local console that keeps nothing.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

struct FuzzDir {
    std::string path;
    explicit FuzzDir(std::string_view name) {
        auto p = std::filesystem::temp_directory_path() /
                 ("zvfuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        path = p.string();
    }
    ~FuzzDir() {
        std::error_code ignored;
        if (std::filesystem::current_path(ignored) == path) {
            std::filesystem::current_path("/", ignored);
        }
        std::filesystem::remove_all(path, ignored);
    }
    FuzzDir(const FuzzDir&) = delete;
    FuzzDir& operator=(const FuzzDir&) = delete;
};

inline void discard_console(std::string_view) {}
