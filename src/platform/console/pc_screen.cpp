// SPDX-License-Identifier: MIT
#include "platform/console/pc_screen.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

void stream_line_end(PcScreen& s) {
    s.teletype_line_used = false;
    if (s.teletype.line_end) s.teletype.line_end();
}

// Blanks n cells: four at a time up to 32, then doubling what is blanked.
void fill_cells(ScreenCell* to, std::size_t n, ScreenCell blank) {
    std::uint16_t one;
    std::memcpy(&one, &blank, sizeof one);
    // The multiplication repeats the 16-bit cell in all four quarters: 0x0720 becomes
    // 0x0720072007200720.
    const std::uint64_t four = one * 0x0001000100010001u;
    std::size_t done = 0;
    for (; done + 4 <= std::min<std::size_t>(n, 32); done += 4) {
        std::memcpy(static_cast<void*>(to + done), &four, sizeof four);
    }
    // Fewer than four cells never enter the loop above and would give the doubling below nothing
    // to copy from.
    if (done == 0) {
        for (; done < n; ++done) to[done] = blank;
        return;
    }
    // Then the blanked part copied onto what follows, doubling each time.
    while (done < n) {
        // No more than what is already blanked is copied, so source and target do not overlap. For
        // 80 cells, 32 are followed by 32 and then 16.
        const std::size_t k = std::min(done, n - done);
        std::memcpy(static_cast<void*>(to + done), to, k * sizeof(ScreenCell));
        done += k;
    }
}

}  // namespace

namespace {
PcScreen* screen_in_use = nullptr;  // another picture the BIOS services work on, for a time
}  // namespace

PcScreen& pc_screen() {
    static PcScreen screen;
    return screen_in_use != nullptr ? *screen_in_use : screen;
}

PcScreen* pc_screen_use(PcScreen* other) {
    PcScreen* before = screen_in_use;
    screen_in_use = other;
    return before;
}

// The sink survives because it belongs to the open monitor; waiting bells and pauses are dropped.
void reset_pc_screen() {
    PcScreen& s = pc_screen();
    TeletypeSink sink = s.teletype;
    std::uint64_t changes = s.changes;
    s = PcScreen{};
    s.teletype = sink;
    // A fresh count would let a monitor take the new picture for the one it already shows.
    s.changes = changes + 1;
}

void bios_set_cursor(int row, int column) {
    PcScreen& s = pc_screen();
    row = std::clamp(row, 0, PC_ROWS - 1);
    column = std::clamp(column, 0, PC_COLUMNS - 1);
    if (teletype_streaming(s) && row != s.teletype_row) {
        // One line down is a line feed, even onto an empty line; any other jump ends the
        // line only when it holds text.
        if (row == s.teletype_row + 1 || s.teletype_line_used) stream_line_end(s);
        // Followed only while streaming, so after a pause the next move is measured from the row
        // where the running text stood.
        s.teletype_row = row;
    }
    if (row != s.cursor_row || column != s.cursor_column) {
        s.cursor_row = row;
        s.cursor_column = column;
        ++s.changes;
    }
}

CursorPosition bios_read_cursor() {
    const PcScreen& s = pc_screen();
    return {s.cursor_row, s.cursor_column};
}

