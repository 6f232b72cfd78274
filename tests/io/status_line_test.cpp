// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console_test_support.h"
#include "io/local_screen.h"
#include "platform/console/pc_screen.h"
#include "platform/dos/dos_clock.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"

using console_test::attribute_at;
using console_test::row_text;

namespace {

// An 8-byte binary floating value as the BBS's user file holds it (exponent biased by 129 in
// byte 7, sign in byte 6 bit 7, 39 mantissa bits below an implied 1 in bytes 6..2).
std::array<std::uint8_t, 8> mbf(double value) {
    std::array<std::uint8_t, 8> b{};
    // Zero and negative values both give eight zero bytes, so the sign bit is never set here.
    if (value <= 0) return b;
    int e = static_cast<int>(std::floor(std::log2(value)));
    // Keeps the fraction above the leading 1, scaled to 39 bits. For 10240, e is 13 and 10240 /
    // 8192 = 1.25, so m is 0.25 * 2^39 = 2^37; byte 7 becomes 142 and byte 6 becomes 0x20. An
    // exact power of two such as 2048 * 1024 leaves m at 0.
    auto m = static_cast<std::uint64_t>((value / std::ldexp(1.0, e) - 1.0) * std::ldexp(1.0, 39));
    b[7] = static_cast<std::uint8_t>(e + 129);
    b[6] = static_cast<std::uint8_t>((m >> 32) & 0x7F);
    b[5] = static_cast<std::uint8_t>(m >> 24);
    b[4] = static_cast<std::uint8_t>(m >> 16);
    b[3] = static_cast<std::uint8_t>(m >> 8);
    b[2] = static_cast<std::uint8_t>(m);
    return b;
}

void put_text(BbsUserRecord& u, std::size_t offset, std::size_t width, std::string_view text) {
    byte_image::set_text(u.bytes, offset, width, text);
}

// What a status row must hold: its 80 characters and attributes, '.' in the attribute map
// meaning a cell the status line does not touch.
struct ExpectedRow {
    std::string text;
    std::string attributes;  // 's' 112, 'b' 15, 'f' 240, '.' untouched (7 on a clear screen)
};

void expect_row(int row, const ExpectedRow& want) {
    // The size checks protect the indexing below. A failed ASSERT leaves only this helper, so the
    // calling test carries on with its next statement.
    ASSERT_EQ(want.text.size(), 80u);
    ASSERT_EQ(want.attributes.size(), 80u);
    EXPECT_EQ(row_text(row), want.text) << "row " << row;
    for (int c = 1; c <= 80; ++c) {
        char a = want.attributes[static_cast<std::size_t>(c - 1)];
        std::uint8_t expected = a == 's'   ? ATTR_STATUS
                                : a == 'b' ? ATTR_BRIGHT
                                : a == 'f' ? ATTR_STATUS_FLAG
                                           : ATTR_NORMAL;
        // A '.' expects ATTR_NORMAL, which holds only where the cell was clear before the status
        // line was drawn.
        EXPECT_EQ(attribute_at(c, row), expected) << "row " << row << " column " << c;
    }
}

// A status row written up to column `last` (78 for a padded row: the pad moves the cursor to
// column 79), the cells after it untouched; attributes not given are the status line's.
ExpectedRow written_to(int last, std::string text, std::string attributes = "") {
    auto n = static_cast<std::size_t>(last);
    // The first resize cuts or pads to the written part and the second fills the row to 80.
    // Attributes work the same way with different fill: "bb" with last 78 becomes two 'b', 76 's'
    // and two '.'.
    text.resize(n, ' ');
    text.resize(80, ' ');
    attributes.resize(n, 's');
    attributes.resize(80, '.');
    return {text, attributes};
}
ExpectedRow padded(std::string text, std::string attributes = "") {
    return written_to(78, std::move(text), std::move(attributes));
}

// Pads to a fixed width as the stored fields are shown, and cuts text that is longer.
std::string field(std::string_view text, std::size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

class StatusLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        console_test::reset_console();
        // Pinned to 22 December 2026, 12:34:10; row 24 shows it as 12:34.
        platform::set_test_clock(platform::DosDateTime{{2026, 12, 22, 0}, {12, 34, 10, 0}});
        DoorSession& s = door_session();
        s.door_name = DOOR_NAME;
        s.baud_text = "14400";
        s.caller_name = "JOHN Q PUBLIC";
        s.security = 20;
        s.activity_code = '3';
        s.pcbsys.set_logon_time("10:15");
        s.pcbsys.set_sysop_next_flag('X');
        s.pcbsys.bytes[PcbSysImage::ERROR_CORRECTED_FLAG] = '-';
        s.pcbsys.set_page_bell_flag(true);
        s.pcbsys.set_caller_alarm_flag(true);
        BbsUserRecord& u = s.user;
        put_text(u, BbsUserRecord::CITY, 24, "SPRINGFIELD, IL");
        put_text(u, BbsUserRecord::BUSINESS_PHONE, 13, "217-555-0100");
        put_text(u, BbsUserRecord::HOME_PHONE, 13, "217-555-0199");
        // Stored as year, month, day: 261221 appears on row 25 as 12-21-26. The expiry date below
        // is shown in its stored form.
        put_text(u, BbsUserRecord::LAST_DATE_ON, 6, "261221");
        put_text(u, BbsUserRecord::EXPIRY_DATE, 6, "270101");
        put_text(u, BbsUserRecord::COMMENT1, 30, "Plays every night");
        put_text(u, BbsUserRecord::COMMENT2, 30, "Sysop's brother");
        byte_image::set_i16(u.bytes, BbsUserRecord::TIMES_ON, 42);
        byte_image::set_i16(u.bytes, BbsUserRecord::UPLOADS, 5);
        byte_image::set_i16(u.bytes, BbsUserRecord::DOWNLOADS, 7);
        u.set_last_conference(3);
        // Row 25 shows these byte totals in units of 1024, so they appear as 10k and 2048k.
        auto up = mbf(10240.0), down = mbf(2048.0 * 1024.0);
        std::copy(up.begin(), up.end(), u.bytes.begin() + BbsUserRecord::UPLOAD_BYTES);
        std::copy(down.begin(), down.end(), u.bytes.begin() + BbsUserRecord::DOWNLOAD_BYTES);
        caller_io().printer_echo = true;

        // The text window as a visit leaves it: the status rows reserved, cursor at 12,10.
        set_window_bottom(23);
        local_gotoxy(12, 10);
    }
    void TearDown() override {
        // Without this, tests that run later in the same process would still see the pinned time.
        platform::set_test_clock(std::nullopt);
        console_test::reset_console();
    }

