// SPDX-License-Identifier: MIT
#include "platform/console/tool_console.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool standard_input_is_terminal() {
    return ::isatty(0) == 1;
}
bool standard_output_is_terminal() {
    return ::isatty(1) == 1;
}
bool standard_error_is_terminal() {
    return ::isatty(2) == 1;
}

namespace {

// False at the end of input or on an error that will not pass.
bool fill(LineReader& reader) {
    if (reader.at_end) return false;
    for (;;) {
        ssize_t n = ::read(reader.fd, reader.buffer, sizeof reader.buffer);
        if (n > 0) {
            reader.start = 0;
            reader.end = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        reader.at_end = true;
        return false;
    }
}

}  // namespace

std::string read_typed_line(LineReader& reader, std::size_t max_keep) {
    std::string line;
    bool kept_cr_last = false;  // the byte just before this one was a CR that was kept
    for (;;) {
        if (reader.start == reader.end && !fill(reader)) break;
        char c = reader.buffer[reader.start++];
        if (c == '\n') {
            if (kept_cr_last) line.pop_back();
            break;
        }
        kept_cr_last = false;
        if (line.size() < max_keep) {
            line.push_back(c);
            kept_cr_last = c == '\r';
        }
    }
    return line;
}

LineReader& standard_input_reader() {
    static LineReader reader;
    return reader;
}

}  // namespace platform
