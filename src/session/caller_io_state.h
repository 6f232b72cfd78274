// SPDX-License-Identifier: MIT
// The caller-I/O state that output, input, file display and supervision share: one record
// for the run, reached through caller_io() and set back to its start values by
// reset_caller_io() (program start and tests).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/text.h"

// line_counter at or above this means output was stopped (Ctrl-K or (N)o at "More:").
inline constexpr std::int16_t ABORT_LINES = 2000;
// line_counter for non-stop output: counting up from here never reaches a page length.
inline constexpr std::int16_t NONSTOP_LINES = -30000;
// The key that means the session must end (carrier gone, time up, keyboard time expired).
inline constexpr std::uint8_t CARRIER_LOST_KEY = 227;
// The key that means nothing arrived (or an operator's key was handled).
inline constexpr std::uint8_t NO_KEY = 255;

inline constexpr std::size_t COLOUR_COUNT = 9;
using ColourTable = std::array<Text<8>, COLOUR_COUNT>;

// SGR parameter texts by colour index; entry 0 is replaced from PCBOARD.DAT in every run.
inline constexpr std::array<std::string_view, COLOUR_COUNT> START_COLOURS = {
    "0", "1;31", "1;32", "1;33", "1;34", "1;35", "1;36", "1;37", "0"};

constexpr ColourTable start_colour_table() {
    ColourTable table{};
    for (std::size_t i = 0; i < COLOUR_COUNT; ++i) table[i] = START_COLOURS[i];
    return table;
}

struct CallerIoState {
    std::int16_t line_counter = 0;  // lines shown since the last pause
    Text<128> key_buffer;           // keys waiting for get_key, taken from the front
    // The operator's chat, node display or shell took the caller's screen: the prompt that
    // waits is shown again, and the caller answers it himself.
    bool screen_taken = false;
    Text<8> last_colour{"none"};    // the colour code produced last
    bool printer_echo = false;      // copy each displayed text to the printer
    bool file_output = false;       // the debug capture file is open and receives display
    bool status_shown = false;      // the local status line occupies rows 24 and 25
    bool remote_key = false;        // the last key came from the caller
    Text<80> allowed_set;           // characters that do not end a quick-answer input
    Text<255> command_line;         // the last answer read by read_answer, upper-cased
    Text<255> command_word;         // first word of an answer at "More:"
    std::int16_t last_warned = 99;  // minutes left at the last time warning
    ColourTable colour_table = start_colour_table();
};

CallerIoState& caller_io();
void reset_caller_io();
