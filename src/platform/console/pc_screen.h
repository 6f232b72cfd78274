// SPDX-License-Identifier: MIT
// The PC's text screen: 80 by 25 cells of a code page 437 byte and an attribute byte, and the
// cursor, with the BIOS video services the door uses (INT 10h, page 0, rows and columns
// counted from 0 as the BIOS counts them). The host terminal shows this picture; nothing
// written here reaches the host raw.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

inline constexpr int PC_ROWS = 25;
inline constexpr int PC_COLUMNS = 80;
inline constexpr int PC_CELLS = PC_ROWS * PC_COLUMNS;
inline constexpr std::uint8_t PC_BLANK_ATTRIBUTE = 7;

struct ScreenCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = PC_BLANK_ATTRIBUTE;
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};
static_assert(sizeof(ScreenCell) == 2, "cells lie two bytes apart, as in the PC's video memory");

// The 80x25 cells in rows, row 0 first, as an array of PC_CELLS: cells[row * 80 + column].
// They lie in a longer store, so that scrolling the screen up moves where row 0 begins rather
// than every cell (a long text scrolls once a line); the rows go back to the store's start once
// its room is used up.
struct ScreenCells {
    static constexpr std::size_t ROOM_ROWS = 200;
    std::array<ScreenCell, PC_CELLS + ROOM_ROWS * PC_COLUMNS> store{};
    std::size_t first = 0;  // where row 0 begins in the store

    ScreenCell& operator[](std::size_t i) { return store[first + i]; }
    const ScreenCell& operator[](std::size_t i) const { return store[first + i]; }
    ScreenCell* begin() { return store.data() + first; }
    ScreenCell* end() { return begin() + PC_CELLS; }
    const ScreenCell* begin() const { return store.data() + first; }
    const ScreenCell* end() const { return begin() + PC_CELLS; }
    static constexpr std::size_t size() { return PC_CELLS; }
    friend bool operator==(const ScreenCells& a, const ScreenCells& b) {
        return std::equal(a.begin(), a.end(), b.begin());
    }
};

struct CursorPosition {
    int row = 0;
    int column = 0;
};

// Receives the screen's text as a stream, for a monitor that is not a terminal: each glyph
// written, and a line end whenever the text moves on to another line.
struct TeletypeSink {
    void (*glyph)(std::uint8_t character) = nullptr;
    void (*line_end)() = nullptr;
};

struct PcScreen {
    ScreenCells cells;
    int cursor_row = 0;
    int cursor_column = 0;
    // Counts every change to a cell or the cursor, so that an unchanged screen costs nothing.
    std::uint64_t changes = 0;
    // Bells waiting to sound on the monitor.
    unsigned bells = 0;

    TeletypeSink teletype;
    int teletype_paused = 0;          // nested pauses of the teletype stream
    int teletype_row = 0;             // the row the teletype stream is on
    bool teletype_line_used = false;  // a glyph was streamed since the last line end
};

PcScreen& pc_screen();
// From now on the BIOS services work on `other` (nullptr: the screen itself again); returns
// the one they worked on before.
PcScreen* pc_screen_use(PcScreen* other);

// Whether the glyphs and line ends written go to a teletype monitor now.
inline bool teletype_streaming(const PcScreen& s) {
    return s.teletype.glyph && s.teletype_paused == 0;
}

