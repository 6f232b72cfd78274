// The userpurge program: runs in the directory that holds zorvane.usr and takes no arguments.
#include <exception>

#include "tools/stats_file_tool.h"
#include "tools/userpurge.h"

int main() {
    try {
        return run_userpurge();
    } catch (...) {
        return tool_exit_code(std::current_exception());
    }
}
