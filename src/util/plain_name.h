// SPDX-License-Identifier: MIT
// A name as it may be shown to anyone: a BBS's files (or a statistics record an older door
// wrote) may hold control characters and escape sequences in a name, which would clear, retitle
// or reprogram the terminal of every caller shown the standings.
#pragma once

#include <string>
#include <string_view>

// The text without its control characters: every byte below 32 and 127 is removed, and an ESC
// is removed together with the sequence it starts (CSI: ESC [ parameters and intermediates up
// to the final byte; OSC, DCS, SOS, PM and APC: ESC ] P X ^ _ up to BEL or ESC \ or the end;
// any other: ESC, its intermediates and its final byte). Bytes 32 to 126 and code page 437's
// letters and glyphs 128 to 255 stay.
std::string without_controls(std::string_view text);

// True when the text holds a byte without_controls removes.
bool has_controls(std::string_view text);