    // Drawing happens outside the caller's text window, so a redraw must put back the cursor, the
    // bottom row 23 and the bright attribute, or the caller's next output would land in the wrong
    // place or colour.
    void expect_restored(int column, int row) {
        EXPECT_EQ(local_wherex(), column);
        EXPECT_EQ(local_wherey(), row);
        EXPECT_EQ(local_screen().window_bottom, 23);
        EXPECT_EQ(local_screen().text_attribute, ATTR_BRIGHT);
        EXPECT_TRUE(caller_io().status_shown);
    }
};

TEST_F(StatusLineTest, NormalLayout) {
    status_line(STATUS_NORMAL);
    std::string row24 = " (14400G) JOHN Q PUBLIC - SPRINGFIELD, IL         ";
    row24.resize(60, ' ');
    row24 += "Jambor 10:15X12:34 ";
    std::string attrs24(79, 's');
    // Index 72 is column 73: 60 columns, the 6-letter name, a space and the 5-character logon time
    // come before it.
    attrs24[72] = 'f';  // the operator's flag character blinks
    expect_row(24, written_to(79, row24, attrs24));
    EXPECT_EQ(row_text(24)[60], 'J');  // a 6-character door name starts in column 61

    // The letters in brackets follow the session's page bell and caller alarm flags, while the P
    // after them follows printer_echo in the caller state.
    std::string row25 = " (12-21-26)  #On=42  Sec3=20  Up=5/10k  Dn=7/2048k  (BA)P";
    row25.resize(65, ' ');
    row25 += "3 (Home)=Help ";
    expect_row(25, written_to(79, row25));
    expect_restored(12, 10);
}

