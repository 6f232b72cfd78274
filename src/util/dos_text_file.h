// SPDX-License-Identifier: MIT
// Line-oriented text files whose device operations go through the door's DOS file services,
// so that every failure is reported with the file's name and opening is retried the way
// file_open retries it. Used for the configuration file, PCBOARD.DAT, the caller log, the
// debug capture file and the keystroke file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/dos_file_services.h"
#include "util/text.h"

enum class TextFileMode { closed, input, output };

inline constexpr std::uint16_t TEXT_FILE_BUFFER = 128;

struct DosTextFile {
    TextFileMode mode = TextFileMode::closed;
    // handle, buffer size, position and end of the valid data; the buffer is own_buffer unless
    // the caller gave one (use_text_buffer).
    BufferedInput io{-1, TEXT_FILE_BUFFER, 0, 0, nullptr};
    std::array<std::uint8_t, TEXT_FILE_BUFFER> own_buffer{};
    std::array<char, 80> name{};  // at most 64 characters, the rest zero
    int status = 0;               // 0, or the DOS error code of the last failed operation
    int open_error = 0;           // the DOS error code of a failed open, until the next open

    DosTextFile() = default;
    DosTextFile(const DosTextFile&) = delete;
    DosTextFile& operator=(const DosTextFile&) = delete;
    // An open file is closed (its pending output written) when the variable goes away.
    ~DosTextFile();

    std::string_view file_name() const;
};

// Binds the variable to a name (cut to 64), closed, with the 128-byte buffer; the name also
// becomes the current file name of the file services.
void assign_dos_text(DosTextFile& file, std::string_view name);
// Gives the file a buffer of the caller's (PCBOARD.DAT reads through 8704 bytes from
// dos_getmem); call it after assign_dos_text and before opening. The buffer must outlive the
// open file.
void use_text_buffer(DosTextFile& file, std::uint8_t* buffer, std::uint16_t size);

// Opening: each returns the status (0, or the DOS error code); a failed open leaves the
// handle at -1 and the file closed. An open file is closed first.
[[nodiscard]] int text_open_read(DosTextFile& file);
// Creates the file, or truncates an existing one.
[[nodiscard]] int text_open_write(DosTextFile& file);
// Appends (over a trailing Ctrl-Z); a missing file is created.
[[nodiscard]] int text_open_append(DosTextFile& file);

// Reading. A file not open for input is a run-time error (RuntimeError with the failed open's
// DOS error code, or 104 when it was never opened for input).
// The next line, up to 255 characters (the rest of a longer line is skipped); the line ends at
// CR LF, LF or CR; the end of the file (or a Ctrl-Z) gives an empty line.
void text_read_line(DosTextFile& file, Text<255>& line);
// The next character; 26 (Ctrl-Z) at the end of the file.
char text_read_char(DosTextFile& file);
// True at the end of the file or before a Ctrl-Z.
bool text_eof(DosTextFile& file);
// The door's fast line reader on this file's buffer (CR dropped, LF ends, Ctrl-Z mark at end).
void read_text_line(DosTextFile& file, Text<255>& line);

// Writing. A file not open for output is a run-time error (as for reading, 105).
void text_write(DosTextFile& file, std::string_view text);
// The text and CR LF.
void text_write_line(DosTextFile& file, std::string_view text = {});

// Writes pending output and closes; a closed file is left as it is. Returns the status.
int text_close(DosTextFile& file);
// The status of the last operation: 0, or the DOS error code.
int text_status(const DosTextFile& file);

// Run-time error codes for a text file used in the wrong mode.
inline constexpr int RUNTIME_NOT_OPEN_FOR_INPUT = 104;
inline constexpr int RUNTIME_NOT_OPEN_FOR_OUTPUT = 105;
