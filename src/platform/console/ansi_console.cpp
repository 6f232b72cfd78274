#include "platform/console/ansi_console.h"

#include <algorithm>
#include <cstring>

#include "platform/console/pc_screen.h"

namespace platform {
namespace {

constexpr std::uint8_t BEL = 7, BS = 8, TAB = 9, LF = 10, CR = 13, ESC = 27;

// Bytes that are shown as glyphs in the text state (every byte but BEL, BS, TAB, LF, CR, ESC).
constexpr std::array<bool, 256> make_glyph_table() {
    std::array<bool, 256> t{};
    for (auto& g : t) g = true;
    for (std::uint8_t c : {BEL, BS, TAB, LF, CR, ESC}) t[c] = false;
    return t;
}
constexpr std::array<bool, 256> IS_GLYPH = make_glyph_table();

// Where the run of glyphs that starts at `from` ends. Every byte that is not a glyph is below
// 32, so eight bytes at a time are passed over while none of them is.
std::size_t glyph_run_end(std::string_view bytes, std::size_t from) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    std::size_t end = from;
    while (end + 8 <= bytes.size()) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes.data() + end, 8);
        if (((eight - ONES * 0x20) & ~eight & (ONES * 0x80)) != 0) break;  // a byte below 32
        end += 8;
    }
    while (end < bytes.size() && IS_GLYPH[static_cast<std::uint8_t>(bytes[end])]) ++end;
    return end;
}

// ANSI colour number -> PC colour (red and blue change places).
constexpr std::array<std::uint8_t, 8> PC_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

void update_attribute(AnsiConsole& a) {
    int fore = PC_COLOUR[static_cast<std::size_t>(a.foreground)];
    int back = PC_COLOUR[static_cast<std::size_t>(a.background)];
    if (a.reverse) std::swap(fore, back);
    if (a.conceal) fore = back;
    if (a.bold && !a.conceal) fore |= 8;
    a.attribute = static_cast<std::uint8_t>((a.blink ? 0x80 : 0) | (back << 4) | fore);
}

void line_feed(const AnsiConsole& a) {
    CursorPosition c = bios_read_cursor();
    if (c.row == PC_ROWS - 1) {
        bios_scroll_up(1, 0, 0, PC_ROWS - 1, PC_COLUMNS - 1, a.attribute);
    } else {
        bios_set_cursor(c.row + 1, c.column);
    }
}

// Writes a run of glyphs at the cursor, wrapping at once after column 80.
void write_glyphs(const AnsiConsole& a, std::string_view run) {
    while (!run.empty()) {
        CursorPosition c = bios_read_cursor();
        std::size_t room = static_cast<std::size_t>(PC_COLUMNS - c.column);
        std::size_t n = std::min(room, run.size());
        bios_write_string(run.substr(0, n), a.attribute);
        run.remove_prefix(n);
        if (n == room) {
            bios_set_cursor(c.row, 0);
            line_feed(a);
        } else {
            bios_set_cursor(c.row, c.column + static_cast<int>(n));
        }
    }
}

void tab(const AnsiConsole& a) {
    // DOS writes spaces up to the next multiple of 8.
    do {
        write_glyphs(a, " ");
    } while (bios_read_cursor().column % 8 != 0);
}

void control(AnsiConsole& a, std::uint8_t c) {
    CursorPosition pos = bios_read_cursor();
    switch (c) {
        case BEL:
            bios_bell();
            break;
        case BS:
            if (pos.column > 0) bios_set_cursor(pos.row, pos.column - 1);
            break;
        case TAB:
            tab(a);
            break;
        case LF:
            line_feed(a);
            break;
        case CR:
            bios_set_cursor(pos.row, 0);
            break;
        default:
            break;
    }
}

int param(const AnsiConsole& a, int i, int fallback) {
    if (i >= a.param_count || a.params[static_cast<std::size_t>(i)] == 0) return fallback;
    return a.params[static_cast<std::size_t>(i)];
}