TEST_F(StatusLineTest, NormalLayoutWithoutSecurityOrSwitches) {
    DoorSession& s = door_session();
    // With security 0 the date, counts and totals vanish from row 25, although the user record
    // still holds them.
    s.security = 0;
    s.baud_text = "Local";
    s.pcbsys.bytes[PcbSysImage::ERROR_CORRECTED_FLAG] = ' ';
    s.pcbsys.set_page_bell_flag(false);
    s.pcbsys.set_caller_alarm_flag(false);
    s.pcbsys.set_printer_flag(true);
    s.pcbsys.set_sysop_next_flag(' ');
    s.door_name = "ZORVANE DOOR";  // 12 characters: starts at column 55
    s.bbs.multi_node = true;
    s.bbs.node_id = "7";
    caller_io().printer_echo = false;
    caller_io().file_output = true;
    status_line(STATUS_NORMAL);

    // On a multi-node system the node number takes the first two columns in bright, which moves
    // the rest of the caller's part one column right.
    std::string row24 = "7 (Local) JOHN Q PUBLIC - SPRINGFIELD, IL";
    // The name is right-aligned to end in column 66: 54 + 12 here, 60 + 6 for the short name. The
    // times and the flag therefore stay put whatever its length.
    row24.resize(54, ' ');
    row24 += "ZORVANE DOOR 10:15 12:34 ";
    std::string attrs24 = "bb" + std::string(77, 's');
    // The flag's cell keeps its own attribute even when the flag is a space.
    attrs24[72] = 'f';
    expect_row(24, written_to(79, row24, attrs24));
    std::string row25 = "  (P)F";
    row25.resize(65, ' ');
    row25 += "3 (Home)=Help ";
    expect_row(25, written_to(79, row25));
}

TEST_F(StatusLineTest, KeyHelpLayout) {
    door_session().bbs.multi_node = true;  // no node mark on this layout
    status_line(STATUS_KEY_HELP);
    // Every key, Alt-M, PgUp and PgDn among them, and the one that brings the normal line back.
    expect_row(24, padded(" Alt- N=Next X=Exit F=FileOut I=FileIn P=PrtOn M=Nodes "
                          "\x18\x19=+/-5min F1=Back v3.0"));
    expect_row(25, written_to(79,
                              " F3=Print F4=Page F5=Shell F7=Alarm F8=Logoff F9=Display "
                              "F10=Chat PgUp/Dn=Info "));
    expect_restored(12, 10);
}

TEST_F(StatusLineTest, AreasLayout) {
    door_session().bbs.multi_node = true;
    door_session().bbs.node_id = "3";
    status_line(STATUS_AREAS);
    // The M stands in column 9 and the digits count tens from it, so 1 is in column 19 and the
    // last dot in column 78.
    expect_row(24, padded("3       M.........1.........2.........3.........4.........5........."
                          "6.........",
                          "bb"));
    expect_row(25, padded(" Areas:  "));
    expect_restored(12, 10);
}

TEST_F(StatusLineTest, CallerDetailsLayout) {
    status_line(STATUS_CALLER);
    expect_row(24, padded("  " + field("217-555-0100", 13) + " /  " + field("217-555-0199", 13) +
                          "  E/D: 270101"));
    expect_row(25, padded("  C1: " + field("Plays every night", 30) +
                          "   C2: " + field("Sysop's brother", 30)));
    expect_restored(12, 10);
}

