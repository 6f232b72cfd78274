// SPDX-License-Identifier: MIT
#include "util/local_console.h"

#include "platform/process/standard_streams.h"

namespace {
ConsoleSink console_sink = nullptr;
// While this is null, console_report_line reaches the local console only.
ConsoleSink report_sink = nullptr;
}

void console_write(std::string_view text) {
    if (console_sink) {
        console_sink(text);
    } else {
        platform::write_standard_output(text);
    }
}

void console_write_line(std::string_view text) {
    // A sink gets the text and its CR LF in two separate calls.
    console_write(text);
    console_write("\r\n");
}

void set_console_sink(ConsoleSink sink) { console_sink = sink; }

void console_report_line(std::string_view text) {
    console_write_line(text);
    // The report sink gets the bare text, without CR LF, after the console has it.
    if (report_sink) report_sink(text);
}

void set_console_report_sink(ConsoleSink sink) { report_sink = sink; }
