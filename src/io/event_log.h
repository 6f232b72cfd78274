// SPDX-License-Identifier: MIT
// An event of the visit shown to the caller and written into the caller log.
#pragma once

#include <string_view>

// Shown in white when show is true; logged indented by six spaces.
void log_event(std::string_view text, bool show);
