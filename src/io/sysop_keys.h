// SPDX-License-Identifier: MIT
// The system operator's extended keys, acted on wherever the door looks at the local
// keyboard (during output and while waiting for input); never passed on to the game.
#pragma once

#include <cstdint>

// Reads the scan code of an extended key whose 0 was just read, and acts on it.
void sysop_key_pressed();
// Performs the key's action, then redraws the status line in the layout the key selects.
void sysop_key(std::uint8_t scan_code);
