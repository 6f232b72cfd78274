// SPDX-License-Identifier: MIT
#include "session/caller_log.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"
#include "util/program_end.h"
#include "util/text_utils.h"

namespace {

constexpr char ESC = 27;
constexpr std::string_view END_OF_FILE_MARK = "\x1a";

DosTextFile& debug_file() {
    static DosTextFile file;
    return file;
}

std::string_view cut(std::string_view text, std::size_t limit) {
    return text.substr(0, std::min(text.size(), limit));
}

// The caller log once it was refused: not tried again, so that the fatal error that names it
// can be logged to the other places.
bool& caller_log_refused() {
    static bool refused = false;
    return refused;
}

// A log refused for what lies at its name (another user's link, a FIFO) ends the door naming
// it; any other failure to open it leaves the visit without its log, as before.
void end_if_refused(int status, std::string_view name) {
    if (!dos_refused_place(status)) return;
    throw RuntimeError{status, 0, 0, std::string(name),
                       "Can't write: " + std::string(name) + " (" + dos_failure_text(status) + ")"};
}

}  // namespace

void log_line(std::string_view text) {
    text = cut(text, LOG_TEXT_LIMIT);
    const DoorSession& s = door_session();
    if (s.pcbsys.printer_flag()) print_line("    " + std::string(text) + "\r\n");
    const Text<255>& path = s.bbs.caller_log_path;
    // A PCBOARD.DAT too short to name the log leaves only its end-of-file mark: no log.
    if (path.empty() || path.view() == END_OF_FILE_MARK || caller_log_refused()) return;
    DosTextFile log;
    assign_dos_text(log, path);
    if (const int status = text_open_append(log); status != 0) {
        caller_log_refused() = dos_refused_place(status);
        end_if_refused(status, path.view());
        return;
    }
    text_write(log, pad_text(text, LOG_ENTRY_WIDTH));
    text_write(log, "\r\n");
    text_close(log);
}

void print_line(std::string_view text) {
    text = cut(text, LOG_TEXT_LIMIT);
    int handle = file_open("LPT" + door_session().bbs.printer_number, FILE_WRITE);
    if (handle < 0) return;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ESC) {
            out += text[i];
            continue;
        }
        // ESC and the character after it; after "ESC [" everything up to and including the
        // first character of code 65 or more.
        ++i;
        // For ESC "[1;31mHi" the inner loop stops on the last digit, the next step lands on "m",
        // and the outer loop goes on at "H", leaving "Hi". The cast makes bytes from 128 up end a
        // sequence too, where a signed char would be negative.
        if (i < text.size() && text[i] == '[') {
            while (i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) < 65) ++i;
            ++i;
        }
    }
    if (!out.empty()) file_write(handle, out);
    file_close(handle);
}

void open_debug_file() {
    DosTextFile& file = debug_file();
    assign_dos_text(file, door_session().debug_file_name);
    const int status = text_open_append(file);
    caller_io().file_output = status == 0;
    end_if_refused(status, door_session().debug_file_name.view());
}

void close_debug_file() {
    if (!caller_io().file_output) return;
    text_close(debug_file());
    caller_io().file_output = false;
}

void debug_file_write(std::string_view text) {
    if (caller_io().file_output) text_write(debug_file(), text);
}

void reset_caller_log() {
    caller_log_refused() = false;
    text_close(debug_file());
    caller_io().file_output = false;
}
