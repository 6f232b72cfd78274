// SPDX-License-Identifier: MIT
// The game's text screens (zorvane1.scr, zorvane2.scr, zorvane.hlp): each line of the file
// in the current directory sent with display_line.
#pragma once

#include <string_view>

// Shows the file's lines. A file that cannot be opened shows not_found_line and waits for a
// key; the screen then goes on without the file's lines. False when the file was not shown.
bool show_screen_file(std::string_view name, std::string_view not_found_line);

// Waits for one key from the caller or the console. The key an operator's function key
// leaves behind (255, already acted on) does not count; the end of the session does.
void wait_for_any_key();
