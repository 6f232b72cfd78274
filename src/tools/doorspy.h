// SPDX-License-Identifier: MIT
// doorspy: the operator's console of a door that runs headless. It attaches to a node's
// console socket in the door directory, shows the door's local screen on the operator's
// terminal and types the operator's keys on the door's local keyboard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr unsigned char DETACH_KEY = 0x1D;  // Ctrl-]

struct DoorspyArgs {
    std::string directory;  // -d DIR; empty: the current directory
    int node = -1;          // -1: list the open consoles
    bool help = false;
    std::string error;  // set when the command line is no good
};

DoorspyArgs parse_doorspy_args(const std::vector<std::string>& args);
std::string_view doorspy_usage();

// The whole program; its exit code.
int run_doorspy(const std::vector<std::string>& args);
