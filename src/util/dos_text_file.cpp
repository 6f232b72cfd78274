// SPDX-License-Identifier: MIT
#include "util/dos_text_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/program_end.h"

namespace {

constexpr std::size_t NAME_LIMIT = 64;

std::uint8_t* buffer_of(DosTextFile& file) {
    if (!file.io.buffer) {
        file.io.buffer = file.own_buffer.data();
        file.io.size = TEXT_FILE_BUFFER;
    }
    return file.io.buffer;
}

// Where the run of a line's characters that starts at `from` ends (at CR, LF or Ctrl-Z, or at
// `valid`). CR, LF and Ctrl-Z are all below 27, a byte that a screen's text and escapes hardly
// ever hold: sixteen bytes at a time are compared with 27 at once while none of them is below,
// and the first that is is found from the lanes that tell it.
std::uint16_t line_run_end(const std::uint8_t* buffer, std::uint16_t from, std::uint16_t valid) {
    using Lanes = std::uint8_t __attribute__((vector_size(16)));
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        while (at + 16 <= valid) {
            Lanes sixteen;
            std::memcpy(&sixteen, buffer + at, 16);
            const auto below = sixteen < 27;  // all ones in each lane below 27
            std::uint64_t halves[2];
            std::memcpy(halves, &below, 16);
            if ((halves[0] | halves[1]) == 0) {
                at += 16;
                continue;
            }
            at += halves[0] != 0 ? static_cast<std::size_t>(std::countr_zero(halves[0])) / 8
                                 : 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
            const std::uint8_t b = buffer[at];
            if (b == 13 || b == 10 || b == 26) return static_cast<std::uint16_t>(at);
            ++at;
        }
    }
    for (; at < valid; ++at) {
        const std::uint8_t b = buffer[at];
        if (b == 13 || b == 10 || b == 26) break;
    }
    return static_cast<std::uint16_t>(at);
}

void require_mode(const DosTextFile& file, TextFileMode mode) {
    if (file.mode == mode) return;
    const std::string name(file.file_name());
    if (file.open_error != 0) throw RuntimeError{file.open_error, 0, 0, name};
    throw RuntimeError{
        mode == TextFileMode::input ? RUNTIME_NOT_OPEN_FOR_INPUT : RUNTIME_NOT_OPEN_FOR_OUTPUT, 0,
        0, name};
}

// The transfer operation for input: the next buffer-full; false at the end of the file. A
// failed read (a disk's EIO) was reported by the file services and is a run-time error naming
// the file, as every other failed transfer: a screen or setting cut short is never taken as
// the whole.
bool fill(DosTextFile& file) {
    if (file.io.position < file.io.valid) return true;
    int n = file_read(file.io.handle, buffer_of(file), file.io.size);
    if (n < 0) {
        file.status = file_service_state().error;
        throw RuntimeError{file.status, 0, 0, std::string(file.file_name())};
    }
    file.io.valid = static_cast<std::uint16_t>(n);
    file.io.position = 0;
    return n > 0;
}

// The transfer operation for output: writes the buffer's pending bytes.
void flush(DosTextFile& file) {
    if (file.io.position == 0) return;
    file_write(file.io.handle, buffer_of(file), file.io.position);
    if (file_service_state().result == -1) file.status = file_service_state().error;
    file.io.position = 0;
    file.io.valid = 0;
}

int open_as(DosTextFile& file, TextFileMode requested, bool append) {
    if (file.mode != TextFileMode::closed) text_close(file);
    std::string_view name = file.file_name();
    int handle;
    if (requested == TextFileMode::input) {
        handle = file_open(name, FILE_READ);
    } else if (!append) {
        handle = file_create(name);
    } else {
        handle = file_open(name, FILE_READ_WRITE);
        if (handle == -1) {
            handle = file_create(name);
        } else if (file_has_position(handle)) {
            // A pipe or terminal (a printer) has no end to find: text simply follows.
            file_seek_append(handle);
        }
    }
    buffer_of(file);
    file.io.handle = handle;
    file.io.position = 0;
    file.io.valid = 0;
    if (handle == -1) {
        file.mode = TextFileMode::closed;
        file.open_error = file_service_state().error;
        file.status = file.open_error;
    } else {
        file.mode = requested;
        file.open_error = 0;
        file.status = 0;
    }
    return file.status;
}

}  // namespace

