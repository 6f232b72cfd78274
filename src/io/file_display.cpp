// SPDX-License-Identifier: MIT
#include "io/file_display.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "session/text_macros.h"
#include "util/dos_file_services.h"

namespace {

constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t CTRL_Z = 26;
// The file is read in blocks of this size: a long one costs few reads.
constexpr std::uint16_t BLOCK_SIZE = 32768;
// A longer line is sent in parts of this size, without line ends between them.
constexpr std::size_t CHUNK_LENGTH = 128;

// The best variant of the name that exists: with graphics ("G") and the caller's language
// first, the plain name last.
std::optional<Text<50>> choose_file(std::string_view name) {
    const DoorSession& s = door_session();
    const Text<50> base(name);
    std::array<Text<50>, 4> candidates{};
    std::size_t count = 0;
    if (s.ansi_graphics) {
        candidates[count++] = base + "G" + s.language;
        candidates[count++] = base + "G";
    }
    candidates[count++] = base + s.language;
    candidates[count++] = base;
    for (std::size_t i = 0; i < count; ++i) {
        if (file_exists(candidates[i])) return candidates[i];
    }
    return std::nullopt;
}

// A part that clears the screen (ESC "[" x "J") or restores the cursor (ESC "[u") takes the
// local status line away and starts a new page.
bool clears_screen(std::string_view text) {
    return text.size() > 3 && text[0] == '\x1b' && text[1] == '[' &&
           (text[3] == 'J' || text[2] == 'u');
}

// Macros are filled in only in what the sysop wrote.
enum class Macros : bool { kept_as_text, filled_in };

void show_chunk(Text<255>& line, Macros macros) {
    if (macros == Macros::filled_in) expand_macros(line);
    if (clears_screen(line)) {
        set_window_full();
        CallerIoState& io = caller_io();
        io.status_shown = false;
        io.line_counter = 0;
    }
    display(line);
    line.clear();
}

// Whether the file's output stops here. An ordinary file stops at the paging check (a No at
// "More:", Ctrl-K, the end of the visit); the closing file of a forced log-off is shown
// although the visit is ending, and stops only for stopped output or a lost carrier.
bool output_stops(bool closing) {
    if (!closing) return more_check();
    return caller_io().line_counter >= ABORT_LINES || !com_carrier();
}

void show_file(std::string_view name, int mode, bool closing, Macros macros) {
    if (output_stops(closing)) return;
    std::optional<Text<50>> chosen = choose_file(name);
    if (!chosen) return;
    int handle = file_open(*chosen, 0);
    if (handle == -1) return;

    reset_colour();
    Text<255> line;
    std::vector<std::uint8_t> block(BLOCK_SIZE);
    int count = 0;
    int position = 0;
    for (;;) {
        caller_io().last_colour.clear();
        if (position >= count) {
            block[0] = CTRL_Z;  // what a read of nothing leaves as the next character
            count = std::max(1, file_read(handle, block.data(), BLOCK_SIZE));
            position = 0;
        }
        std::uint8_t c = block[static_cast<std::size_t>(position++)];
        if (c == LF) continue;
        if (c == CTRL_Z) {
            show_chunk(line, macros);
            break;
        }
        if (c == CR) {
            if (mode == DISPLAY_COMMENTED) {
                if (!line.empty() && line[0] == ';') line[0] = ' ';
                display_line(line);
                line.clear();
            } else {
                show_chunk(line, macros);
                new_line();
            }
            if (output_stops(closing)) break;
            continue;
        }
        line.push_back(static_cast<char>(c));
        if (line.size() == CHUNK_LENGTH) show_chunk(line, macros);
    }
    show_chunk(line, macros);
    file_close(handle);
    status_line(STATUS_NORMAL);
}

}  // namespace

void display_file(std::string_view name) {
    display_file_as(name, DISPLAY_RAW);
}

void display_file_as(std::string_view name, int mode) {
    show_file(name, mode, false, Macros::filled_in);
}

void display_data_file(std::string_view name) {
    show_file(name, DISPLAY_RAW, false, Macros::kept_as_text);
}

void display_closing_file(std::string_view name) {
    show_file(name, DISPLAY_COMMENTED, true, Macros::filled_in);
}
