// SPDX-License-Identifier: MIT
#include "game/screen_file.h"

#include <vector>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "session/caller_io_state.h"
#include "util/dos_text_file.h"

namespace {
// A screen is read in blocks of this size: a long one costs few reads.
constexpr std::uint16_t SCREEN_READ_BLOCK = 32768;
}  // namespace

bool show_screen_file(std::string_view name, std::string_view not_found_line) {
    std::vector<std::uint8_t> block(SCREEN_READ_BLOCK);  // outlives the open file
    DosTextFile file;
    assign_dos_text(file, name);
    use_text_buffer(file, block.data(), SCREEN_READ_BLOCK);
    if (text_open_read(file) != 0) {
        display_line(not_found_line);
        wait_for_any_key();
        return false;
    }
    Text<255> line;
    {
        CallerOutputHeld held;  // nothing between the lines waits for the caller
        while (!text_eof(file)) {
            text_read_line(file, line);
            display_line(line);
        }
    }
    text_close(file);
    return true;
}

void wait_for_any_key() {
    while (get_key() == NO_KEY) {
        ask_again_if_screen_taken();
    }
}
