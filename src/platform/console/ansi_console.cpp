// SPDX-License-Identifier: MIT
#include "platform/console/ansi_console.h"

#include <algorithm>
#include <bit>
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

constexpr std::uint64_t ONES = 0x0101010101010101u;

// The top bit of each byte of eight that is below 32 is set, at least of the first such byte
// in memory order (a byte after it may be marked too).
std::uint64_t marks_below_32(std::uint64_t eight) {
    return (eight - ONES * 0x20) & ~eight & (ONES * 0x80);
}

// Every byte of eight is at least 32, so that none of them can be a control (some glyphs
// are below 32 as well: this only lets eight pass at once).
bool eight_at_least_32(std::uint64_t eight) {
    return marks_below_32(eight) == 0;
}

// How many bytes of eight, in memory order, come before the first one marked.
unsigned bytes_before_mark(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<unsigned>(std::countr_zero(marks)) / 8;
    } else {
        return static_cast<unsigned>(std::countl_zero(marks)) / 8;
    }
}

// Where the run of glyphs that starts at `from` ends. Every byte that is not a glyph is below
// 32, so eight bytes at a time are passed over while none of them is.
std::size_t glyph_run_end(std::string_view bytes, std::size_t from) {
    std::size_t end = from;
    while (end + 8 <= bytes.size()) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes.data() + end, 8);
        if (!eight_at_least_32(eight)) break;
        end += 8;
    }
    while (end < bytes.size() && IS_GLYPH[static_cast<std::uint8_t>(bytes[end])]) ++end;
    return end;
}

// ANSI colour number -> PC colour (red and blue change places).
constexpr std::array<std::uint8_t, 8> PC_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC attribute of each SGR state.
constexpr std::array<std::uint8_t, RENDITIONS> make_attributes() {
    std::array<std::uint8_t, RENDITIONS> t{};
    for (int r = 0; r < RENDITIONS; ++r) {
        int fore = PC_COLOUR[static_cast<std::size_t>(r & RENDITION_FOREGROUND)];
        int back = PC_COLOUR[static_cast<std::size_t>((r & RENDITION_BACKGROUND) >> 3)];
        const bool conceal = (r & RENDITION_CONCEAL) != 0;
        if (r & RENDITION_REVERSE) std::swap(fore, back);
        if (conceal) fore = back;
        if ((r & RENDITION_BOLD) && !conceal) fore |= 8;
        t[static_cast<std::size_t>(r)] =
            static_cast<std::uint8_t>((r & RENDITION_BLINK ? 0x80 : 0) | (back << 4) | fore);
    }
    return t;
}
constexpr std::array<std::uint8_t, RENDITIONS> ATTRIBUTES = make_attributes();

// Where a sequence leaves the cursor: the bytes in the quiet writing keep the cursor here
// while they run and store it once; elsewhere it is set whenever a sequence moved it.
struct Pen {
    int row = 0;
    int column = 0;
    bool moved = false;  // a sequence set the cursor (perhaps to where it was)
};

Pen read_pen() {
    const CursorPosition c = bios_read_cursor();
    return {c.row, c.column, false};
}

// The cursor to the pen, when a sequence set it.
void set_cursor_to(const Pen& pen) {
    if (pen.moved) bios_set_cursor(pen.row, pen.column);
}

void move_pen(Pen& pen, int row, int column) {
    pen.row = std::clamp(row, 0, PC_ROWS - 1);
    pen.column = std::clamp(column, 0, PC_COLUMNS - 1);
    pen.moved = true;
}

void scroll_screen(const AnsiConsole& a) {
    bios_scroll_up(1, 0, 0, PC_ROWS - 1, PC_COLUMNS - 1, a.attribute);
}

