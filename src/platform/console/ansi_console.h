// SPDX-License-Identifier: MIT
// DOS standard output with the ANSI console driver loaded: the bytes written to console_out
// pass through here onto the PC screen. Printable bytes, CR, LF, BS, TAB and BEL behave as on
// a DOS console: the cursor wraps at once after column 80 and the whole screen scrolls at row
// 25. The ANSI.SYS sequences move the cursor (up, down, forward, back, position, save,
// restore), erase the display (and home the cursor) or the rest of the line and set the
// colours; every other sequence is consumed and ignored (a status query is never answered),
// parameters are held to the screen and overlong sequences are dropped whole.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/console/pc_screen.h"

namespace platform {

inline constexpr int ANSI_MAX_PARAMS = 16;
// A sequence longer than this is dropped (its remaining bytes are still consumed).
inline constexpr int ANSI_MAX_SEQUENCE = 64;
// A string sequence (OSC, DCS, ...) longer than this is abandoned and what follows is text.
inline constexpr int ANSI_MAX_STRING = 512;
// Parameter values are held at this while they are read.
inline constexpr int ANSI_MAX_PARAM_VALUE = 9999;

enum class AnsiState : std::uint8_t {
    text,
    escape,       // after ESC
    escape_more,  // after ESC and an intermediate byte (ESC ( B and the like)
    csi,          // after ESC [
    string,       // inside OSC, DCS, SOS, PM or APC, up to BEL or ESC
};

// The SGR state in 10 bits: the foreground's ANSI colour number (0..7) in the lowest three,
// the background's in the next three, then bold, blink, reverse and conceal.
inline constexpr std::uint16_t RENDITION_FOREGROUND = 7;
inline constexpr std::uint16_t RENDITION_BACKGROUND = 7 << 3;
inline constexpr std::uint16_t RENDITION_BOLD = 1 << 6;
inline constexpr std::uint16_t RENDITION_BLINK = 1 << 7;
inline constexpr std::uint16_t RENDITION_REVERSE = 1 << 8;
inline constexpr std::uint16_t RENDITION_CONCEAL = 1 << 9;
inline constexpr int RENDITIONS = 1 << 10;

struct AnsiConsole {
    AnsiState state = AnsiState::text;
    std::array<int, ANSI_MAX_PARAMS> params{};
    int param_count = 0;          // parameters started so far, at most ANSI_MAX_PARAMS
    bool params_dropped = false;  // more parameters came than are held
    bool private_marker = false;  // '?', '=', '<' or '>' among the parameters
    bool intermediate = false;    // an intermediate byte (0x20..0x2F) came
    int length = 0;               // bytes of the sequence so far

    // SGR state, packed as RENDITION_* says; `attribute` is the PC attribute it makes.
    std::uint16_t rendition = 7;
    std::uint8_t attribute = 7;

    int saved_row = 0;
    int saved_column = 0;
};

// The SGR colours, as ANSI colour numbers 0..7.
inline int ansi_foreground(const AnsiConsole& a) {
    return a.rendition & RENDITION_FOREGROUND;
}
inline int ansi_background(const AnsiConsole& a) {
    return (a.rendition & RENDITION_BACKGROUND) >> 3;
}

AnsiConsole& ansi_console();
// A picture of the screen, with its console's state, kept aside while the monitor shows
// nothing of the caller: the caller's text goes on onto it, so that the monitor can come back
// with the screen the caller has. It streams to no teletype and rings no bell.
struct AsideScreen {
    PcScreen screen;
    AnsiConsole console;
};
AsideScreen& aside_screen();
// The screen and its console as they stand now become the aside picture.
void aside_screen_take();
// The aside picture becomes the screen (the teletype stream stays as it is) and is shown
// whole at the next present.
void aside_screen_bring_back();
// While it lives, the BIOS video services and console_out work on the aside picture.
class AsideScreenInUse {
  public:
    AsideScreenInUse();
    ~AsideScreenInUse();
    AsideScreenInUse(const AsideScreenInUse&) = delete;
    AsideScreenInUse& operator=(const AsideScreenInUse&) = delete;

  private:
    PcScreen* screen_before_;
    AnsiConsole* console_before_;
};
// Plain attribute 7, no sequence under way, saved position home.
void reset_ansi_console();

// DOS INT 21h 40h on handle 1 with ANSI.SYS: interprets the bytes onto the PC screen.
void ansi_console_write(std::string_view bytes);

}  // namespace platform