void select_graphic_rendition(AnsiConsole& a) {
    int count = std::max(a.param_count, 1);
    for (int i = 0; i < count; ++i) {
        int p = i < a.param_count ? a.params[static_cast<std::size_t>(i)] : 0;
        if (p >= 30 && p <= 37) {
            a.foreground = p - 30;
        } else if (p >= 40 && p <= 47) {
            a.background = p - 40;
        } else {
            switch (p) {
                case 0:
                    a.foreground = 7;
                    a.background = 0;
                    a.bold = a.blink = a.reverse = a.conceal = false;
                    break;
                case 1:
                    a.bold = true;
                    break;
                case 5:
                    a.blink = true;
                    break;
                case 7:
                    a.reverse = true;
                    break;
                case 8:
                    a.conceal = true;
                    break;
                case 22:
                    a.bold = false;
                    break;
                case 25:
                    a.blink = false;
                    break;
                case 27:
                    a.reverse = false;
                    break;
                case 28:
                    a.conceal = false;
                    break;
                case 39:
                    a.foreground = 7;
                    break;
                case 49:
                    a.background = 0;
                    break;
                case 38:
                case 48: {
                    // Extended colours are not the PC's: skip their arguments as well.
                    int kind =
                        i + 1 < a.param_count ? a.params[static_cast<std::size_t>(i + 1)] : 0;
                    i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
                    break;
                }
                default:
                    break;
            }
        }
    }
    update_attribute(a);
}

void perform(AnsiConsole& a, std::uint8_t final_byte) {
    if (a.private_marker || a.intermediate || a.length > ANSI_MAX_SEQUENCE) return;
    CursorPosition c = bios_read_cursor();
    switch (final_byte) {
        case 'A':
            bios_set_cursor(c.row - param(a, 0, 1), c.column);
            break;
        case 'B':
            bios_set_cursor(c.row + param(a, 0, 1), c.column);
            break;
        case 'C':
            bios_set_cursor(c.row, c.column + param(a, 0, 1));
            break;
        case 'D':
            bios_set_cursor(c.row, c.column - param(a, 0, 1));
            break;
        case 'H':
        case 'f':
            bios_set_cursor(param(a, 0, 1) - 1, param(a, 1, 1) - 1);
            break;
        case 's':
            a.saved_row = c.row;
            a.saved_column = c.column;
            break;
        case 'u':
            bios_set_cursor(a.saved_row, a.saved_column);
            break;
        case 'J':
            bios_scroll_up(0, 0, 0, PC_ROWS - 1, PC_COLUMNS - 1, a.attribute);
            bios_set_cursor(0, 0);
            break;
        case 'K':
            bios_scroll_up(0, c.row, c.column, c.row, PC_COLUMNS - 1, a.attribute);
            break;
        case 'm':
            select_graphic_rendition(a);
            break;
        default:
            break;  // DSR (n) and the rest: consumed, never answered
    }
}

void start_sequence(AnsiConsole& a, AnsiState state) {
    a.state = state;
    a.params.fill(0);
    a.param_count = 0;
    a.params_dropped = false;
    a.private_marker = false;
    a.intermediate = false;
    a.length = 1;
}