void bios_scroll_up(int lines, int top, int left, int bottom, int right, std::uint8_t attribute) {
    PcScreen& s = pc_screen();
    top = std::clamp(top, 0, PC_ROWS - 1);
    bottom = std::clamp(bottom, 0, PC_ROWS - 1);
    left = std::clamp(left, 0, PC_COLUMNS - 1);
    right = std::clamp(right, 0, PC_COLUMNS - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) {
        // Blanking the whole window sends no line ends; only a partial scroll does.
        lines = height;
    } else if (teletype_streaming(s)) {
        // The cursor stays on its row during a scroll, so the line ends have to be sent here.
        for (int i = 0; i < lines; ++i) stream_line_end(s);
    }
    const ScreenCell blank{' ', attribute};
    auto width = static_cast<std::ptrdiff_t>(right - left + 1);
    if (width == PC_COLUMNS && top == 0 && lines < height) {
        // Row 0 begins `lines` rows further on; the rows below the window move back down to
        // their places, and the freed rows of the window are blanked.
        ScreenCells& cells = s.cells;
        const std::size_t shift = static_cast<std::size_t>(lines * PC_COLUMNS);
        // The store has room for 200 rows beyond the screen: 200 one-line scrolls from its start
        // fit, and the next one first copies the picture back.
        if (cells.first + shift + PC_CELLS > cells.store.size()) {
            std::memmove(cells.store.data(), cells.begin(), PC_CELLS * sizeof(ScreenCell));
            cells.first = 0;
        }
        cells.first += shift;
        const std::size_t window_end = cells.first + static_cast<std::size_t>(height * PC_COLUMNS);
        const std::size_t below = static_cast<std::size_t>((PC_ROWS - 1 - bottom) * PC_COLUMNS);
        ScreenCell* store = cells.store.data();
        // Must precede the blanking, which overwrites the cells these rows come from. With bottom
        // at 23 and one line scrolled, row 24 is moved 80 cells on, to where row 24 now lies.
        std::memmove(store + window_end, store + window_end - shift, below * sizeof(ScreenCell));
        fill_cells(store + window_end - shift, shift, blank);
        ++s.changes;
        return;
    }
    if (width == PC_COLUMNS) {
        // Whole rows lie one after another: the kept ones move in one go.
        ScreenCell* first = &screen_cell(top, 0);
        const std::ptrdiff_t kept = (height - lines) * PC_COLUMNS;
        // The target lies before the source, so a forward copy is right even where they overlap.
        std::copy(first + lines * PC_COLUMNS, first + lines * PC_COLUMNS + kept, first);
        fill_cells(first + kept, static_cast<std::size_t>(lines * PC_COLUMNS), blank);
        ++s.changes;
        return;
    }
    // Going from top to bottom reads each source row before it is overwritten.
    for (int row = top; row <= bottom; ++row) {
        ScreenCell* to = &screen_cell(row, left);
        int from = row + lines;
        if (from <= bottom) {
            const ScreenCell* source = &screen_cell(from, left);
            std::copy(source, source + width, to);
        } else {
            fill_cells(to, static_cast<std::size_t>(width), blank);
        }
    }
    ++s.changes;
}

void bios_write_char_attr(std::uint8_t character, std::uint8_t attribute, int count) {
    PcScreen& s = pc_screen();
    int start = s.cursor_row * PC_COLUMNS + s.cursor_column;
    // A negative count writes nothing. From row 24, column 78 a count of 5 is cut to 2, as cell
    // 1998 is the start and 2000 the end.
    int end = std::min(PC_CELLS, start + std::max(count, 0));
    for (int i = start; i < end; ++i) {
        s.cells[static_cast<std::size_t>(i)] = ScreenCell{character, attribute};
        if (teletype_streaming(s)) {
            s.teletype.glyph(character);
            s.teletype_line_used = true;
        }
    }
    if (end > start) ++s.changes;
}

void bios_write_string(std::string_view glyphs, std::uint8_t attribute) {
    PcScreen& s = pc_screen();
    std::size_t start = static_cast<std::size_t>(s.cursor_row * PC_COLUMNS + s.cursor_column);
    // bios_set_cursor holds the cursor on the screen, so start stays below PC_CELLS and the
    // subtraction cannot wrap.
    std::size_t n = std::min(glyphs.size(), static_cast<std::size_t>(PC_CELLS) - start);
    if (n == 0) return;
    store_cells(&s.cells[start], reinterpret_cast<const unsigned char*>(glyphs.data()), n,
                attribute);
    if (teletype_streaming(s)) {
        for (std::size_t i = 0; i < n; ++i) s.teletype.glyph(static_cast<std::uint8_t>(glyphs[i]));
        s.teletype_line_used = true;
    }
    ++s.changes;
}

void bios_bell() {
    PcScreen& s = pc_screen();
    ++s.bells;
    ++s.changes;
}

void teletype_pause(bool pause) {
    PcScreen& s = pc_screen();
    if (pause) {
        ++s.teletype_paused;
    } else if (s.teletype_paused > 0) {
        --s.teletype_paused;
    }
}

}  // namespace platform
