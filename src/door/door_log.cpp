// SPDX-License-Identifier: MIT
#include "door/door_log.h"

#include <new>
#include <stdexcept>
#include <string>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/event_log.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "platform/dos/dos_files.h"
#include "session/caller_log.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"
#include "util/local_console.h"
#include "util/program_end.h"
#include "util/text_utils.h"

namespace {

constexpr std::size_t FATAL_TEXT_LIMIT = 255;
constexpr std::uint16_t COPY_BUFFER_SIZE = 61440;
// What a failure that carries no code of its own reports ("unhandled exception").
constexpr int UNCODED_FAILURE = 217;

std::string_view cut(std::string_view text, std::size_t limit) {
    return text.substr(0, std::min(text.size(), limit));
}

// The header of a fatal report: date, time, the door's name and version line.
std::string fatal_header() {
    return date_text() + " " + time_text() + " " + door_session().door_name + " " +
           std::string(DOOR_VERSION_LINE);
}

}  // namespace

bool copy_file(std::string_view from, std::string_view to) {
    int source = file_open(from, FILE_READ);
    if (source < 0) return false;
    int target = file_create(to);
    if (target < 0) {
        file_close(source);
        return false;
    }
    std::uint8_t* buffer = nullptr;
    dos_getmem(buffer, COPY_BUFFER_SIZE);
    int read = 0;
    int written = 0;
    do {
        read = std::max(file_read(source, buffer, COPY_BUFFER_SIZE), 0);
        // The byte count written tells a full disk; the plain file_write does not give it.
        platform::DosResult r = platform::dos_write(target, buffer, static_cast<std::size_t>(read));
        if (r.ok()) {
            written = static_cast<int>(r.value);
        } else {
            report_dos_error(r.error);
            written = 0;
        }
    } while (written == COPY_BUFFER_SIZE);
    dos_freemem(buffer);
    file_close(source);
    file_close(target);
    if (written < read) {
        file_delete(to);
        log_event("Sorry, no disk space for " + std::string(to), true);
        return false;
    }
    return true;
}

namespace {

void append_to_error_file(const std::string& header, const std::string& line) {
    DosTextFile errors;
    assign_dos_text(errors, ERROR_FILE);
    if (text_open_append(errors) == 0) {
        text_write_line(errors, header);
        text_write_line(errors, " " + line);
        text_close(errors);
    }
}

}  // namespace

void fatal_error(std::string_view message) {
    const std::string text(cut(message, FATAL_TEXT_LIMIT));
    // Before door_open has opened the caller's line, it is opened now, so that its carrier
    // is real and the caller hears why the door returns him.
    com_open_for_last_words();
    new_line();
    com_close();
    const std::string header = fatal_header();

    append_to_error_file(header, text);
    console_write_line(header);
    local_screen_report(text);
    try {
        log_event(text, true);
    } catch (const RuntimeError& refused) {
        // The caller log itself refused (another user's link at its name): named as well.
        if (refused.message.empty()) throw;
        const std::string second = "Error: " + refused.message;
        append_to_error_file(header, second);
        console_write_line(second);
        local_screen_report(second);
    }
    console_write("\r\n");
    if (!door_session().local_caller) display_line("Fatal Error!  Returning to system...");
    close_debug_file();
    // The pause lets a caller read why he is sent back; with none on line (a start that went
    // wrong, a caller who is gone) there is nobody to wait for, and the BBS gets its answer now.
    if (com_caller_on_line()) delay_prompt();
    console_write("\r\n");
    throw ProgramEnd{FATAL_EXIT_CODE};
}

void error_exit(std::string_view message) {
    message = cut(message, LOG_TEXT_LIMIT);
    console_write("\a\a\r\n");
    fatal_error("Error: " + std::string(message));
}

void cant_open() {
    error_exit("Can't open: " + std::string(current_file_name()));
}

std::string config_failure_text(int status) {
    const DoorSession& s = door_session();
    return "Can't open: " + std::string(s.config_file.view()) + " in " + s.home_dir + " (" +
           dos_failure_text(status) + ")";
}

std::string runtime_error_text(int code, unsigned segment, unsigned offset) {
    return "Runtime error: " + std::to_string(code) + " PC=" + hex_text(segment) + ":" +
           hex_text(offset);
}

int exit_hook(std::exception_ptr failure) {
    int code = UNCODED_FAILURE;
    unsigned segment = 0;
    unsigned offset = 0;
    std::string file;
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    } catch (const RuntimeError& error) {
        code = error.code;
        segment = error.segment;
        offset = error.offset;
        file = error.file;
        message = error.message;
    } catch (const std::bad_alloc&) {
        code = RUNTIME_HEAP_OVERFLOW;
    } catch (const std::exception&) {
        code = UNCODED_FAILURE;
    }
    DoorSession& s = door_session();
    if (!s.exit_hook_installed) {
        // Before door_open installs the hook: the ordinary end of a run-time failure.
        console_write_line("Runtime error " + std::to_string(code) + " at " + hex_text(segment) +
                           ":" + hex_text(offset) + ".");
        return FATAL_EXIT_CODE;
    }
    // The hook is taken out first, so a failure inside the report ends in the ordinary way.
    s.exit_hook_installed = false;
    try {
        // A failure on a file names it, and why, so the operator knows what to mend.
        if (!message.empty()) error_exit(message);
        std::string text = runtime_error_text(code, segment, offset);
        if (!file.empty()) text += " on " + file + " (" + dos_failure_text(code) + ")";
        fatal_error(cut(text, LOG_TEXT_LIMIT));
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    } catch (const RuntimeError&) {
        return FATAL_EXIT_CODE;
    }
}
