// SPDX-License-Identifier: MIT
// The userpurge program: runs in the directory that holds zorvane.usr; it takes no arguments
// but --help and --version.
#include <exception>

#include "platform/dos/file_replace.h"
#include "tools/stats_file_tool.h"
#include "tools/userpurge.h"

int main(int argc, char** argv) {
    const int refused = tool_command_line(argc, argv, "userpurge", userpurge_usage());
    if (refused >= 0) return refused;
    // A killed or hung-up run leaves no half-written zorvane.usr behind.
    platform::remove_replacement_on_termination_signals();
    try {
        return run_userpurge();
    } catch (...) {
        return tool_exit_code(std::current_exception());
    }
}
