// SPDX-License-Identifier: MIT
// The time limit as the caller meets it: the check inside every key wait, the time left shown
// at prompts, the event notice, and the activity the status line shows.
#pragma once

#include <cstdint>

// Ends the visit (the disconnect flag) once the time allowed is used up, outside a chat.
void check_time_limit();
// "(" + minutes + " left) " in yellow and red.
void time_status();
// The notice the session clock gives when the time limit is cut for a scheduled event.
void show_event_notice(std::int16_t minutes_to_event);
void set_activity(char code);
