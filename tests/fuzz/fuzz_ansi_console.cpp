// SPDX-License-Identifier: MIT
// Arbitrary bytes written to the ANSI console: the screen stays valid (cursor on it, no
// sequence state out of bounds), the result does not depend on how the bytes are split
// between writes, and the host terminal shown the screen receives only the renderer's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/ansi_console.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"

namespace {

using namespace platform;

void check_state() {
    const PcScreen& s = pc_screen();
    if (s.cursor_row < 0 || s.cursor_row >= PC_ROWS) std::abort();
    if (s.cursor_column < 0 || s.cursor_column >= PC_COLUMNS) std::abort();
    const AnsiConsole& a = ansi_console();
    if (a.param_count < 0 || a.param_count > ANSI_MAX_PARAMS) std::abort();
    for (int p : a.params) {
        if (p < 0 || p > ANSI_MAX_PARAM_VALUE) std::abort();
    }
    if (a.rendition >= RENDITIONS) {
        std::abort();
    }
}

PcScreen run(std::string_view bytes, std::size_t split) {
    reset_pc_screen();
    reset_ansi_console();
    ansi_console_write(bytes.substr(0, split));
    check_state();
    ansi_console_write(bytes.substr(split));
    check_state();
    return pc_screen();
}

int monitor_pipe[2] = {-1, -1};

void check_rendered() {
    if (monitor_pipe[0] < 0) {
        if (::pipe(monitor_pipe) != 0) std::abort();
        ::fcntl(monitor_pipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(monitor_pipe[1], F_SETFL, O_NONBLOCK);
        host_terminal_open(monitor_pipe[1], -1, MonitorMode::full_screen);
    }
    host_terminal_redraw();
    std::string out;
    char buf[65536];
    // Show and read in turns, so a full pipe never loses part of a picture.
    host_terminal_present();
    for (ssize_t n; (n = ::read(monitor_pipe[0], buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
        } else if (c < 0x20 && c != '\a') {
            std::abort();
        } else if (c == 0x7f) {
            std::abort();
        } else if (c >= 0x80 && c < 0xC0) {
            // continuation bytes only after a lead byte
            if (i == 0) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    PcScreen whole = run(bytes, size);
    PcScreen pieces = run(bytes, split);
    if (whole.cells != pieces.cells || whole.cursor_row != pieces.cursor_row ||
        whole.cursor_column != pieces.cursor_column) {
        std::abort();
    }
    check_rendered();
    return 0;
}
