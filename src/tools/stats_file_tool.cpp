// SPDX-License-Identifier: MIT
#include "tools/stats_file_tool.h"

#include <cerrno>
#include <new>
#include <string>

#include "platform/console/tool_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/record_lock.h"
#include "platform/process/command_line.h"
#include "platform/process/standard_streams.h"
#include "util/program_end.h"

namespace {

// Gives file tools their shared groundwork: a command line, checked file calls, a locked
// statistics file and its replacement. A failed call is thrown as a ToolFileFailure by
// fail_on_file, and tool_exit_code turns what was thrown into a report and an exit code. To
// replace the file, open_locked_stats_file comes first, then begin_new_stats_file, which needs the
// old file's handle and path, and last put_new_stats_file_in_place. The destructors close handles
// and abandon an unfinished replacement, so cleanup after a failure is left to unwinding.
struct DosErrorMeaning {
    int code;
    std::string_view text;
};

constexpr DosErrorMeaning DOS_ERROR_MEANINGS[] = {
    {platform::DOS_FILE_NOT_FOUND, "file not found"},
    {platform::DOS_PATH_NOT_FOUND, "path not found"},
    {platform::DOS_TOO_MANY_FILES, "too many open files"},
    {platform::DOS_ACCESS_DENIED, "access denied"},
    {platform::DOS_INVALID_HANDLE, "invalid handle"},
};

// The full disk is compared separately because its code is obtained by translating ENOSPC at run
// time, not from a named constant. A code found nowhere reads as a general I/O error.
std::string_view meaning_of(int code) {
    for (const auto& m : DOS_ERROR_MEANINGS) {
        if (m.code == code) return m.text;
    }
    if (code == platform::dos_error_code(ENOSPC)) return "disk full";
    return "I/O error";
}

// The new zorvane.usr while it is written; the exclusive lock keeps every other writer out, so
// one found at the start is what a killed run left.
const std::string NEW_FILE_SUFFIX = ".tmp";

// For destructors and failure paths, where the result of the close is of no use. Setting the
// handle to -1 makes a second call do nothing, so a file closed early is not closed again by its
// destructor.
void close_quietly(int& handle) {
    if (handle >= 0) platform::dos_close(handle);
    handle = -1;
}

}  // namespace

int tool_command_line(int argc, const char* const* argv, std::string_view program,
                      std::string_view about) {
    constexpr platform::ProgramOption options[] = {platform::HELP_OPTION, platform::VERSION_OPTION};
    const std::string synopsis = std::string(program) + " [options]";
    const std::string_view synopsis_lines[] = {synopsis};
    const platform::ProgramAnswers answers = {
        program, platform::usage_text(synopsis_lines, options, about),
        std::string(program) + " (Zorvane) " ZV_PACKAGE_VERSION, TOOL_USAGE_EXIT_CODE};
    const platform::CommandLine line = platform::read_command_line(argc, argv, options);
    if (const auto answered = platform::answer_command_line(line, answers)) return *answered;
    if (!line.operands.empty())
        return platform::refuse_command_line("unexpected argument: " + line.operands[0], answers);
    // Exit codes are zero or more, so -1 is free to mean that the tool should run.
    return -1;
}

// Throws and does not exit, so the destructors on the way out still release the lock and remove
// the temporary file.
void fail_on_file(int dos_error, std::string_view file_name) {
    throw ToolFileFailure{dos_error, std::string(file_name)};
}

// Rethrows the stored exception to sort it by type. bad_alloc has to be caught before
// std::exception, its base class, or running out of memory would be reported as 255. A ProgramEnd
// is no failure and prints nothing.
int tool_exit_code(std::exception_ptr ended) {
    try {
        std::rethrow_exception(ended);
    } catch (const ToolFileFailure& failure) {
        return report_tool_failure(failure);
    } catch (const RuntimeError& error) {
        return report_tool_failure(ToolFileFailure{error.code, ""});
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    } catch (const std::bad_alloc&) {
        return report_tool_failure(ToolFileFailure{RUNTIME_HEAP_OVERFLOW, ""});
    } catch (const std::exception&) {
        return report_tool_failure(ToolFileFailure{255, ""});
    }
}

int report_tool_failure(const ToolFileFailure& failure) {
    std::string report;
    // On a terminal the report would otherwise run on behind an unfinished screen line.
    if (platform::standard_error_is_terminal()) report += "\r\n";
    report += "Runtime error " + std::to_string(failure.code);
    if (!failure.file_name.empty()) {
        report +=
            " on file " + failure.file_name + " (" + std::string(meaning_of(failure.code)) + ")";
    }
    report += "\r\n";
    platform::write_standard_error(report);
    // Exit codes are kept within 1 to 255: a code of 0 would look like success, and 256 would
    // become 0 where only the low eight bits are kept. Both give 255.
    if (failure.code >= 1 && failure.code <= 255) return failure.code;
    return 255;
}

LockedStatsFile::~LockedStatsFile() {
    close_quietly(handle);
}

