// SPDX-License-Identifier: MIT
#include "tools/tool_screen.h"

#include <array>
#include <cstdint>

#include "platform/console/cp437.h"
#include "platform/console/tool_console.h"
#include "platform/process/standard_streams.h"

namespace {

// Gathers a tool's output in one shared buffer and settles, from two flags taken from the standard
// streams, whether escape sequences and echoed answers go into it. The calls that show something
// append to the buffer, and its bytes leave through screen_flush. Reading an answer flushes first,
// so that the prompt is visible before the tool waits. Until reset_tool_screen has run both flags
// are false, so output is plain and answers are not echoed.
ToolScreen the_screen;

// PC colour order (blue before red) to ANSI colour order.
constexpr std::array<int, 8> ANSI_OF_PC = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

ToolScreen& tool_screen() {
    return the_screen;
}

void reset_tool_screen() {
    the_screen = ToolScreen{};
    the_screen.terminal = platform::standard_output_is_terminal();
    the_screen.echo_answers = !platform::standard_input_is_terminal();
}

std::string sgr_for_pc_colour(int colour) {
    colour &= 15;
    std::string sgr = "\x1b[0;";
    if (colour >= 8) sgr += "1;";
    // Colour 10 is 8 + 2: "1;" for bright, then 30 + ANSI_OF_PC[2] = 32, giving ESC[0;1;32m. The
    // leading 0 clears brightness left by an earlier colour.
    sgr += std::to_string(30 + ANSI_OF_PC[static_cast<std::size_t>(colour & 7)]);
    sgr += 'm';
    return sgr;
}

void screen_clear() {
    if (the_screen.terminal) the_screen.pending += "\x1b[2J\x1b[H";
}

void screen_set_colour(int colour) {
    if (the_screen.terminal) the_screen.pending += sgr_for_pc_colour(colour);
}

void screen_show(std::string_view text) {
    the_screen.pending += text;
}

void screen_show_line(std::string_view text) {
    the_screen.pending += text;
    the_screen.pending += "\r\n";
}

void screen_show_file_text(std::string_view cp437) {
    if (!the_screen.terminal) {
        the_screen.pending += cp437;
        return;
    }
    for (char c : cp437) the_screen.pending += platform::cp437_utf8(static_cast<std::uint8_t>(c));
}

void screen_flush() {
    if (the_screen.pending.empty()) return;
    platform::write_standard_output(the_screen.pending);
    the_screen.pending.clear();
}

std::size_t screen_pending() {
    return the_screen.pending.size();
}

std::string screen_read_answer() {
    screen_flush();
    constexpr std::size_t LONGEST_ANSWER = 255;
    std::string answer =
        platform::read_typed_line(platform::standard_input_reader(), LONGEST_ANSWER);
    if (the_screen.echo_answers) screen_show_line(answer);
    return answer;
}