DosTextFile::~DosTextFile() {
    if (mode != TextFileMode::closed) text_close(*this);
}

std::string_view DosTextFile::file_name() const {
    std::string_view stored(name.data(), name.size());
    return stored.substr(0, std::min(stored.find('\0'), NAME_LIMIT));
}

void assign_dos_text(DosTextFile& file, std::string_view name) {
    if (file.mode != TextFileMode::closed) text_close(file);
    Text<NAME_LIMIT> cut(name);
    file.name.fill(0);
    std::copy(cut.begin(), cut.end(), file.name.begin());
    file.io = BufferedInput{-1, TEXT_FILE_BUFFER, 0, 0, nullptr};
    file.status = 0;
    file.open_error = 0;
    file_service_state().file_name = cut;
}

void use_text_buffer(DosTextFile& file, std::uint8_t* buffer, std::uint16_t size) {
    if (!buffer || size == 0) return;
    file.io.buffer = buffer;
    file.io.size = size;
}

int text_open_read(DosTextFile& file) {
    return open_as(file, TextFileMode::input, false);
}

int text_open_write(DosTextFile& file) {
    return open_as(file, TextFileMode::output, false);
}

int text_open_append(DosTextFile& file) {
    return open_as(file, TextFileMode::output, true);
}

void text_read_line(DosTextFile& file, Text<255>& line) {
    require_mode(file, TextFileMode::input);
    line.clear();
    while (fill(file)) {
        // The run of the line's characters in the buffer is taken at once.
        const std::uint8_t* buffer = file.io.buffer;
        const std::uint16_t valid = file.io.valid;
        std::uint16_t at = line_run_end(buffer, file.io.position, valid);
        // Past 255 the rest of the line is skipped.
        line.append(std::string_view(reinterpret_cast<const char*>(buffer + file.io.position),
                                     static_cast<std::size_t>(at - file.io.position)));
        file.io.position = at;
        if (at == valid) continue;
        const std::uint8_t b = buffer[at];
        if (b == 26) return;  // the end of the file stays for text_eof
        ++file.io.position;
        if (b == 13 && fill(file) && file.io.buffer[file.io.position] == 10) ++file.io.position;
        return;
    }
}

char text_read_char(DosTextFile& file) {
    require_mode(file, TextFileMode::input);
    if (!fill(file)) return 26;
    return static_cast<char>(file.io.buffer[file.io.position++]);
}

bool text_eof(DosTextFile& file) {
    require_mode(file, TextFileMode::input);
    return !fill(file) || file.io.buffer[file.io.position] == 26;
}

void read_text_line(DosTextFile& file, Text<255>& line) {
    require_mode(file, TextFileMode::input);
    read_text_line(file.io, line);
}

void text_write(DosTextFile& file, std::string_view text) {
    require_mode(file, TextFileMode::output);
    std::uint8_t* buffer = buffer_of(file);
    while (!text.empty()) {
        std::size_t room = file.io.size - file.io.position;
        std::size_t n = std::min(room, text.size());
        std::memcpy(buffer + file.io.position, text.data(), n);
        file.io.position = static_cast<std::uint16_t>(file.io.position + n);
        text.remove_prefix(n);
        if (file.io.position == file.io.size) flush(file);
    }
}

void text_write_line(DosTextFile& file, std::string_view text) {
    text_write(file, text);
    text_write(file, "\r\n");
}

int text_close(DosTextFile& file) {
    if (file.mode == TextFileMode::closed) return 0;
    if (file.mode == TextFileMode::output) flush(file);
    file_close(file.io.handle);
    file.io.handle = -1;
    file.io.position = 0;
    file.io.valid = 0;
    file.mode = TextFileMode::closed;
    return file.status;
}

int text_status(const DosTextFile& file) {
    return file.status;
}
