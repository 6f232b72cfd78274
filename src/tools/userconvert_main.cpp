// The userconvert program: runs in the directory that holds zorvane.usr and takes no arguments.
#include <exception>

#include "platform/dos/file_replace.h"
#include "tools/stats_file_tool.h"
#include "tools/userconvert.h"

int main() {
    // A killed or hung-up run leaves no half-written zorvane.usr behind.
    platform::remove_replacement_on_termination_signals();
    try {
        return run_userconvert();
    } catch (...) {
        return tool_exit_code(std::current_exception());
    }
}