TEST_F(StatusLineTest, ACursorOnTheStatusRowsComesBackToRow23) {
    local_gotoxy(7, 25);
    status_line(STATUS_NORMAL);
    // The window ends at row 23, so only the row changes; column 7 is kept.
    expect_restored(7, 23);
}

TEST_F(StatusLineTest, WithTheDisplayOffEveryRedrawLeavesABlankScreen) {
    console_out_write("caller text\r\nmore");
    door_session().pcbsys.set_display_flag(false);
    for (int type : {STATUS_NORMAL, STATUS_KEY_HELP, STATUS_AREAS, STATUS_CALLER}) {
        status_line(type);
        // All 25 rows are checked because the caller's text has to vanish along with the status
        // rows. The cursor ends at 1,1, yet the window limit and status_shown keep their values.
        for (int r = 1; r <= 25; ++r) {
            EXPECT_EQ(row_text(r), std::string(80, ' ')) << "type " << type << " row " << r;
        }
        EXPECT_EQ(attribute_at(1, 24), ATTR_BRIGHT);
        expect_restored(1, 1);
    }
    // Back on, the next redraw shows the status line again.
    door_session().pcbsys.set_display_flag(true);
    status_line(STATUS_NORMAL);
    EXPECT_EQ(row_text(24).substr(0, 9), " (14400G)");
}

TEST_F(StatusLineTest, HugeCountsAreCutAtTheRightEdgeInsteadOfScrollingTheScreen) {
    BbsUserRecord& u = door_session().user;
    byte_image::set_i16(u.bytes, BbsUserRecord::TIMES_ON, -32000);
    byte_image::set_i16(u.bytes, BbsUserRecord::UPLOADS, -32000);
    byte_image::set_i16(u.bytes, BbsUserRecord::DOWNLOADS, -32000);
    // 2.0e12 bytes is 1953125000k, ten digits for each total. With the large counts beside them,
    // the left part of row 25 would run beyond column 80 if it were not cut.
    auto big = mbf(2.0e12);
    std::copy(big.begin(), big.end(), u.bytes.begin() + BbsUserRecord::UPLOAD_BYTES);
    std::copy(big.begin(), big.end(), u.bytes.begin() + BbsUserRecord::DOWNLOAD_BYTES);
    local_gotoxy(1, 1);
    // A marker on the top row: writing past the last cell of row 25 would scroll the screen and
    // push it off.
    screen_writer("top line");
    status_line(STATUS_NORMAL);
    EXPECT_EQ(row_text(1).substr(0, 8), "top line");  // nothing scrolled
    EXPECT_EQ(row_text(24).substr(0, 9), " (14400G)");
    EXPECT_EQ(row_text(25).substr(65, 14), "3 (Home)=Help ");
}

TEST_F(StatusLineTest, OpenFreesTheBottomRowsAndCloseGivesThemBack) {
    // The whole screen must be open first, so that the letters A to Y can fill rows 1 to 25, one
    // per row.
    set_window_full();
    for (int r = 1; r <= 25; ++r) {
        local_gotoxy(1, r);
        screen_writer(std::string(1, static_cast<char>('A' + r - 1)));
    }
    local_gotoxy(5, 25);
    status_open();
    EXPECT_EQ(row_text(23).substr(0, 1), "Y");  // two line ends pushed the screen up
    EXPECT_EQ(row_text(22).substr(0, 1), "X");
    EXPECT_EQ(row_text(24).substr(0, 9), " (14400G)");
    expect_restored(1, 23);

    // Closing blanks the two rows and widens the window to 25 again, but leaves the cursor in row
    // 23.
    status_close();
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(local_screen().window_bottom, 25);
    EXPECT_FALSE(caller_io().status_shown);
    EXPECT_EQ(local_wherex(), 1);
    EXPECT_EQ(local_wherey(), 23);
}

}  // namespace
