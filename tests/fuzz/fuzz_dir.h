// SPDX-License-Identifier: MIT
// What the fuzz targets that work on files share: a directory of the run's own, removed when
// the fuzzer exits, and a local console that keeps nothing.
#pragma once

#include <stdlib.h>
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

    // The directory as a DOS drive ("Z:"), so that the door's 50-character path texts built on
    // it stay short however long the host path of the run directory is.
    std::string as_drive(char letter) const {
        ::setenv((std::string("JAMDRIVE_") + letter).c_str(), path.c_str(), 1);
        return std::string(1, letter) + ":";
    }
};

// A BBS directory of the run's own, named to the door as SYSTEM_DIR "Z:".
struct FuzzBbs {
    FuzzDir dir;
    std::string system_dir;
    explicit FuzzBbs(std::string_view name) : dir(name), system_dir(dir.as_drive('Z')) {}
};

// Works in the run directory for one input and goes back where the fuzzer was started, so
// that its relative corpus and artifact paths keep their meaning between inputs.
class InFuzzDir {
  public:
    explicit InFuzzDir(const FuzzDir& dir) : home_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path);
    }
    ~InFuzzDir() {
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
    }
    InFuzzDir(const InFuzzDir&) = delete;
    InFuzzDir& operator=(const InFuzzDir&) = delete;

  private:
    std::filesystem::path home_;
};

inline void discard_console(std::string_view) {}