void line_feed(const AnsiConsole& a) {
    CursorPosition c = bios_read_cursor();
    if (c.row == PC_ROWS - 1) {
        scroll_screen(a);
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

int param(const int* params, int count, int i, int fallback) {
    if (i >= count || params[i] == 0) return fallback;
    return params[i];
}

// What an SGR sequence does to the rendition: the bits out of `keep` are set to those of
// `set`. It does not depend on the rendition before, so that it can be remembered for the
// bytes.
struct Rendition {
    std::uint16_t keep = RENDITIONS - 1;
    std::uint16_t set = 0;
};

void set_part(Rendition& r, std::uint16_t part, int value) {
    r.keep = static_cast<std::uint16_t>(r.keep & ~part);
    r.set = static_cast<std::uint16_t>((r.set & ~part) | value);
}

Rendition rendition_of(const int* params, int param_count) {
    Rendition r;
    int count = std::max(param_count, 1);
    for (int i = 0; i < count; ++i) {
        int p = i < param_count ? params[i] : 0;
        if (p >= 30 && p <= 37) {
            set_part(r, RENDITION_FOREGROUND, p - 30);
        } else if (p >= 40 && p <= 47) {
            set_part(r, RENDITION_BACKGROUND, (p - 40) << 3);
        } else {
            switch (p) {
                case 0:
                    r.keep = 0;
                    r.set = 7;
                    break;
                case 1:
                    set_part(r, RENDITION_BOLD, RENDITION_BOLD);
                    break;
                case 5:
                    set_part(r, RENDITION_BLINK, RENDITION_BLINK);
                    break;
                case 7:
                    set_part(r, RENDITION_REVERSE, RENDITION_REVERSE);
                    break;
                case 8:
                    set_part(r, RENDITION_CONCEAL, RENDITION_CONCEAL);
                    break;
                case 22:
                    set_part(r, RENDITION_BOLD, 0);
                    break;
                case 25:
                    set_part(r, RENDITION_BLINK, 0);
                    break;
                case 27:
                    set_part(r, RENDITION_REVERSE, 0);
                    break;
                case 28:
                    set_part(r, RENDITION_CONCEAL, 0);
                    break;
                case 39:
                    set_part(r, RENDITION_FOREGROUND, 7);
                    break;
                case 49:
                    set_part(r, RENDITION_BACKGROUND, 0);
                    break;
                case 38:
                case 48: {
                    // Extended colours are not the PC's: skip their arguments as well.
                    int kind = i + 1 < param_count ? params[i + 1] : 0;
                    i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
                    break;
                }
                default:
                    break;
            }
        }
    }
    return r;
}

void apply_rendition(AnsiConsole& a, const Rendition& r) {
    a.rendition = static_cast<std::uint16_t>((a.rendition & r.keep) | r.set);
    a.attribute = ATTRIBUTES[a.rendition];
}

void select_graphic_rendition(AnsiConsole& a, const int* params, int param_count) {
    apply_rendition(a, rendition_of(params, param_count));
}

// SGR sequences of at most eight bytes (ESC [ 1 ; 3 3 m), by their bytes: a screen uses a
// few of them over and over, and a remembered one is carried out without reading its
// parameters. The bytes are those of a sequence read whole before, so that the same bytes
// make the same sequence.
struct RememberedRendition {
    std::uint64_t bytes = 0;  // from the ESC to the m, the rest zero; 0 for none
    Rendition rendition;
    std::uint8_t param_count = 0;
};
constexpr int REMEMBERED_RENDITIONS = 32;
std::array<RememberedRendition, REMEMBERED_RENDITIONS> remembered_renditions;

constexpr bool REMEMBERS_RENDITIONS = std::endian::native == std::endian::little;

// The first n (1 to 8) bytes of eight, the rest zero.
std::uint64_t first_bytes(std::uint64_t eight, unsigned n) {
    return n >= 8 ? eight : eight & ((std::uint64_t{1} << (8 * n)) - 1);
}

RememberedRendition& remembered_rendition(std::uint64_t bytes) {
    return remembered_renditions[static_cast<std::size_t>((bytes * 0x9E3779B97F4A7C15u) >> 59)];
}
static_assert(REMEMBERED_RENDITIONS == 32, "the place is the top five bits of the hash");

// Carries out a control sequence with its final byte and parameters; cursor moves go to the
// pen, erasing goes straight to the screen.
void perform(AnsiConsole& a, Pen& pen, std::uint8_t final_byte, const int* params, int count) {
    if (a.private_marker || a.intermediate || a.length > ANSI_MAX_SEQUENCE) return;
    switch (final_byte) {
        case 'A':
            move_pen(pen, pen.row - param(params, count, 0, 1), pen.column);
            break;
        case 'B':
            move_pen(pen, pen.row + param(params, count, 0, 1), pen.column);
            break;
        case 'C':
            move_pen(pen, pen.row, pen.column + param(params, count, 0, 1));
            break;
        case 'D':
            move_pen(pen, pen.row, pen.column - param(params, count, 0, 1));
            break;
        case 'H':
        case 'f':
            move_pen(pen, param(params, count, 0, 1) - 1, param(params, count, 1, 1) - 1);
            break;
        case 's':
            a.saved_row = pen.row;
            a.saved_column = pen.column;
            break;
        case 'u':
            move_pen(pen, a.saved_row, a.saved_column);
            break;
        case 'J':
            bios_scroll_up(0, 0, 0, PC_ROWS - 1, PC_COLUMNS - 1, a.attribute);
            move_pen(pen, 0, 0);
            break;
        case 'K':
            bios_scroll_up(0, pen.row, pen.column, pen.row, PC_COLUMNS - 1, a.attribute);
            break;
        case 'm':
            select_graphic_rendition(a, params, count);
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
bool sequence_byte(AnsiConsole& a, std::uint8_t c, Pen& pen) {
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
                perform(a, pen, c, a.params.data(), a.param_count);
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

// A control sequence of only digits and semicolons, found whole from the ESC at `at`, is read
// in one go and then carried out as the byte by byte reading would have done. Returns where
// the text goes on, or `at` when the sequence is anything else or runs past the end (the byte
// by byte reading takes it then).
[[gnu::noinline]] const std::uint8_t* read_whole_sequence(AnsiConsole& a, const std::uint8_t* at,
                                                          const std::uint8_t* end, Pen& pen) {
    const std::uint8_t* i = at + 1;
    if (i >= end || *i != '[') return at;
    ++i;
    // Every parameter below `count` is stored before it is read. Parameters past the last one
    // held are read and dropped.
    int params[ANSI_MAX_PARAMS];
    unsigned separators = 0;
    int value = 0;  // the parameter being read
    for (; i < end; ++i) {
        const std::uint8_t c = *i;
        const unsigned digit = c - static_cast<unsigned>('0');
        if (digit <= 9) {
            static_assert(ANSI_MAX_PARAM_VALUE == 9999, "a fifth digit passes the value held");
            value = value >= 1000 ? ANSI_MAX_PARAM_VALUE : value * 10 + static_cast<int>(digit);
        } else if (c == ';') {
            if (separators < ANSI_MAX_PARAMS) params[separators] = value;
            ++separators;
            value = 0;
        } else if (c >= 0x40 && c <= 0x7E) {
            if (separators < ANSI_MAX_PARAMS) params[separators] = value;
            // Only digits and separators came between the [ and the final byte.
            const bool any = i - at > 2;
            const int count =
                any ? static_cast<int>(std::min<unsigned>(separators + 1, ANSI_MAX_PARAMS)) : 0;
            a.param_count = count;
            a.params_dropped = separators >= ANSI_MAX_PARAMS;
            a.private_marker = false;
            a.intermediate = false;
            // The ESC, then every byte after it up to the final one.
            a.length = static_cast<int>(i - at + 1);
            a.state = AnsiState::text;
            if (c == 'm' && a.length <= ANSI_MAX_SEQUENCE) {
                const Rendition r = rendition_of(params, count);
                if (REMEMBERS_RENDITIONS && a.length <= 8) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, at, static_cast<std::size_t>(a.length));
                    remembered_rendition(eight) = {eight, r, static_cast<std::uint8_t>(count)};
                }
                apply_rendition(a, r);
            } else {
                perform(a, pen, c, params, count);
            }
            return i + 1;
        } else {
            return at;
        }
    }
    return at;
}

// A remembered SGR sequence at the ESC at `at`, carried out. Returns where the text goes on, or
// `at` when the bytes are none remembered.
inline const std::uint8_t* remembered_sequence(AnsiConsole& a, const std::uint8_t* at,
                                               const std::uint8_t* end) {
    if constexpr (REMEMBERS_RENDITIONS) {
        if (end - at >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, at, 8);
            const std::uint64_t not_m = eight ^ (ONES * 'm');
            // The first byte that is an m is marked (bytes after it may be marked too).
            const std::uint64_t marks = (not_m - ONES) & ~not_m & (ONES * 0x80);
            if (marks != 0) {
                const unsigned length = bytes_before_mark(marks) + 1;
                const std::uint64_t bytes = first_bytes(eight, length);
                const RememberedRendition& r = remembered_rendition(bytes);
                if (r.bytes == bytes) {
                    a.param_count = r.param_count;
                    a.params_dropped = false;
                    a.private_marker = false;
                    a.intermediate = false;
                    a.length = static_cast<int>(length);
                    a.state = AnsiState::text;
                    apply_rendition(a, r.rendition);
                    return at + length;
                }
            }
        }
    }
    return at;
}

// A whole sequence as read_whole_sequence takes it, first as a remembered SGR sequence.
inline const std::uint8_t* whole_sequence(AnsiConsole& a, const std::uint8_t* at,
                                          const std::uint8_t* end, Pen& pen) {
    const std::uint8_t* after = remembered_sequence(a, at, end);
    return after != at ? after : read_whole_sequence(a, at, end, pen);
}

// The writing while no teletype monitor takes the stream. The cursor, the attribute and the
// cells' place stay in locals while the bytes run (the cells are written as bytes, which the
// compiler would otherwise take for changes to everything else), and the screen's count of
// changes moves once for the whole write.
void write_quiet(AnsiConsole& a, PcScreen& s, const std::uint8_t* p, const std::uint8_t* end) {
    int row = s.cursor_row;
    int column = s.cursor_column;
    bool changed = false;
    // A sequence carried out through the general reading takes the cursor with it.
    const auto sequence = [&](auto&& carry_out) {
        Pen pen{row, column, false};
        carry_out(pen);
        row = pen.row;
        column = pen.column;
    };
    const auto line_feed = [&] {
        if (row == PC_ROWS - 1) {
            scroll_screen(a);
        } else {
            ++row;
        }
    };
    // The cursor passes n glyphs written on its row, wrapping at once after column 80.
    const auto advance = [&](int n) {
        changed = true;
        if (column + n == PC_COLUMNS) {
            column = 0;
            line_feed();
        } else {
            column += n;
        }
    };
    // The glyphs from p on, up to a control, the end or the end of the cursor's row, where the
    // cursor wraps at once. Eight bytes at a time while eight can be read: up to the first one
    // below 32 or past the row; a glyph below 32 is taken on its own and the run goes on.
    const auto glyphs = [&](const std::uint8_t* from, const std::uint8_t* last) {
        ScreenCell* cell = s.cells.begin() + row * PC_COLUMNS + column;
        const std::uint8_t attribute = a.attribute;
        const int room = PC_COLUMNS - column;
        const std::uint8_t* stop = last - from > room ? from + room : last;
        const std::uint8_t* q = from;
        while (stop - q >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, q, 8);
            const std::uint64_t marks = marks_below_32(eight);
            if (marks == 0) {
                store_cells_of_eight(cell + (q - from), eight, 8, attribute);
                q += 8;
                continue;
            }
            const unsigned n = bytes_before_mark(marks);
            store_cells_of_eight(cell + (q - from), eight, n, attribute);
            q += n;
            if (!IS_GLYPH[*q]) {
                advance(static_cast<int>(q - from));
                return q;
            }
            cell[q - from] = ScreenCell{*q, attribute};
            ++q;
        }
        while (q < stop && IS_GLYPH[*q]) {
            cell[q - from] = ScreenCell{*q, attribute};
            ++q;
        }
        advance(static_cast<int>(q - from));
        return q;
    };
    while (p < end) {
        if (a.state != AnsiState::text) {
            bool took = false;
            sequence([&](Pen& pen) { took = sequence_byte(a, *p, pen); });
            if (took) ++p;
            continue;
        }
        // The text state lasts up to a sequence that is not found whole.
        while (p < end) {
            const std::uint8_t c = *p;
            if (IS_GLYPH[c]) {
                p = glyphs(p, end);
                continue;
            }
            if (c == ESC) {
                const std::uint8_t* after = p;
                after = remembered_sequence(a, p, end);
                if (after == p) {
                    sequence([&](Pen& pen) { after = read_whole_sequence(a, p, end, pen); });
                }
                if (after != p) {
                    p = after;
                    continue;
                }
                start_sequence(a, AnsiState::escape);
                ++p;
                break;
            }
            switch (c) {
                case CR:
                    column = 0;
                    break;
                case LF:
                    line_feed();
                    break;
                case BS:
                    if (column > 0) --column;
                    break;
                case BEL:
                    ++s.bells;
                    changed = true;
                    break;
                case TAB:
                    // DOS writes spaces up to the next multiple of 8.
                    do {
                        s.cells[static_cast<std::size_t>(row * PC_COLUMNS + column)] =
                            ScreenCell{' ', a.attribute};
                        advance(1);
                    } while (column % 8 != 0);
                    break;
                default:
                    break;
            }
            ++p;
        }
    }
    if (changed || row != s.cursor_row || column != s.cursor_column) {
        s.cursor_row = row;
        s.cursor_column = column;
        ++s.changes;
    }
}

// The writing while a teletype monitor takes the stream, through the BIOS services that feed
// it.
void write_streaming(AnsiConsole& a, std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = data[i];
        if (a.state != AnsiState::text) {
            Pen pen = read_pen();
            const bool took = sequence_byte(a, c, pen);
            set_cursor_to(pen);
            if (took) ++i;
            continue;
        }
        if (IS_GLYPH[c]) {
            const std::size_t end = glyph_run_end(bytes, i + 1);
            write_glyphs(a, bytes.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == ESC) {
            Pen pen = read_pen();
            const std::uint8_t* after = whole_sequence(a, data + i, data + bytes.size(), pen);
            set_cursor_to(pen);
            if (after != data + i) {
                i = static_cast<std::size_t>(after - data);
                continue;
            }
            start_sequence(a, AnsiState::escape);
        } else {
            control(a, c);
        }
        ++i;
    }
}

}  // namespace

