// SPDX-License-Identifier: MIT
// The scheduled event's batch file: EVENT.SYS becomes EVENT.BAT when the event's time comes.
#pragma once

#include <string_view>

// Rename, or copy and delete when the rename fails.
void move_event_file(std::string_view from, std::string_view to);
