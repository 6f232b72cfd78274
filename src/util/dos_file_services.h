// SPDX-License-Identifier: MIT
// The door's own thin layer over the DOS file and memory services. A failed file service
// writes one report line " DOS error [" text "] on file [" name "] " on the local console and
// gives -1; the caller decides what follows. Also the saved heap texts, the DOS memory blocks
// and the fast line reader for buffered input files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/text.h"

// Access modes of file_open and the seek methods.
inline constexpr int FILE_READ = 0;
inline constexpr int FILE_WRITE = 1;
inline constexpr int FILE_READ_WRITE = 2;
inline constexpr int SEEK_FROM_START = 0;
inline constexpr int SEEK_FROM_CURRENT = 1;
inline constexpr int SEEK_FROM_END = 2;

// The one record shared by every file service.
struct FileServiceState {
    int result = 0;  // what the last service gave: handle, byte count; -1 after a failure
    int error = 0;   // the DOS error code of the last failed service (0: none yet)
    std::int32_t position = 0;  // the new position returned by the last seek
    Text<64> file_name;         // the current file name, quoted by every report
};
FileServiceState& file_service_state();
// Program start and tests: clears the state (the saved-text heap and memory blocks are kept).
void reset_file_services();

// The name preparation of every name-taking service: cut to 64, trailing characters of code 32
// or less removed, "Nul" when nothing remains; the result becomes the current file name.
const Text<64>& prepare_file_name(std::string_view name);
// The name every report quotes.
std::string_view current_file_name();
// "file not found" (2), "dir not found" (3), "too many open files" (4), "access denied" (5),
// otherwise the code in decimal.
std::string dos_error_text(int code);
// Why a file service failed on a file, for a message that names it: the error's text, and for
// access denied the user the program runs as ("access denied to user nobody"), since that is
// what the operator must change; or, when the file was refused for what lies at its name,
// that ("refused: a FIFO", "refused: a symbolic link of user mallory").
std::string dos_failure_text(int code);
// Whether the failure with this code was such a refusal (the file's place is what must be
// mended, not its rights).
bool dos_refused_place(int code);
// Writes the report line for code (with CR LF after it) and records the failure (result -1).
void report_dos_error(int code);

// Opens an existing file (mode FILE_READ / FILE_WRITE / FILE_READ_WRITE, deny-none). -1 without
// a report when file_exists is false; otherwise up to 5 attempts, each failure reported.
[[nodiscard]] int file_open(std::string_view name, int mode);
// file_exists and file_open for a host path the BBS gave (a drop file's): the name is never cut
// to 64 characters, since a cut path would name another file (only the report quotes it cut).
bool path_exists(std::string_view path);
[[nodiscard]] int file_open_path(std::string_view path, int mode);
// Creates (or truncates) a file; -1 and a report on failure.
[[nodiscard]] int file_create(std::string_view name);
// Bytes read (0 at end of file), or -1 and a report.
[[nodiscard]] int file_read(int handle, void* buffer, std::uint16_t count);
// Writes count bytes; a failure is reported.
void file_write(int handle, const void* buffer, std::uint16_t count);
void file_write(int handle, std::string_view bytes);
// Moves the position (method SEEK_FROM_START / SEEK_FROM_CURRENT / SEEK_FROM_END); the new
// position is file_position(). A failure is reported.
void file_seek(int handle, std::int32_t offset, int method);
// Seeks to record x size, both unsigned 16-bit, the product 32-bit.
void file_seek_record(int handle, std::uint16_t record, std::uint16_t size, int method);
// The position the last seek returned.
std::int32_t file_position();
// True when the handle has a file position (a file, not a pipe or a terminal). Not reported.
bool file_has_position(int handle);
// Places the position for appending text: over the first Ctrl-Z of the file's last 128-byte
// block, or after the last byte when that block holds none.
void file_seek_append(int handle);
// Not reported.
void file_close(int handle);
// Not reported.
void file_delete(std::string_view name);
// True when an ordinary or read-only file matches the name (wildcards allowed); directories
// never count.
bool file_exists(std::string_view name);
// Renames a file; false when it failed (for example because the new name exists). Not
// reported. The current file name becomes the old name.
[[nodiscard]] bool file_rename(std::string_view from, std::string_view to);

// A saved text: a heap block of length + 2 bytes (the length, the characters, a guard byte
// equal to the length), or empty. The block is released by freestr, by savestr replacing it,
// or (without the guard check) when the holder itself goes away.
struct SavedText {
    std::uint8_t* block = nullptr;

    SavedText() = default;
    SavedText(const SavedText&) = delete;
    SavedText& operator=(const SavedText&) = delete;
    SavedText(SavedText&& other) noexcept;
    SavedText& operator=(SavedText&& other) noexcept;
    ~SavedText();

    bool empty() const { return block == nullptr; }
    // The saved characters (empty for an empty holder).
    std::string_view view() const;
};
// Replaces what the holder holds by a copy of the text (cut to 255). Writes "out of heap,
// savestr: [" text "]" when the heap is nearly full; RuntimeError{203} when it is exhausted.
void savestr(SavedText& holder, std::string_view text);
// Releases the block; a broken guard byte is RuntimeError{200}.
void freestr(SavedText& holder);
// The saved text followed by text (cut to 128), cut to 255, saved again.
void appendstr(SavedText& holder, std::string_view text);
// The saved-text heap: bytes in use, and a limit for tests (0: no limit but the host's).
std::size_t saved_text_heap_used();
void set_saved_text_heap_limit(std::size_t bytes);

// DOS memory blocks for large buffers. Failures end the program at once with exit code 99
// (ProgramEnd) after "dos_getmem: can't allocate " N " bytes." or "dos_freemem: dispose
// failure" on the local console.
void dos_getmem(std::uint8_t*& holder, std::uint16_t bytes);
void dos_freemem(std::uint8_t*& holder);
// The paragraphs dos_getmem asks for: (bytes + 15) div 16.
constexpr std::uint32_t dos_paragraphs(std::uint32_t bytes) {
    return (bytes + 15) / 16;
}

// An open input text file as read_text_line sees it.
struct BufferedInput {
    int handle = -1;
    std::uint16_t size = 0;      // buffer size in bytes
    std::uint16_t position = 0;  // next unread byte
    std::uint16_t valid = 0;     // valid bytes in the buffer
    std::uint8_t* buffer = nullptr;
};
// The next line: CR skipped, LF ends the line, Ctrl-Z ends it and the file; at most 255
// characters (the 256th is dropped and ends the line). At the end of the file with nothing
// stored the line is the one character 26 (Ctrl-Z). One read per buffer refill; a failed
// refill counts as the end of the file.
void read_text_line(BufferedInput& file, Text<255>& line);
