// SPDX-License-Identifier: MIT
// What the two maintenance tools share: their command line, zorvane.usr opened under the same
// exclusive lock the door takes, reads and writes in large blocks that stop the tool at the
// first failure, the new zorvane.usr written whole beside the old one before it takes its
// place, and the run-time error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/dos/file_replace.h"

inline constexpr std::string_view STATS_FILE_NAME = "zorvane.usr";

// The bytes the tools read at a time: 1024 times 528, the smallest size that holds a whole
// number of both record layouts (11 of 48 bytes, 12 of 44), so that every block but the last
// of a file begins and ends on a record of either layout.
inline constexpr std::size_t TOOL_BLOCK_BYTES = 528 * 1024;

// The exit code of a command line that the tool refuses.
inline constexpr int TOOL_USAGE_EXIT_CODE = 2;

// The tools' command line: none at all runs the tool; -h, --help shows the usage and -V,
// --version the version on standard output (exit code 0); anything else shows what was refused
// and the usage on standard error (exit code 2). Nothing is touched unless the tool runs.
// `about` is what the usage says below the options. Gives the exit code when the tool is not
// to run, -1 when it is.
int tool_command_line(int argc, const char* const* argv, std::string_view program,
                      std::string_view about);

// A failure that stops the tool: its DOS error code (or run-time error number) and the DOS
// name of the file it happened on (empty when no file was involved).
struct ToolFileFailure {
    int code;
    std::string file_name;
};

[[noreturn]] void fail_on_file(int dos_error, std::string_view file_name);

// Writes the run-time error report to standard error and gives the exit code (never 0).
int report_tool_failure(const ToolFileFailure& failure);

// The exit code of a tool whose run ended in this exception (main()'s catch hands it over):
// an ended run gives its own code, every failure the run-time error report.
int tool_exit_code(std::exception_ptr ended);

// zorvane.usr, open for reading and writing and locked exclusively; closing releases the lock.
struct LockedStatsFile {
    int handle = -1;
    std::string host_path;

    LockedStatsFile() = default;
    LockedStatsFile(const LockedStatsFile&) = delete;
    LockedStatsFile& operator=(const LockedStatsFile&) = delete;
    ~LockedStatsFile();
};

// Opens zorvane.usr and waits for its lock. A file renamed over the name while the lock was
// awaited is the one that counts, so it is opened again. False when the file does not exist; a
// file that exists but cannot be opened for writing (read-only, a directory, immutable) and a
// lock that cannot be had are file failures.
[[nodiscard]] bool open_locked_stats_file(LockedStatsFile& file);

// A file of the tool's own, closed when it goes out of use.
struct ToolFile {
    int handle = -1;
    std::string name;  // the DOS name, for the report

    ToolFile() = default;
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;
    ~ToolFile();
};

// Creates (or truncates) the file, or stops the tool.
void create_tool_file(ToolFile& file, std::string_view dos_name);
// Opens an existing file for reading, or stops the tool.
void open_tool_file(ToolFile& file, std::string_view dos_name);
// Flushes the file to the disk and closes it, or stops the tool.
void close_tool_file(ToolFile& file, bool flush_to_disk);

// Reads up to `size` bytes, fewer only at the end of the file; the count read (0 at the end).
// A read failure stops the tool.
std::size_t read_block(int handle, std::uint8_t* buffer, std::size_t size,
                       std::string_view file_name);
// Writes the bytes whole, or stops the tool (a short write means the disk is full).
void write_block(int handle, const std::uint8_t* bytes, std::size_t size,
                 std::string_view file_name);
// The size of the open file in bytes; the file position goes back to its start.
std::int64_t tool_file_size(int handle, std::string_view file_name);
// Puts the file position back to the start of the file.
void rewind_tool_file(int handle, std::string_view file_name);

// Makes `backup_name` hold the first `length` bytes of zorvane.usr, whole, replacing the previous
// backup only once the new one is complete and on the disk; zorvane.usr is replaced by the new
// file right after and never written again. A failure stops the tool, naming the backup.
void keep_backup(const LockedStatsFile& usr, std::int64_t length, std::string_view backup_name);

// The new zorvane.usr while it is written: a temporary beside the old file. Unless it is put
// in place, it is removed when it goes out of use and the old file stays as it was.
struct NewStatsFile {
    platform::FileReplacement file;

    NewStatsFile() = default;
    NewStatsFile(const NewStatsFile&) = delete;
    NewStatsFile& operator=(const NewStatsFile&) = delete;
    ~NewStatsFile();
};

void begin_new_stats_file(NewStatsFile& file, const LockedStatsFile& old);
// Renames the complete new file over the old one (still locked), or stops the tool.
void put_new_stats_file_in_place(NewStatsFile& file);
