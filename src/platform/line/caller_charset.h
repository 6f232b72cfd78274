// SPDX-License-Identifier: MIT
// The caller's character set on the line. The door speaks code page 437; a BBS terminal shows
// those bytes as they are, a UTF-8 terminal of the xterm family needs every glyph in UTF-8. In
// either set the cursor is sent home after an erase of the display, which the xterm family
// does not do by itself.
//
// The translation sits between the door and the telnet layer: the encoder's output is what
// telnet framing escapes, and the decoder reads what the telnet filter passed on. Both are state
// machines that keep their state between calls, so a sequence split between two writes or two
// reads is handled as if it came whole.
//
// The auto choice asks the caller's terminal once: the door sends caller_probe(), one UTF-8
// character drawn at column 1 followed by a cursor position request, reads the report with
// CursorReport, picks the set with charset_for_probe_column and sends caller_probe_erase().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class CallerCharset : std::uint8_t {
    CP437,  // the door's bytes as they are (BBS terminals), ESC[H after ESC[2J
    UTF8,   // glyphs as UTF-8, ESC[H after ESC[2J, UTF-8 input read as code page 437
};

// ---- Output: code page 437 to UTF-8 ----

struct CallerEncoder {
    std::uint8_t state = 0;         // text, or where in an escape sequence (caller_charset.cpp)
    std::uint16_t first_param = 0;  // a control sequence's first parameter so far (clamped)
    bool in_first_param = true;     // no ';' seen yet
    bool plain_sequence = true;     // no private marker or intermediate byte seen
};

// Appends the UTF-8 form of the door's bytes to out. Every byte code page 437 shows as a glyph
// becomes that glyph (the local screen's table); NUL, BEL, BS, TAB, LF, VT, FF, CR, CAN and ESC
// stay controls, and escape sequences pass through unchanged. A control sequence that erases the
// whole display (ESC [ 2 J) is followed by ESC [ H. out grows at most 4 bytes per input byte.
void caller_encode(CallerEncoder& encoder, std::string_view in, std::string& out);

// The most bytes one input byte becomes: a glyph is at most 3, a final J with its ESC [ H is 4.
inline constexpr std::size_t CALLER_ENCODE_GROWTH = 4;

// The same into a buffer the caller owns (a transmit buffer, say), which must have room for
// in.size() * CALLER_ENCODE_GROWTH bytes. Returns the number of bytes written.
std::size_t caller_encode(CallerEncoder& encoder, std::string_view in, char* out);

// ---- Output in code page 437: the cursor home after a clear ----
//
// ANSI.SYS and BBS terminals home the cursor on an erase of the whole display; the terminals of
// the xterm family (xterm, tmux, xterm.js, one behind luit) leave it where it was. The door's bytes
// go out as they are, with ESC [ H after each plain ESC [ 2 J, which a BBS terminal, at home
// already, does not see.

// The offset just past the final byte of the first erase of the whole display in the door's
// bytes (a sequence an earlier write began counts), or npos when they hold none. The encoder's
// state is the one the bytes begin in; it is not changed.
std::size_t caller_clear_end(const CallerEncoder& encoder, std::string_view in);
// Follows the bytes that went out as they are, so that a sequence split between two writes is
// known as one.
void caller_track(CallerEncoder& encoder, std::string_view in);

// ---- Input: UTF-8 to code page 437 ----

struct CallerDecoder {
    std::uint8_t needed = 0;  // continuation bytes still to come; 0 outside a sequence
    std::uint8_t length = 0;  // bytes of the sequence in hand, lead byte included
    char32_t code_point = 0;  // bits gathered so far
};

// Reads the caller's UTF-8: ASCII (controls and ESC included) passes as it is; a well-formed
// sequence naming a character code page 437 has becomes that byte, any other sequence (broken,
// overlong, a surrogate, beyond U+10FFFF, or a character code page 437 lacks) is dropped whole.
// The glyphs code page 437 shows for its control bytes 0-31 and 127 are dropped too: in the
// door's input those bytes are keys (Enter, Backspace, ESC, Ctrl-K, Ctrl-S), and a pasted bullet
// or arrow must not press them. out must hold in.size() bytes (the output is never longer than
// the input; out may be in.data()). Returns the number of bytes written to out.
std::size_t caller_decode(CallerDecoder& decoder, std::span<const std::uint8_t> in,
                          std::uint8_t* out);

// The code page 437 byte a typed character stands for, or -1 when it has none (see
// caller_decode for the control positions).
int cp437_byte_for_code_point(char32_t code_point);

// ---- The auto probe ----

// CSI s saves the cursor, CR goes to column 1, U+00A2 (the cent sign, code page 437's 155) is
// drawn, and CSI 6 n asks where the cursor is. The cent sign is narrow in every terminal (not
// one of the East Asian ambiguous widths that the box drawing and the middle dot are), so a
// UTF-8 terminal is then at column 2; a code page 437 or Latin-1 terminal shows its two bytes as
// two characters and is at column 3; one that drops them stays at column 1. Sent as it stands,
// without translation.
std::string_view caller_probe();
// Blanks the one or two cells the probe drew and restores the cursor (CR, two spaces, CSI u).
std::string_view caller_probe_erase();
// The column of the probe's answer decides: 2 is a UTF-8 terminal, anything else (or no
// answer, 0) is code page 437.
CallerCharset charset_for_probe_column(int column);

inline constexpr std::size_t CURSOR_REPORT_MAX = 12;  // ESC [ 4 digits ; 4 digits R

// Finds the cursor position report ESC [ row ; column R among the caller's bytes. Everything
// else is typed keys and comes out in order; bytes that might begin a report are held until it
// is clear whether they do.
struct CursorReport {
    std::array<char, CURSOR_REPORT_MAX> held{};
    std::uint8_t held_count = 0;
    std::uint8_t state = 0;  // where in a report (caller_charset.cpp)
    int column = 0;          // the report's column once found
};

// Scans the bytes received: keys are appended to keys. Returns true when the report completed
// in these bytes (its column is then in report.column; the report itself never reaches keys);
// once a report was found every later byte is a key.
bool cursor_report_scan(CursorReport& report, std::string_view in, std::string& keys);
// The wait for the answer is over: bytes held as a possible report are keys after all.
void cursor_report_flush(CursorReport& report, std::string& keys);

}  // namespace platform
