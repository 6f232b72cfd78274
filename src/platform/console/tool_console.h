// SPDX-License-Identifier: MIT
// The console of the maintenance tools: what they ask of the terminal they run in (is it a
// terminal at all) and the operator's typed lines on standard input.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// INT 21h 4400h (is the handle a character device) on handles 0, 1 and 2: isatty().
bool standard_input_is_terminal();
bool standard_output_is_terminal();
bool standard_error_is_terminal();

// Reads typed lines from one descriptor, buffered.
struct LineReader {
    int fd = 0;
    char buffer[512];
    std::size_t start = 0;
    std::size_t end = 0;
    bool at_end = false;  // end of input (or a read error) was met
};

// INT 21h 0Ah (buffered keyboard input) as a typed line reaches a program: one line up to LF (a CR
// right before the LF is dropped), of which the first max_keep bytes are kept; the rest of the line
// is read and dropped, however long. At the end of input the line read so far is returned (empty
// when nothing was left).
std::string read_typed_line(LineReader& reader, std::size_t max_keep);

// The reader of standard input.
LineReader& standard_input_reader();

}  // namespace platform
