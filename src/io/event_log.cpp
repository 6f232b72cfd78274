// SPDX-License-Identifier: MIT
#include "io/event_log.h"

#include <algorithm>
#include <string>

#include "io/caller_output.h"
#include "session/caller_log.h"

// Cuts the text once, before either use, so screen and log agree; the log's indent comes on top of
// LOG_TEXT_LIMIT.
void log_event(std::string_view text, bool show) {
    text = text.substr(0, std::min(text.size(), LOG_TEXT_LIMIT));
    if (show) {
        display_white(text);
        new_line();
    }
    log_line("      " + std::string(text));
}
