// SPDX-License-Identifier: MIT
// doorspy: the operator's console of a door that runs headless. It attaches to a node's
// console socket in the door directory, shows the door's local screen on the operator's
// terminal and types the operator's keys on the door's local keyboard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process/command_line.h"

inline constexpr unsigned char DETACH_KEY = 0x1D;  // Ctrl-]

struct DoorspyArgs {
    platform::CommandLine line;  // as read: -h, -V and a wrong option are answered from it
    std::string directory;  // -d DIR; empty: the current directory
    int node = -1;          // -1: list the open consoles
    std::string error;      // set when the arguments after the options are no good
};

DoorspyArgs parse_doorspy_args(const std::vector<std::string>& args);
std::string doorspy_usage();

// The whole program; its exit code.
int run_doorspy(const std::vector<std::string>& args);
