// SPDX-License-Identifier: MIT
// Reads a 10 MB text file through read_text_line and through DosTextFile and prints MB/s
// beside a plain read() loop over the same file with the same buffer size. The readers should
// stay within 3x of the plain loop: they add no system call beyond one read per refill.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"

namespace fs = std::filesystem;

namespace {

// Serves as both the exact size of the test file and the numerator of every rate, so the two
// cannot drift apart. Megabytes are decimal: a round of 0.005 s counts as 10 / 0.005 = 2000 MB/s.
constexpr std::size_t FILE_BYTES = 10 * 1000 * 1000;
constexpr int ROUNDS = 5;

// The best of several rounds, in MB/s; work returns a checksum so nothing is optimised away.
double best_rate(const std::function<std::size_t()>& work, std::size_t& checksum) {
    double best = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        checksum = work();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Keeping the fastest round, not the mean, stops a round slowed by other work on the
        // machine from lowering the figure.
        best = std::max(best, double(FILE_BYTES) / 1e6 / seconds);
    }
    return best;
}

// Counts line feed bytes, so a last line without one is not included in the result.
std::size_t plain_loop(const std::string& path, std::size_t buffer_size) {
    auto opened = platform::dos_open(path, platform::DOS_OPEN_READ);
    int fd = static_cast<int>(opened.value);
    std::vector<std::uint8_t> buffer(buffer_size);
    std::size_t lines = 0;
    while (true) {
        auto r = platform::dos_read(fd, buffer.data(), buffer.size());
        if (!r.ok() || r.value == 0) break;
        // Only the first r.value bytes belong to this read; after a short read the rest of the
        // buffer still holds older data.
        lines += static_cast<std::size_t>(
            std::count(buffer.begin(), buffer.begin() + r.value, std::uint8_t{10}));
    }
    platform::dos_close(fd);
    return lines;
}

// Has no end-of-file test: the loop relies on read_text_line handing back a line of just 0x1A at
// the end. The generated text never contains such a line, so none can stop the count early.
std::size_t fast_reader(const std::string& path) {
    std::uint8_t* buffer = nullptr;
    dos_getmem(buffer, 8704);
    // The size given here must equal the dos_getmem size above, and the plain loop's 8704 in main
    // for a fair ratio.
    BufferedInput in{file_open(path, FILE_READ), 8704, 0, 0, buffer};
    Text<255> line;
    std::size_t lines = 0;
    while (true) {
        read_text_line(in, line);
        if (line.size() == 1 && line[0] == '\x1A') break;
        ++lines;
    }
    file_close(in.handle);
    dos_freemem(buffer);
    return lines;
}

std::size_t text_file_lines(const std::string& path) {
    DosTextFile f;
    assign_dos_text(f, path);
    if (text_open_read(f) != 0) return 0;
    Text<255> line;
    std::size_t lines = 0;
    while (!text_eof(f)) {
        text_read_line(f, line);
        ++lines;
    }
    text_close(f);
    return lines;
}

// Uses the same DosTextFile setup as text_file_lines, but stops on the 0x1A line instead of asking
// text_eof before each read.
std::size_t text_file_fast_reader(const std::string& path) {
    DosTextFile f;
    assign_dos_text(f, path);
    if (text_open_read(f) != 0) return 0;
    Text<255> line;
    std::size_t lines = 0;
    while (true) {
        read_text_line(f, line);
        if (line.size() == 1 && line[0] == '\x1A') break;
        ++lines;
    }
    text_close(f);
    return lines;
}

}  // namespace

int main() {
    fs::path path = fs::temp_directory_path() / "zv_bench_text.txt";
    {
        // The enclosing block closes the stream, which flushes it, before the first timed read.
        std::ofstream out(path, std::ios::binary);
        std::string line;
        std::size_t written = 0;
        for (int i = 0; written < FILE_BYTES; ++i) {
            line = "Caller number " + std::to_string(i) + " played Zorvane and scored " +
                   std::to_string(i % 997) + " points\r\n";
            // Cuts the last line so the file is exactly FILE_BYTES long: with 20 bytes left, only
            // the first 20 characters are written.
            line = line.substr(0, std::min(line.size(), FILE_BYTES - written));
            out << line;
            written += line.size();
        }
    }
    std::string name = path.string();
    std::size_t a = 0, b = 0, c = 0, d = 0, e = 0;
    double plain_big = best_rate([&] { return plain_loop(name, 8704); }, a);
    double fast = best_rate([&] { return fast_reader(name); }, b);
    double plain_small = best_rate([&] { return plain_loop(name, 128); }, c);
    double text = best_rate([&] { return text_file_lines(name); }, d);
    double text_fast = best_rate([&] { return text_file_fast_reader(name); }, e);
    fs::remove(path);

    bool ok = true;
    // A plain rate of 2000 against 800 gives 2.5 and passes; against 600 it gives 3.33 and fails.
    // One failing row keeps ok false for the exit code.
    auto row = [&](const char* what, double rate, double plain, std::size_t lines) {
        double ratio = plain / rate;
        bool within = ratio <= 3.0;
        ok = ok && within;
        std::printf("%-40s %8.1f MB/s  %5.2fx of the plain loop  (%zu lines)  %s\n", what, rate,
                    ratio, lines, within ? "ok" : "TOO SLOW");
    };
    std::printf("%-40s %8.1f MB/s  (%zu lines)\n", "plain read() loop, 8704-byte buffer", plain_big,
                a);
    row("read_text_line, 8704-byte buffer", fast, plain_big, b);
    std::printf("%-40s %8.1f MB/s  (%zu lines)\n", "plain read() loop, 128-byte buffer",
                plain_small, c);
    row("DosTextFile text_read_line, 128 bytes", text, plain_small, d);
    row("DosTextFile read_text_line, 128 bytes", text_fast, plain_small, e);
    return ok ? 0 : 1;
}