// Each pass opens the name, waits for the lock and then checks that the name still leads to the
// locked file; if it does not, the pass starts over. On true the handle is open and locked and
// host_path is set.
bool open_locked_stats_file(LockedStatsFile& file) {
    for (;;) {
        // A file without write permission is read-only as the DOS attribute is, for root too:
        // the tool would otherwise rewrite a file the operator protected.
        platform::DosFileInfo info;
        if (platform::dos_stat(STATS_FILE_NAME, info).ok() && info.ordinary && info.read_only) {
            fail_on_file(platform::DOS_ACCESS_DENIED, STATS_FILE_NAME);
        }
        platform::DosResult opened =
            platform::dos_open(STATS_FILE_NAME, platform::DOS_OPEN_READ_WRITE);
        if (!opened.ok()) {
            // Only a missing file is "not found"; one that is there but refused is a failure.
            if (opened.error == platform::DOS_FILE_NOT_FOUND ||
                opened.error == platform::DOS_PATH_NOT_FOUND) {
                return false;
            }
            fail_on_file(opened.error, STATS_FILE_NAME);
        }
        file.handle = static_cast<int>(opened.value);
        if (!platform::lock_whole_file(file.handle, platform::LockKind::exclusive)) {
            // The error is fetched before the close, which could change errno.
            int error = platform::dos_error_code(errno);
            close_quietly(file.handle);
            fail_on_file(error, STATS_FILE_NAME);
        }
        file.host_path = platform::host_path(STATS_FILE_NAME);
        // Another writer may have renamed a new file over the name during the wait. The lock would
        // then be on the replaced file, and changes made to it would be lost to whoever opens the
        // name.
        if (platform::is_same_file(file.handle, file.host_path)) {
            // Done only under the lock on the current file, when no other writer can still be
            // using the temporary.
            platform::remove_leftover_replacement(file.host_path, NEW_FILE_SUFFIX);
            return true;
        }
        close_quietly(file.handle);
    }
}

ToolFile::~ToolFile() {
    close_quietly(handle);
}

// The name is stored first so that a later failure, such as one in close_tool_file, can say which
// file it was.
void create_tool_file(ToolFile& file, std::string_view dos_name) {
    file.name = std::string(dos_name);
    platform::DosResult created = platform::dos_create(dos_name);
    if (!created.ok()) fail_on_file(created.error, dos_name);
    file.handle = static_cast<int>(created.value);
}

void open_tool_file(ToolFile& file, std::string_view dos_name) {
    file.name = std::string(dos_name);
    platform::DosResult opened = platform::dos_open(dos_name, platform::DOS_OPEN_READ);
    if (!opened.ok()) fail_on_file(opened.error, dos_name);
    file.handle = static_cast<int>(opened.value);
}

void close_tool_file(ToolFile& file, bool flush_to_disk) {
    // If the flush fails, the handle is still open and the ToolFile destructor closes it.
    if (flush_to_disk && !platform::flush_file_to_disk(file.handle)) {
        fail_on_file(platform::dos_error_code(errno), file.name);
    }
    platform::DosResult closed = platform::dos_close(file.handle);
    // Cleared before the result is checked: when a failed close throws, the destructor must not
    // close the same number again.
    file.handle = -1;
    if (!closed.ok()) fail_on_file(closed.error, file.name);
}

// One read may give fewer bytes than asked for, so reads are repeated until the buffer is full or
// a read gives 0. A return below size therefore means the end of the file.
std::size_t read_block(int handle, std::uint8_t* buffer, std::size_t size,
                       std::string_view file_name) {
    std::size_t got = 0;
    while (got < size) {
        platform::DosResult read = platform::dos_read(handle, buffer + got, size - got);
        if (!read.ok()) fail_on_file(read.error, file_name);
        if (read.value == 0) break;
        got += static_cast<std::size_t>(read.value);
    }
    return got;
}

// Seeking to the end gives the position there, which is the size. The rewind means a caller in the
// middle of a file loses its place.
std::int64_t tool_file_size(int handle, std::string_view file_name) {
    platform::DosResult end = platform::dos_seek(handle, 0, platform::DOS_SEEK_END);
    if (!end.ok()) fail_on_file(end.error, file_name);
    rewind_tool_file(handle, file_name);
    return end.value;
}

void rewind_tool_file(int handle, std::string_view file_name) {
    platform::DosResult start = platform::dos_seek(handle, 0, platform::DOS_SEEK_START);
    if (!start.ok()) fail_on_file(start.error, file_name);
}

void write_block(int handle, const std::uint8_t* bytes, std::size_t size,
                 std::string_view file_name) {
    // In DOS a write of zero bytes cuts the file off at the current position, so an empty block
    // never reaches the call.
    if (size == 0) return;
    platform::DosResult written = platform::dos_write(handle, bytes, size);
    if (!written.ok()) fail_on_file(written.error, file_name);
    // A short write means the disk is full.
    if (static_cast<std::size_t>(written.value) != size)
        fail_on_file(platform::dos_error_code(ENOSPC), file_name);
}

void keep_backup(const LockedStatsFile& usr, std::int64_t length, std::string_view backup_name) {
    // The copy is made from the locked handle, and its error comes back as the return value, not
    // through errno as with the replacement calls below.
    if (int error = platform::keep_copy_of_file(usr.handle, usr.host_path, length,
                                                platform::host_path(backup_name));
        error != 0) {
        fail_on_file(platform::dos_error_code(error), backup_name);
    }
}

// Runs after a successful commit as well as after a failure.
NewStatsFile::~NewStatsFile() {
    platform::abandon_file_replacement(file);
}

// Takes the old file's handle as well as its path, so old must be open and locked by
// open_locked_stats_file beforehand.
void begin_new_stats_file(NewStatsFile& file, const LockedStatsFile& old) {
    if (!platform::begin_locked_file_replacement(old.host_path, NEW_FILE_SUFFIX, old.handle,
                                                 file.file)) {
        fail_on_file(platform::dos_error_code(errno), STATS_FILE_NAME);
    }
}

// Until this succeeds the old file is the one in force; a failed commit throws, and the destructor
// then abandons the new file.
void put_new_stats_file_in_place(NewStatsFile& file) {
    if (!platform::commit_file_replacement(file.file)) {
        fail_on_file(platform::dos_error_code(errno), STATS_FILE_NAME);
    }
}