namespace {
AnsiConsole* console_in_use = nullptr;  // the aside picture's console, while it is in use
}  // namespace

AnsiConsole& ansi_console() {
    static AnsiConsole console;
    return console_in_use != nullptr ? *console_in_use : console;
}

AsideScreen& aside_screen() {
    static AsideScreen aside;
    return aside;
}

void aside_screen_take() {
    AsideScreen& aside = aside_screen();
    aside.screen = pc_screen();
    aside.screen.teletype = TeletypeSink{};
    aside.screen.teletype_paused = 0;
    aside.screen.bells = 0;
    aside.console = ansi_console();
}

void aside_screen_bring_back() {
    AsideScreen& aside = aside_screen();
    PcScreen& s = pc_screen();
    s.cells = aside.screen.cells;
    s.cursor_row = aside.screen.cursor_row;
    s.cursor_column = aside.screen.cursor_column;
    ++s.changes;
    ansi_console() = aside.console;
}

AsideScreenInUse::AsideScreenInUse()
    : screen_before_(pc_screen_use(&aside_screen().screen)), console_before_(console_in_use) {
    console_in_use = &aside_screen().console;
}

AsideScreenInUse::~AsideScreenInUse() {
    aside_screen().screen.bells = 0;
    console_in_use = console_before_;
    pc_screen_use(screen_before_);
}

void reset_ansi_console() {
    ansi_console() = AnsiConsole{};
}

void ansi_console_write(std::string_view bytes) {
    PcScreen& s = pc_screen();
    if (teletype_streaming(s)) {
        write_streaming(ansi_console(), bytes);
        return;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    write_quiet(ansi_console(), s, p, p + bytes.size());
}

}  // namespace platform
