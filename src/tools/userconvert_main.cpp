// The userconvert program: runs in the directory that holds zorvane.usr and takes no arguments.
#include <new>

#include "tools/stats_file_tool.h"
#include "tools/userconvert.h"
#include "util/program_end.h"

int main() {
    try {
        return run_userconvert();
    } catch (const ToolFileFailure& failure) {
        return report_tool_failure(failure);
    } catch (const RuntimeError& error) {
        return report_tool_failure(ToolFileFailure{error.code, ""});
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    } catch (const std::bad_alloc&) {
        return report_tool_failure(ToolFileFailure{RUNTIME_HEAP_OVERFLOW, ""});
    } catch (...) {
        return report_tool_failure(ToolFileFailure{255, ""});
    }
}