// One byte outside the text state. Returns false when the byte ended the sequence without
// belonging to it and must be taken again as text.
bool sequence_byte(AnsiConsole& a, std::uint8_t c) {
    if (c == ESC) {
        start_sequence(a, AnsiState::escape);
        return true;
    }
    ++a.length;
    switch (a.state) {
        case AnsiState::escape:
            if (c == '[') {
                a.state = AnsiState::csi;
            } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                a.state = AnsiState::string;
            } else if (c >= 0x20 && c <= 0x2F) {
                a.state = AnsiState::escape_more;
            } else if (c >= 0x30 && c <= 0x7E) {
                a.state = AnsiState::text;  // a two-byte escape: ignored
            } else {
                a.state = AnsiState::text;
                return false;
            }
            return true;
        case AnsiState::escape_more:
            if (c >= 0x20 && c <= 0x2F) return true;
            a.state = AnsiState::text;
            return c >= 0x30 && c <= 0x7E;
        case AnsiState::csi:
            if (c >= '0' && c <= '9') {
                if (a.param_count == 0) a.param_count = 1;
                if (!a.params_dropped) {
                    int& p = a.params[static_cast<std::size_t>(a.param_count - 1)];
                    p = std::min(p * 10 + (c - '0'), ANSI_MAX_PARAM_VALUE);
                }
            } else if (c == ';') {
                if (a.param_count == 0) a.param_count = 1;
                // Parameters past the last one held are read and dropped.
                if (a.param_count < ANSI_MAX_PARAMS) {
                    ++a.param_count;
                } else {
                    a.params_dropped = true;
                }
            } else if (c >= 0x3C && c <= 0x3F) {
                a.private_marker = true;
            } else if (c == ':') {
                a.private_marker = true;  // sub-parameters are not ANSI.SYS's
            } else if (c >= 0x20 && c <= 0x2F) {
                a.intermediate = true;
            } else if (c >= 0x40 && c <= 0x7E) {
                a.state = AnsiState::text;
                perform(a, c);
            } else {
                a.state = AnsiState::text;
                return false;
            }
            return true;
        case AnsiState::string:
            if (c == BEL || a.length > ANSI_MAX_STRING) a.state = AnsiState::text;
            return true;
        case AnsiState::text:
            break;
    }
    return false;
}

// A control sequence of only digits and semicolons, found whole in `bytes` from the ESC at
// `at`, is read in one go and then carried out as the byte by byte reading would have done. Returns
// where the text goes on, or `at` when the sequence is anything else or runs past the end (the byte
// by byte reading takes it then).
std::size_t whole_sequence(AnsiConsole& a, std::string_view bytes, std::size_t at) {
    const std::size_t size = bytes.size();
    std::size_t i = at + 1;
    if (i >= size || bytes[i] != '[') return at;
    ++i;
    // The parameters go straight to their places: a sequence left to the byte by byte reading
    // starts over from its ESC, which clears them again.
    std::array<int, ANSI_MAX_PARAMS>& params = a.params;
    params.fill(0);
    int count = 0;
    int value = 0;  // the parameter being read, params[count - 1] once it ends
    bool dropped = false;
    for (; i < size; ++i) {
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            if (!dropped) value = std::min(value * 10 + (c - '0'), ANSI_MAX_PARAM_VALUE);
        } else if (c == ';') {
            if (count == 0) count = 1;
            if (!dropped) params[static_cast<std::size_t>(count - 1)] = value;
            if (count < ANSI_MAX_PARAMS) {
                ++count;
                value = 0;
            } else {
                dropped = true;
            }
        } else if (c >= 0x40 && c <= 0x7E) {
            if (count > 0 && !dropped) params[static_cast<std::size_t>(count - 1)] = value;
            a.param_count = count;
            a.params_dropped = dropped;
            a.private_marker = false;
            a.intermediate = false;
            // The ESC, then every byte after it up to the final one.
            a.length = static_cast<int>(i - at + 1);
            a.state = AnsiState::text;
            perform(a, c);
            return i + 1;
        } else {
            return at;
        }
    }
    return at;
}

}  // namespace

AnsiConsole& ansi_console() {
    static AnsiConsole console;
    return console;
}

void reset_ansi_console() {
    ansi_console() = AnsiConsole{};
}

void ansi_console_write(std::string_view bytes) {
    AnsiConsole& a = ansi_console();
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<std::uint8_t>(bytes[i]);
        if (a.state != AnsiState::text) {
            if (sequence_byte(a, c)) ++i;
            continue;
        }
        if (IS_GLYPH[c]) {
            const std::size_t end = glyph_run_end(bytes, i + 1);
            write_glyphs(a, bytes.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == ESC) {
            const std::size_t after = whole_sequence(a, bytes, i);
            if (after != i) {
                i = after;
                continue;
            }
            start_sequence(a, AnsiState::escape);
        } else {
            control(a, c);
        }
        ++i;
    }
}

}  // namespace platform
