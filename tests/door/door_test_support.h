// SPDX-License-Identifier: MIT
// Shared set-up of the door tests: every record of the door layer back to its start values,
// the local console captured, and a whole visit run in process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_clock.h"

namespace door_test {

// Resets every long-lived record (door, caller I/O, port, screen, keyboard, files, clock) and
// starts capturing the local console.
void reset_all();
// What the local console received since reset_all.
const std::string& console_text();
void clear_console();
// The text the local screen showed since reset_all (its teletype stream: glyphs, and a line
// feed wherever the text went on to another line).
const std::string& screen_text();

// init_door_session with the parameters (argv[0] is added), then `body` (door_open, play,
// door_close by default door_open then door_close(false)); returns the exit code of the
// ProgramEnd that ended it, or nothing when the body returned.
std::optional<int> run_session(const std::vector<std::string>& params,
                               const std::function<void()>& body);
// door_open, then `play`, then door_close(false).
std::function<void()> open_play_close(const std::function<void()>& play = {});

// A test clock at the given day and time (seconds 0).
void set_clock(int year, int month, int day, int hour, int minute);

}  // namespace door_test
