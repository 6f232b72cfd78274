// SPDX-License-Identifier: MIT
// The local console's speed: the ANSI console's throughput on plain text and on SGR-heavy
// ANSI art (goals 50 and 20 MB/s), and the cost of showing an unchanged screen (goal: no
// write at all) and a fully changed one on the host terminal.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/ansi_console.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"

using namespace platform;

namespace {

// The monotonic clock does not jump when the system time is set; only differences between two
// readings mean anything.
double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string plain_text(std::size_t size) {
    static const char words[] = "The quick brown fox jumps over the lazy dog while the dice roll. ";
    std::string s;
    std::size_t column = 0;
    while (s.size() < size) {
        for (const char* w = words; *w && s.size() < size; ++w) {
            s += *w;
            // Breaking the line after 78 characters keeps the text clear of the right edge of an
            // 80-column row. The break is added without a look at size, so the result may be up to
            // two bytes longer than asked.
            if (++column == 78) {
                s += "\r\n";
                column = 0;
            }
        }
    }
    return s;
}

// An ANSI art screen: a colour change before almost every glyph, blocks and box lines, a
// cursor position at the start of each row.
std::string sgr_art(std::size_t size) {
    std::string s;
    // The counter runs on across rows and drives all the choices: foreground changes with each
    // glyph, background after every eighth, and the glyph repeats after six. For n = 9 the
    // sequence is ESC[0;31;41m, followed by \xc4.
    int n = 0;
    while (s.size() < size) {
        // Size is checked only between rows, so the last row is always complete and the text ends
        // somewhat above size; the throughput counts its real length.
        for (int row = 1; row <= 24 && s.size() < size; ++row) {
            s += "\x1b[" + std::to_string(row) + ";1H";
            for (int column = 0; column < 80; ++column, ++n) {
                s += "\x1b[" + std::string(n % 3 ? "1;" : "0;") + std::to_string(30 + n % 8) + ";" +
                     std::to_string(40 + (n / 8) % 8) + "m";
                s += static_cast<char>("\xdb\xb1\xb2\xc4\xcd\xba"[n % 6]);
            }
        }
    }
    return s;
}

// Both resets make each input start from the same state. The whole input is written at least once
// and the clock read only between writes, so the last pass is counted in full, in bytes and in
// time.
double throughput_mb_s(const std::string& input) {
    reset_pc_screen();
    reset_ansi_console();
    std::size_t bytes = 0;
    double start = now_s(), elapsed = 0;
    do {
        ansi_console_write(input);
        bytes += input.size();
        elapsed = now_s() - start;
    } while (elapsed < 0.5);
    return static_cast<double>(bytes) / elapsed / 1e6;
}

struct PresentCost {
    double microseconds;
    double writes_per_showing;
    double bytes_per_showing;
};

PresentCost present_cost(bool change_everything) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    reset_pc_screen();
    host_terminal_open(null_fd, -1, MonitorMode::full_screen);
    // This first showing comes before the counters are read, so the cost of drawing the screen
    // initially stays out of the averages.
    host_terminal_present();
    std::uint64_t writes = host_terminal().writes, bytes = host_terminal().bytes_written;
    int showings = 0;
    double start = now_s(), elapsed = 0;
    do {
        if (change_everything) {
            // Every cell gets another glyph and attribute than the last showing.
            auto glyph = static_cast<std::uint8_t>(showings % 2 ? 0xdb : 0xb0);
            for (int i = 0; i < PC_CELLS; ++i) {
                // Cell 5 holds 0xb0 with attribute 5 in showing 0, then 0xdb with attribute 6 in
                // showing 1. Changing both leaves no cell equal to the one shown before; the
                // remainder keeps attributes below 128.
                pc_screen().cells[static_cast<std::size_t>(i)] =
                    ScreenCell{glyph, static_cast<std::uint8_t>((i + showings) % 128)};
            }
            // The loop stores straight into the cells, so the change count has to be raised by
            // hand, once for the whole screen.
            ++pc_screen().changes;
        }
        host_terminal_present();
        ++showings;
        elapsed = now_s() - start;
    } while (elapsed < 0.5);
    // At least one showing has run, so the divisions are sound. In the fully changed case the time
    // includes filling the cells, not just the showing.
    PresentCost cost{elapsed / showings * 1e6,
                     static_cast<double>(host_terminal().writes - writes) / showings,
                     static_cast<double>(host_terminal().bytes_written - bytes) / showings};
    // The terminal was opened on null_fd, so it is closed while that descriptor is still valid.
    host_terminal_close();
    ::close(null_fd);
    return cost;
}

}  // namespace

int main() {
    double plain = throughput_mb_s(plain_text(1 << 20));
    double art = throughput_mb_s(sgr_art(1 << 20));
    PresentCost unchanged = present_cost(false);
    PresentCost changed = present_cost(true);

    std::printf("%-36s %14s %14s\n", "AnsiConsole", "plain text", "SGR-heavy art");
    std::printf("%-36s %11.1f MB/s %11.1f MB/s\n", "throughput (goals 50 and 20)", plain, art);
    std::printf("\n%-36s %14s %14s\n", "showing the screen", "unchanged", "fully changed");
    std::printf("%-36s %11.3f us %11.1f us\n", "time per showing", unchanged.microseconds,
                changed.microseconds);
    std::printf("%-36s %14.2f %14.2f\n", "writes per showing (goal 0 unchanged)",
                unchanged.writes_per_showing, changed.writes_per_showing);
    std::printf("%-36s %14.0f %14.0f\n", "bytes per showing", unchanged.bytes_per_showing,
                changed.bytes_per_showing);
    // The comparison with 0 is exact: a single write in the whole half second makes the average
    // nonzero and misses the goal. The fully changed screen is only reported and has no part in
    // the exit code.
    bool met = plain >= 50 && art >= 20 && unchanged.writes_per_showing == 0;
    std::printf("\ngoals %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
