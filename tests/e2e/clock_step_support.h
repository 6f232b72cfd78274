// SPDX-License-Identifier: MIT
// The real door's wall clock under the test's hand: the clock-step shim preloaded, and the step
// it adds kept in a file of the test's own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

class SteppedClock {
  public:
    // The door's environment for the shim. A door built with AddressSanitizer is told that a
    // library before its runtime is meant.
    std::vector<std::pair<std::string, std::string>> environment() const {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string asan_options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
        asan_options += "verify_asan_link_order=0";
        return {{"LD_PRELOAD", ZV_CLOCK_STEP_LIB},
                {"ZV_CLOCK_STEP_FILE", dir_.file("step")},
                {"ASAN_OPTIONS", asan_options}};
    }

    // The door's clock from now on: the host's plus this many seconds. The file is replaced
    // whole, so that the door never reads it half written.
    void set(double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", seconds);
        dir_.write("step.new", text);
        std::filesystem::rename(dir_.file("step.new"), dir_.file("step"));
        seconds_ = seconds;
    }
    double seconds() const { return seconds_; }

  private:
    TempDir dir_{"zv-clock-step"};
    double seconds_ = 0;
};
