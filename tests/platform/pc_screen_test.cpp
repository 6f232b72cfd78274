// SPDX-License-Identifier: MIT
#include "platform/console/pc_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < PC_COLUMNS; ++c) s += static_cast<char>(screen_cell(row, c).character);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void put(int row, int column, std::string_view text, std::uint8_t attribute = 7) {
    bios_set_cursor(row, column);
    bios_write_string(text, attribute);
}

std::string stream;
void capture_glyph(std::uint8_t c) {
    stream += static_cast<char>(c);
}
void capture_line_end() {
    stream += '|';
}

class PcScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_screen().teletype = TeletypeSink{};
        reset_pc_screen();
        stream.clear();
    }
    void TearDown() override { pc_screen().teletype = TeletypeSink{}; }
};

TEST_F(PcScreenTest, ScrollMovesOnlyTheWindowAndFillsWithTheAttribute) {
    for (int r = 0; r < PC_ROWS; ++r) put(r, 0, std::string(1, static_cast<char>('A' + r)));
    put(0, 40, "right");
    bios_scroll_up(1, 0, 0, 22, 79, 0x1F);
    EXPECT_EQ(row_text(0), "B");
    EXPECT_EQ(row_text(21), "W");
    EXPECT_EQ(row_text(22), "");
    EXPECT_EQ(screen_cell(22, 0).attribute, 0x1F);
    EXPECT_EQ(row_text(23), "X");  // below the window: untouched
    EXPECT_EQ(row_text(24), "Y");

    // A window narrower than the screen leaves the columns beside it alone.
    put(1, 0, "0123456789");
    put(2, 0, "abcdefghij");
    bios_scroll_up(1, 1, 2, 2, 5, 7);
    EXPECT_EQ(row_text(1), "01cdef6789");
    EXPECT_EQ(row_text(2), "ab    ghij");

    // 0 lines blanks the window.
    bios_scroll_up(0, 0, 0, 24, 79, 0x70);
    for (int r = 0; r < PC_ROWS; ++r) EXPECT_EQ(row_text(r), "");
    EXPECT_EQ(screen_cell(24, 79).attribute, 0x70);
}

// Long texts scroll thousands of times: the picture after each scroll is the one a plain copy
// of the rows gives, for the whole screen and for a window above the status rows, scrolled by
// one or more lines, far past the room the cells lie in.
TEST_F(PcScreenTest, ManyScrollsKeepEveryRowWhereAPlainCopyPutsIt) {
    struct Case {
        int bottom;
        int lines;
    };
    for (const Case c : {Case{24, 1}, Case{22, 1}, Case{24, 3}, Case{22, 2}, Case{0, 1}}) {
        SCOPED_TRACE("bottom " + std::to_string(c.bottom) + ", lines " + std::to_string(c.lines));
        reset_pc_screen();
        std::vector<std::string> model(PC_ROWS);
        for (int row = 0; row < PC_ROWS; ++row) {
            model[static_cast<std::size_t>(row)] = "row " + std::to_string(row);
            put(row, 0, model[static_cast<std::size_t>(row)]);
        }
        for (int scroll = 0; scroll < 700; ++scroll) {
            bios_scroll_up(c.lines, 0, 0, c.bottom, PC_COLUMNS - 1, 0x1F);
            for (int row = 0; row <= c.bottom; ++row) {
                const int from = row + c.lines;
                model[static_cast<std::size_t>(row)] =
                    from <= c.bottom ? model[static_cast<std::size_t>(from)] : "";
            }
            const std::string text = "line " + std::to_string(scroll);
            put(c.bottom, 0, text);
            model[static_cast<std::size_t>(c.bottom)] = text;
            for (int row = 0; row < PC_ROWS; ++row) {
                ASSERT_EQ(row_text(row), model[static_cast<std::size_t>(row)])
                    << "row " << row << " after scroll " << scroll;
            }
        }
        EXPECT_EQ(screen_cell(c.bottom, 79).attribute, 0x1F) << "blanks in the scroll's colour";
    }
}

TEST_F(PcScreenTest, WritesStayOnTheScreenAndTheCursorIsHeldAtItsEdge) {
    struct Case {
        int row, column, want_row, want_column;
    };
    const Case cases[] = {{-1, -5, 0, 0}, {30, 100, 24, 79}, {24, 79, 24, 79}, {3, 255, 3, 79}};
    for (const Case& c : cases) {
        bios_set_cursor(c.row, c.column);
        CursorPosition p = bios_read_cursor();
        EXPECT_EQ(p.row, c.want_row) << c.row << "," << c.column;
        EXPECT_EQ(p.column, c.want_column) << c.row << "," << c.column;
    }
    // A run of copies goes on into the next row, cursor unmoved, and stops at the end.
    bios_set_cursor(0, 78);
    bios_write_char_attr('x', 0x0E, 4);
    EXPECT_EQ(row_text(0).substr(78), "xx");
    EXPECT_EQ(row_text(1), "xx");
    EXPECT_EQ(bios_read_cursor().column, 78);
    bios_set_cursor(24, 78);
    bios_write_char_attr('z', 7, 10);
    bios_write_string("long text", 7);
    EXPECT_EQ(row_text(24).size(), 80u);
    EXPECT_EQ(screen_cell(24, 79).character, 'o');
}

TEST_F(PcScreenTest, ChangesAreCountedSoAnUnchangedScreenIsKnown) {
    std::uint64_t before = pc_screen().changes;
    bios_read_cursor();
    bios_set_cursor(0, 0);  // where it is already
    EXPECT_EQ(pc_screen().changes, before);
    bios_write_char_attr('a', 7);
    EXPECT_GT(pc_screen().changes, before);
    before = pc_screen().changes;
    reset_pc_screen();
    EXPECT_GT(pc_screen().changes, before);
}

TEST_F(PcScreenTest, TeletypeStreamFollowsTheText) {
    pc_screen().teletype = TeletypeSink{capture_glyph, capture_line_end};
    bios_write_string("ab", 7);
    bios_set_cursor(0, 2);
    bios_set_cursor(1, 0);  // one line down: a line end
    bios_set_cursor(2, 0);  // an empty line still counts
    bios_write_char_attr('c', 7);
    bios_scroll_up(1, 0, 0, 24, 79, 7);  // a scroll feeds a line
    bios_write_char_attr('d', 7);
    bios_set_cursor(10, 0);  // a jump ends a line that holds text
    bios_set_cursor(0, 0);   // but not an empty one
    teletype_pause(true);
    bios_write_string("status", 7);
    bios_set_cursor(24, 0);
    bios_set_cursor(0, 5);
    teletype_pause(false);
    bios_write_char_attr('e', 7);
    EXPECT_EQ(stream, "ab||c|d|e");
}

}  // namespace