// Eight glyphs, given as the eight bytes of `eight` in memory order, as the sixteen bytes of
// eight cells with the attribute, in the two halves `first` and `last`: the glyph bytes are
// spread apart and the attribute laid between them (with the compiler's vectors, one
// interleaving instruction on x86 and ARM alike).
struct EightCells {
    std::uint64_t first;
    std::uint64_t last;
};
#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
inline EightCells eight_cells(std::uint64_t eight, std::uint8_t attribute) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    using Halves = std::uint64_t __attribute__((vector_size(16)));
    const Halves halves = {eight, 0};
    Bytes glyphs;
    std::memcpy(&glyphs, &halves, sizeof glyphs);
    const Bytes attributes = Bytes{} + attribute;
    const Bytes cells = __builtin_shufflevector(glyphs, attributes, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                20, 5, 21, 6, 22, 7, 23);
    EightCells out;
    std::memcpy(&out, &cells, sizeof out);
    return out;
}
#else
inline EightCells eight_cells(std::uint64_t eight, std::uint8_t attribute) {
    unsigned char glyphs[8];
    std::memcpy(glyphs, &eight, 8);
    unsigned char cells[16];
    for (int i = 0; i < 8; ++i) {
        cells[2 * i] = glyphs[i];
        cells[2 * i + 1] = attribute;
    }
    EightCells out;
    std::memcpy(&out, cells, sizeof out);
    return out;
}
#endif

// Stores the first n (at most 8) of eight glyphs, given as the eight bytes of `eight` in
// memory order, into n cells with the attribute.
inline void store_cells_of_eight(ScreenCell* to, std::uint64_t eight, unsigned n,
                                 std::uint8_t attribute) {
    const EightCells cells = eight_cells(eight, attribute);
    auto* out = reinterpret_cast<unsigned char*>(to);
    if (n == 8) {
        std::memcpy(out, &cells, 16);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t rest = cells.first;
        if (n & 4) {
            std::memcpy(out, &cells.first, 8);
            out += 8;
            rest = cells.last;
        }
        if (n & 2) {
            const auto two = static_cast<std::uint32_t>(rest);
            std::memcpy(out, &two, 4);
            out += 4;
            rest >>= 32;
        }
        if (n & 1) {
            const auto one = static_cast<std::uint16_t>(rest);
            std::memcpy(out, &one, 2);
        }
    } else {
        unsigned char bytes[16];
        std::memcpy(bytes, &cells, 16);
        for (unsigned i = 0; i < 2 * n; ++i) out[i] = bytes[i];
    }
}

// Stores n glyphs into n cells with the attribute, eight at a time.
inline void store_cells(ScreenCell* to, const unsigned char* glyphs, std::size_t n,
                        std::uint8_t attribute) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, glyphs + i, 8);
        store_cells_of_eight(to + i, eight, 8, attribute);
    }
    for (; i < n; ++i) to[i] = ScreenCell{glyphs[i], attribute};
}
// Blank cells in attribute 7, cursor home, no bells; the teletype sink stays.
void reset_pc_screen();

inline ScreenCell& screen_cell(int row, int column) {
    return pc_screen().cells[static_cast<std::size_t>(row * PC_COLUMNS + column)];
}

// INT 10h AH=2: sets the cursor; a position off the screen is held at its edge.
void bios_set_cursor(int row, int column);
// INT 10h AH=3: reads the cursor.
CursorPosition bios_read_cursor();
// INT 10h AH=6: scrolls the window (rows top..bottom, columns left..right, inclusive) up by
// `lines`, filling the freed rows with blanks in `attribute`; 0 lines, or as many as the
// window has, blanks the whole window. Window edges are held to the screen.
void bios_scroll_up(int lines, int top, int left, int bottom, int right, std::uint8_t attribute);
// INT 10h AH=9: writes `count` copies of the character with the attribute from the cursor
// on (along the row and on into the next rows, never past the screen's end); the cursor
// does not move.
void bios_write_char_attr(std::uint8_t character, std::uint8_t attribute, int count = 1);
// INT 10h AH=13h AL=0: writes the glyphs with the attribute from the cursor on (never past
// the screen's end); the cursor does not move.
void bios_write_string(std::string_view glyphs, std::uint8_t attribute);
// The bell of INT 10h AH=0Eh (BEL): sounds on the monitor at its next showing.
void bios_bell();

// Stops (true) or resumes (false) the teletype stream, for panels such as the status line
// that are not part of the running text. Pauses nest.
void teletype_pause(bool pause);

}  // namespace platform
