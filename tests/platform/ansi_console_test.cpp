// SPDX-License-Identifier: MIT
#include "platform/console/ansi_console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console/pc_screen.h"

using namespace platform;

namespace {

// Rows and columns count from 0 here, unlike in the escape sequences. Trailing spaces are cut, so
// a blank row reads as "" and a written space at the end cannot be told from an erased cell;
// attributes need their own check.
std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < PC_COLUMNS; ++c) s += static_cast<char>(screen_cell(row, c).character);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

CursorPosition cursor() {
    return bios_read_cursor();
}

class AnsiConsoleTest : public ::testing::Test {
  protected:
    // The table tests also call this themselves before each case, so it has to bring back the full
    // starting state: no teletype, a fresh screen and a fresh parser.
    void SetUp() override {
        pc_screen().teletype = TeletypeSink{};
        reset_pc_screen();
        reset_ansi_console();
    }
};

TEST_F(AnsiConsoleTest, WrapsAtOnceAfterColumn80AndScrollsTheWholeScreenAtRow25) {
    ansi_console_write(std::string(80, 'A'));
    EXPECT_EQ(cursor().row, 1);
    EXPECT_EQ(cursor().column, 0);  // wrapped at once, not on the next glyph
    EXPECT_EQ(row_text(0), std::string(80, 'A'));

    ansi_console_write("\x1b[25;1H");
    // The 80th Z fills row 24 and wraps at once, which scrolls the screen by one: the Z row moves
    // to 23, the A row leaves at the top and the cursor waits at the start of the new blank row.
    ansi_console_write(std::string(80, 'Z'));
    EXPECT_EQ(row_text(0), "");  // the A row scrolled away
    EXPECT_EQ(row_text(23), std::string(80, 'Z'));
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(cursor().row, 24);
    EXPECT_EQ(cursor().column, 0);

    ansi_console_write("\x1b[1;1Htop\x1b[25;1Hbottom\n");
    EXPECT_EQ(row_text(23), "bottom");
    EXPECT_EQ(cursor().column, 6);  // LF alone keeps the column
    EXPECT_EQ(row_text(0), "");     // "top" went up and out
}

TEST_F(AnsiConsoleTest, ControlsActAsOnADosConsole) {
    // Backspace only moves the cursor; the b goes because X is written over it.
    ansi_console_write("ab\bX");
    EXPECT_EQ(row_text(0), "aX");
    ansi_console_write("\r\b\bY");  // BS stops at column 1
    EXPECT_EQ(row_text(0), "YX");
    // Tab stops lie on columns that are multiples of 8, so T lands on column 8 from columns 0 and
    // 3 and on column 16 from column 9. The cursor then rests at row 3, column 17, where the glyph
    // checks below begin.
    ansi_console_write("\r\n\tT\r\nabc\tT\r\n" + std::string(9, 'n') + "\tT");
    EXPECT_EQ(row_text(1), "        T");
    EXPECT_EQ(row_text(2), "abc     T");
    EXPECT_EQ(row_text(3), "nnnnnnnnn       T");
    unsigned bells = pc_screen().bells;
    ansi_console_write("\a");
    EXPECT_EQ(pc_screen().bells, bells + 1);
    // The length is given because the first byte is NUL, at which a plain C string would end.
    ansi_console_write(std::string_view("\0\x01\x7f\xc9", 4));  // glyphs like any other byte
    EXPECT_EQ(screen_cell(3, 17).character, 0);
    EXPECT_EQ(screen_cell(3, 18).character, 1);
    EXPECT_EQ(screen_cell(3, 19).character, 0x7f);
    EXPECT_EQ(screen_cell(3, 20).character, 0xc9);
}

TEST_F(AnsiConsoleTest, CursorSequencesMoveWithinTheScreen) {
    struct Case {
        const char* bytes;
        int row, column;
    };
    // Parameters count from 1 and the expected cells from 0, so 5;10 means row 4, column 9. A
    // missing or zero parameter counts as 1, and targets beyond the screen stop at its edge: 20 up
    // from row 4 gives row 0. The twenty-digit count checks that a huge number still moves left
    // instead of overflowing.
    const Case cases[] = {
        {"\x1b[5;10H", 4, 9},
        {"\x1b[5;10f", 4, 9},
        {"\x1b[H", 0, 0},
        {"\x1b[;7H", 0, 6},
        {"\x1b[99;999H", 24, 79},
        {"\x1b[0;0H", 0, 0},
        {"\x1b[5;10H\x1b[2A", 2, 9},
        {"\x1b[5;10H\x1b[A", 3, 9},
        {"\x1b[5;10H\x1b[20A", 0, 9},
        {"\x1b[5;10H\x1b[3B", 7, 9},
        {"\x1b[5;10H\x1b[300B", 24, 9},
        {"\x1b[5;10H\x1b[C", 4, 10},
        {"\x1b[5;10H\x1b[0C", 4, 10},
        {"\x1b[5;10H\x1b[4D", 4, 5},
        {"\x1b[5;10H\x1b[99999999999999999999D", 4, 0},
        {"\x1b[3;4H\x1b[s\x1b[20;30H\x1b[u", 2, 3},
        {"\x1b[12;40H\x1b[2J", 0, 0},
    };
    for (const Case& c : cases) {
        // Without a fresh start the cursor and the saved position of the case before would carry
        // over.
        SetUp();
        ansi_console_write(c.bytes);
        EXPECT_EQ(cursor().row, c.row) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cursor().column, c.column) << testing::PrintToString(c.bytes);
    }
}

TEST_F(AnsiConsoleTest, EraseSequences) {
    // The text is written in 0x07 before the background turns blue, so only erased cells can show
    // 0x17. Column 3 is cell 2: the erase takes that cell and the rest of the row and leaves "fi".
    ansi_console_write("first\r\nsecond line\x1b[44m\x1b[1;3H\x1b[K");
    EXPECT_EQ(row_text(0), "fi");
    EXPECT_EQ(screen_cell(0, 2).attribute, 0x17);  // erased in the current colours
    EXPECT_EQ(screen_cell(0, 1).attribute, 0x07);
    EXPECT_EQ(row_text(1), "second line");
    ansi_console_write("\x1b[2J");
    for (int r = 0; r < PC_ROWS; ++r) EXPECT_EQ(row_text(r), "");
    EXPECT_EQ(screen_cell(24, 79).attribute, 0x17);
    EXPECT_EQ(cursor().row, 0);
    EXPECT_EQ(cursor().column, 0);
}

TEST_F(AnsiConsoleTest, SgrSetsThePcAttribute) {
    struct Case {
        const char* bytes;
        std::uint8_t attribute;
    };
    // The low three bits are the foreground, bit 3 makes it bright, bits 4 to 6 are the background
    // and bit 7 blinks. For 33;41;5 that is yellow 6, red 4 shifted to 0x40, and 0x80, together
    // 0xC6.
    const Case cases[] = {
        {"", 0x07},
        {"\x1b[0m", 0x07},
        {"\x1b[m", 0x07},
        {"\x1b[31m", 0x04},  // red is the PC's colour 4
        {"\x1b[1;31m", 0x0C},
        {"\x1b[34m", 0x01},
        {"\x1b[1;37;44m", 0x1F},
        {"\x1b[33;41;5m", 0xC6},  // blink is the attribute's top bit
        {"\x1b[7m", 0x70},
        {"\x1b[1;32;7m", 0x28},  // reverse: green behind, black made bright in front
        {"\x1b[8m", 0x00},
        {"\x1b[1;31m\x1b[0m", 0x07},
        {"\x1b[1;31m\x1b[22m", 0x04},
        {"\x1b[1;36m\x1b[m", 0x07},
        {"\x1b[38;5;196m", 0x07},  // extended colours are skipped, 5 is no blink
        {"\x1b[48;2;1;2;3;32m", 0x02},
        {"\x1b[36;99m", 0x03},  // an unknown value is passed over
    };
    for (const Case& c : cases) {
        SetUp();
        // The x carries the attribute into a cell, and as it must stand alone in the row, a
        // sequence that leaked onto the screen would be noticed too.
        ansi_console_write(std::string(c.bytes) + "x");
        EXPECT_EQ(screen_cell(0, 0).attribute, c.attribute) << testing::PrintToString(c.bytes);
        EXPECT_EQ(row_text(0), "x") << testing::PrintToString(c.bytes);
    }
}

TEST_F(AnsiConsoleTest, OtherSequencesAreConsumedAndIgnored) {
    struct Case {
        std::string bytes;
        const char* shown;
    };
    // Some literals are split because a hex escape takes in the hex digits that follow: written in
    // one piece, "\x07b" would be the single byte 0x7B.
    const Case cases[] = {
        {"a\x1b[?25lb", "ab"},
        {"a\x1b[=7hb", "ab"},
        {"a\x1b[6nb", "ab"},  // a status query is never answered
        {"a\x1b[1;2;3zb", "ab"},
        {"a\x1b[1 qb", "ab"},
        {"a\x1b]0;title\x07"
         "b",
         "ab"},
        {"a\x1b]52;c;Zm9vYmFy\x1b\\b", "ab"},
        {"a\x1bPq#0;2;0;0;0#0!10~\x1b\\b", "ab"},
        {"a\x1b_app\x1b\\b", "ab"},
        {"a\x1b(Bb", "ab"},
        {"a\x1b"
         "7b",
         "ab"},
        {"a\x1b"
         "cb",
         "ab"},
        {"a\x1b[12\rb", "b"},     // a control breaks the sequence off and acts
        {"a\x1b\x1b[1mb", "ab"},  // ESC starts over
        {"\x9b"
         "31mx",
         "\x9b"
         "31mx"},  // no 8-bit CSI: 0x9B is a glyph
    };
    for (const Case& c : cases) {
        SetUp();
        ansi_console_write(c.bytes);
        EXPECT_EQ(row_text(0), c.shown) << testing::PrintToString(c.bytes);
        // The parser must be back in text, or it would swallow the start of the next write as part
        // of a sequence.
        EXPECT_EQ(ansi_console().state, AnsiState::text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(screen_cell(0, 0).attribute, 0x07);
    }
}

TEST_F(AnsiConsoleTest, OverlongSequencesAreDroppedWhole) {
    ansi_console_write("\x1b[" + std::string(100, '1') + ";5Hx");
    EXPECT_EQ(row_text(0), "x");
    // The 31 follows forty semicolons, far past the last parameter held, so it is lost and y keeps
    // 0x07.
    ansi_console_write("\x1b[" + std::string(40, ';') + "31my");
    EXPECT_EQ(row_text(0), "xy");
    EXPECT_EQ(screen_cell(0, 1).attribute, 0x07);
    // A string sequence that never ends is given up, and what follows shows again.
    ansi_console_write("\r\n\x1b]0;" + std::string(ANSI_MAX_STRING, 't') + "shown");
    // The ESC counts as byte 1, and the byte that takes the count past ANSI_MAX_STRING is still
    // swallowed. So ANSI_MAX_STRING + 1 bytes go: the four of the opening and ANSI_MAX_STRING - 3
    // of the t's, which leaves three.
    EXPECT_EQ(row_text(1), "tttshown");  // the string's bytes up to the limit are gone
}

TEST_F(AnsiConsoleTest, ParametersPastTheLastHeldAreDroppedMidSequenceToo) {
    // 16 parameters held; a 17th (bold) is read and dropped, also while the sequence is open.
    std::string params;
    // This gives fifteen zeros and then 31 as the last parameter held; its trailing semicolon
    // already asks for one more.
    for (int i = 0; i < ANSI_MAX_PARAMS; ++i) params += i == ANSI_MAX_PARAMS - 1 ? "31;" : "0;";
    ansi_console_write("\x1b[" + params);
    EXPECT_EQ(ansi_console().param_count, ANSI_MAX_PARAMS);
    ansi_console_write("1");
    EXPECT_EQ(ansi_console().param_count, ANSI_MAX_PARAMS);
    // Had the late digit been added to the last slot, 31 would have become 311 and the red would
    // be lost.
    EXPECT_EQ(ansi_console().params[ANSI_MAX_PARAMS - 1], 31);
    ansi_console_write(";5mx");
    EXPECT_LE(ansi_console().param_count, ANSI_MAX_PARAMS);
    EXPECT_EQ(screen_cell(0, 0).attribute, 0x04);  // red, neither bold nor blinking
}

TEST_F(AnsiConsoleTest, SequencesSplitOverWritesStillWork) {
    // The cuts fall after ESC, after the bracket, inside the number 33 and before the final byte,
    // so the state and the half-read parameter must both outlive a write. Bold yellow is 6 + 8 =
    // 0x0E.
    for (std::string_view piece : {"\x1b", "[", "1;3", "3", "m", "x", "\x1b[", "3;4", "H", "y"}) {
        ansi_console_write(piece);
    }
    EXPECT_EQ(row_text(0), "x");
    EXPECT_EQ(screen_cell(0, 0).attribute, 0x0E);
    EXPECT_EQ(screen_cell(2, 3).character, 'y');
}

// What a write leaves: every cell, the cursor, the bells, the parser's state and the text
// streamed to a teletype monitor.
struct Outcome {
    std::vector<ScreenCell> cells;
    int row = 0, column = 0;
    unsigned bells = 0;
    AnsiConsole parser;
    std::string stream;
};

// It stands outside the fixtures because the sink's lambdas capture nothing. restart() empties it,
// so an Outcome holds the stream of one run only.
std::string streamed;

Outcome outcome() {
    Outcome o;
    // The cells are copied, so that an Outcome stays as it was when later runs write to the one
    // shared screen.
    o.cells.assign(pc_screen().cells.begin(), pc_screen().cells.end());
    o.row = cursor().row;
    o.column = cursor().column;
    o.bells = pc_screen().bells;
    o.parser = ansi_console();
    o.stream = streamed;
    return o;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& where) {
    EXPECT_TRUE(a.cells == b.cells) << where;
    EXPECT_EQ(a.row, b.row) << where;
    EXPECT_EQ(a.column, b.column) << where;
    EXPECT_EQ(a.bells, b.bells) << where;
    EXPECT_EQ(a.stream, b.stream) << where;
    const AnsiConsole &p = a.parser, &q = b.parser;
    EXPECT_EQ(p.state, q.state) << where;
    EXPECT_EQ(p.param_count, q.param_count) << where;
    EXPECT_EQ(p.params_dropped, q.params_dropped) << where;
    EXPECT_EQ(p.private_marker, q.private_marker) << where;
    EXPECT_EQ(p.intermediate, q.intermediate) << where;
    EXPECT_EQ(p.attribute, q.attribute) << where;
    EXPECT_EQ(p.saved_row, q.saved_row) << where;
    EXPECT_EQ(p.saved_column, q.saved_column) << where;
    // The length and the parameter values matter only while a sequence is open, as the next ESC
    // starts them afresh. The count and the flags above are compared in text state as well.
    if (p.state != AnsiState::text) {
        EXPECT_EQ(p.length, q.length) << where;
        EXPECT_TRUE(p.params == q.params) << where;
    }
}

// Bytes that are mostly sequences: colours, moves, clears, over-long and broken ones,
// private and intermediate bytes, controls, code page 437 glyphs.
std::string random_bytes(std::mt19937& rng, std::size_t n) {
    static const std::vector<std::string> pieces = {
        "\x1b[",
        "\x1b[",
        "\x1b[",
        "1;33m",
        "0m",
        "m",
        "2J",
        "K",
        "H",
        "f",
        "s",
        "u",
        ";",
        "12",
        "5",
        "0",
        "99999",
        "38;5;200m",
        "A",
        "B",
        "C",
        "D",
        "25;80H",
        "?25h",
        ":",
        " ",
        "!",
        "\x1b",
        "\x1b]title\a",
        "\x1b(B",
        "\r",
        "\n",
        "\r\n",
        "\b",
        "\t",
        "\a",
        "\x01",
        "\x7f",
        "\xdb\xdb\xdc",
        "Hello, caller",
        std::string(90, 'w'),
        std::string(40, '1') + "m",
        "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;31m"};
    // Whole sequences of about the longest length carried out.
    static const std::vector<std::string> near_longest = [] {
        std::vector<std::string> v;
        // Each string is n + 2 bytes, so 59 to 65. The zeros lead up to a parameter of 1, which is
        // bold: whether a sequence was carried out or dropped for its length shows in the
        // attribute.
        for (int n = 57; n <= 63; ++n) v.push_back("\x1b[" + std::string(n - 4, '0') + "1;4m");
        return v;
    }();
    std::string out;
    while (out.size() < n) {
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
            // The bounds 0 to 6 must match the seven strings that the loop above builds.
            out += near_longest[std::uniform_int_distribution<std::size_t>(0, 6)(rng)];
            continue;
        }
        out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    return out;
}

class AnsiConsoleSplits : public AnsiConsoleTest {
  protected:
    void SetUp() override {
        // The base must go first: it removes the teletype sink, and would otherwise take away the
        // one installed below.
        AnsiConsoleTest::SetUp();
        streamed.clear();
        pc_screen().teletype = TeletypeSink{
            [](std::uint8_t c) { streamed += static_cast<char>(c); }, [] { streamed += '\n'; }};
    }
    void TearDown() override { pc_screen().teletype = TeletypeSink{}; }

    // One byte a write is the plain reading, byte by byte; the same bytes in writes cut at
    // random places take the runs and the whole sequences in one go.
    Outcome byte_by_byte(const std::string& bytes) {
        restart();
        for (char c : bytes) ansi_console_write(std::string_view(&c, 1));
        return outcome();
    }
    Outcome in_pieces(const std::string& bytes, std::mt19937& rng) {
        restart();
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A cut is at least 1 byte, so the loop moves on each time, and it is trimmed to what
            // is left for the last write.
            std::size_t n = std::uniform_int_distribution<std::size_t>(1, 300)(rng);
            n = std::min(n, bytes.size() - at);
            ansi_console_write(std::string_view(bytes).substr(at, n));
            at += n;
        }
        return outcome();
    }
    static void restart() {
        reset_pc_screen();
        reset_ansi_console();
        pc_screen().bells = 0;
        // Cleared last, so that nothing the resets might stream counts towards the run.
        streamed.clear();
    }
};

TEST_F(AnsiConsoleSplits, WritesCutAnywhereLeaveWhatByteByByteLeaves) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(20261226);
    for (int round = 0; round < 200; ++round) {
        const std::string bytes = random_bytes(rng, 2000);
        const Outcome plain = byte_by_byte(bytes);
        expect_same(in_pieces(bytes, rng), plain, "round " + std::to_string(round));
        // The generator has moved on since the line before, so the same bytes are now cut at other
        // places.
        expect_same(in_pieces(bytes, rng), plain, "again, round " + std::to_string(round));
        // EXPECT failures do not stop a test, so this keeps one fault from being reported for the
        // remaining rounds too.
        if (HasFailure()) break;
    }
}

}  // namespace

// The plain reading of the ANSI console, one byte at a time through the BIOS services, as
// the reference the console's own reading is held to.
class PlainConsole {
  public:
    void write(std::uint8_t c) {
        if (state_ != AnsiState::text) {
            // A refused byte has already put the state back to text and then acts as ordinary
            // text. In ESC [ 1 2 CR, the CR ends the sequence and still moves the cursor to column
            // 0.
            if (!sequence_byte(c)) text_byte(c);
            return;
        }
        text_byte(c);
    }
    // The fields are public because AnsiConsoleReference::plain() copies them into an Outcome.
    AnsiState state_ = AnsiState::text;
    std::array<int, ANSI_MAX_PARAMS> params_{};
    int count_ = 0, length_ = 0;
    bool dropped_ = false, private_ = false, intermediate_ = false;
    // Colours are kept in ANSI numbering and reverse and conceal as flags, so that 27 or 28 can
    // undo them later. attribute_ is worked out from these anew by each rendition().
    int foreground_ = 7, background_ = 0;
    bool bold_ = false, blink_ = false, reverse_ = false, conceal_ = false;
    std::uint8_t attribute_ = 7;
    int saved_row_ = 0, saved_column_ = 0;

  private:
    void text_byte(std::uint8_t c) {
        const CursorPosition at = bios_read_cursor();
        switch (c) {
            case 7:
                bios_bell();
                return;
            case 8:
                if (at.column > 0) bios_set_cursor(at.row, at.column - 1);
                return;
            case 9:
                // A tab writes spaces over the cells it passes, always at least one. From column 9
                // it writes seven and stops at 16; from the 70s it wraps to column 0, which ends
                // the loop as well.
                do {
                    glyph(' ');
                } while (bios_read_cursor().column % 8 != 0);
                return;
            case 10:
                line_feed();
                return;
            case 13:
                bios_set_cursor(at.row, 0);
                return;
            case 27:
                start();
                return;
            default:
                glyph(c);
        }
    }
    void glyph(std::uint8_t c) {
        const char g = static_cast<char>(c);
        bios_write_string(std::string_view(&g, 1), attribute_);
        // The cursor is advanced here by hand, which relies on bios_write_string leaving it in
        // place. After the last column it is set to column 0 before the line feed, because
        // line_feed() keeps the column it finds.
        const CursorPosition at = bios_read_cursor();
        if (at.column == PC_COLUMNS - 1) {
            bios_set_cursor(at.row, 0);
            line_feed();
        } else {
            bios_set_cursor(at.row, at.column + 1);
        }
    }
    void line_feed() {
        const CursorPosition at = bios_read_cursor();
        if (at.row == PC_ROWS - 1) {
            // On the last row the cursor stays and the screen moves up instead; the new row takes
            // the current colours, not the default ones.
            bios_scroll_up(1, 0, 0, PC_ROWS - 1, PC_COLUMNS - 1, attribute_);
        } else {
            bios_set_cursor(at.row + 1, at.column);
        }
    }
    // Runs for an ESC in text and for one inside a sequence, which thus drops the old sequence and
    // begins another. The parameters must be zeroed because digits are added onto what a slot
    // holds. The length starts at 1 for the ESC itself.
    void start() {
        state_ = AnsiState::escape;
        params_.fill(0);
        count_ = 0;
        dropped_ = private_ = intermediate_ = false;
        length_ = 1;
    }
    // Returns true when the byte was swallowed by the sequence, and false when it broke the
    // sequence off and the caller must treat it as text.
    bool sequence_byte(std::uint8_t c) {
        if (c == 27) {
            start();
            return true;
        }
        ++length_;
        const AnsiState was = state_;
        // Text is assumed from here on, so a branch that wants the sequence to go on has to set
        // the state again.
        state_ = AnsiState::text;
        if (was == AnsiState::escape) {
            if (c == '[') {
                state_ = AnsiState::csi;
            } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                state_ = AnsiState::string;
            } else if (c >= 0x20 && c <= 0x2F) {
                state_ = AnsiState::escape_more;
            } else {
                return c >= 0x30 && c <= 0x7E;
            }
        } else if (was == AnsiState::escape_more) {
            if (c >= 0x20 && c <= 0x2F) state_ = was;
            return c >= 0x20 && c <= 0x7E;
        } else if (was == AnsiState::string) {
            if (c != 7 && length_ <= ANSI_MAX_STRING) state_ = was;
        } else if (c >= 0x40 && c <= 0x7E) {
            carry_out(c);
        } else {
            state_ = AnsiState::csi;
            if (c >= '0' && c <= '9') {
                // The count is 0 until a digit or semicolon comes, and the first of either opens
                // parameter 1. In ";7H" the semicolon takes it to 1 and then to 2, so 7 lands in
                // the second slot: row 0, column 6.
                count_ = std::max(count_, 1);
                int& p = params_[static_cast<std::size_t>(count_ - 1)];
                // Holding the value down at each digit keeps a long run of digits from
                // overflowing, as long as ANSI_MAX_PARAM_VALUE stays below about a tenth of what
                // an int holds.
                if (!dropped_) p = std::min(p * 10 + (c - '0'), ANSI_MAX_PARAM_VALUE);
            } else if (c == ';') {
                count_ = std::max(count_, 1);
                if (count_ < ANSI_MAX_PARAMS) {
                    ++count_;
                } else {
                    dropped_ = true;
                }
            } else if ((c >= 0x3C && c <= 0x3F) || c == ':') {
                // The bytes < = > ? and the colon only mark the sequence. It is still read up to
                // its final byte, so that nothing of it shows, and carry_out() then ignores it.
                private_ = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                intermediate_ = true;
            } else {
                // What remains are controls and bytes from 0x7F up. They break the sequence off
                // and are handed back as text.
                state_ = AnsiState::text;
                return false;
            }
        }
        return true;
    }
    int param(int i, int fallback) const {
        const int p = i < count_ ? params_[static_cast<std::size_t>(i)] : 0;
        // A zero counts as missing, so ESC [ 0 C moves one column just as ESC [ C does.
        return p == 0 ? fallback : p;
    }
    void carry_out(std::uint8_t final_byte) {
        // The length takes in the ESC and the final byte. A sequence that is too long has been
        // swallowed by now but has no effect.
        if (private_ || intermediate_ || length_ > ANSI_MAX_SEQUENCE) return;
        const CursorPosition at = bios_read_cursor();
        switch (final_byte) {
            case 'A':
                // The target may lie off the screen, as 4 - 20 = -16 does; keeping it within the
                // edges is left to bios_set_cursor.
                return bios_set_cursor(at.row - param(0, 1), at.column);
            case 'B':
                return bios_set_cursor(at.row + param(0, 1), at.column);
            case 'C':
                return bios_set_cursor(at.row, at.column + param(0, 1));
            case 'D':
                return bios_set_cursor(at.row, at.column - param(0, 1));
            case 'H':
            case 'f':
                return bios_set_cursor(param(0, 1) - 1, param(1, 1) - 1);
            case 's':
                saved_row_ = at.row;
                saved_column_ = at.column;
                return;
            case 'u':
                return bios_set_cursor(saved_row_, saved_column_);
            case 'J':
                // Scrolling by 0 lines is the BIOS way to clear a window. The parameter is not
                // looked at, so each J clears the whole screen and each K the rest of the row.
                bios_scroll_up(0, 0, 0, PC_ROWS - 1, PC_COLUMNS - 1, attribute_);
                return bios_set_cursor(0, 0);
            case 'K':
                return bios_scroll_up(0, at.row, at.column, at.row, PC_COLUMNS - 1, attribute_);
            case 'm':
                return rendition();
            default:
                return;
        }
    }
    void rendition() {
        // One pass is made even with no parameters, so that ESC [ m resets as ESC [ 0 m does.
        for (int i = 0; i < std::max(count_, 1); ++i) {
            const int p = i < count_ ? params_[static_cast<std::size_t>(i)] : 0;
            if (p >= 30 && p <= 37) foreground_ = p - 30;
            if (p >= 40 && p <= 47) background_ = p - 40;
            if (p == 0) {
                foreground_ = 7;
                background_ = 0;
                bold_ = blink_ = reverse_ = conceal_ = false;
            }
            if (p == 1 || p == 22) bold_ = p == 1;
            if (p == 5 || p == 25) blink_ = p == 5;
            if (p == 7 || p == 27) reverse_ = p == 7;
            if (p == 8 || p == 28) conceal_ = p == 8;
            if (p == 39) foreground_ = 7;
            if (p == 49) background_ = 0;
            if (p == 38 || p == 48) {
                const int kind = i + 1 < count_ ? params_[static_cast<std::size_t>(i + 1)] : 0;
                // Steps over the colour's own values, so that they are not taken for renditions;
                // the loop's ++i then passes the last of them. In 48;2;1;2;3;32 the index goes
                // from 0 to 4, then 5, and 32 sets green.
                i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
            }
        }
        // ANSI counts red as 1 and blue as 4, the PC the other way round, so the table swaps those
        // two bits: yellow 3 becomes 6.
        static constexpr int PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        int fore = PC[foreground_], back = PC[background_];
        // The order matters. Bold comes after the swap, so it brightens whatever ended up in
        // front: 1;32;7 gives 0x28. Conceal takes the background as it is after the swap, and bold
        // is then left out, or the hidden text would show.
        if (reverse_) std::swap(fore, back);
        if (conceal_) fore = back;
        if (bold_ && !conceal_) fore |= 8;
        attribute_ = static_cast<std::uint8_t>((blink_ ? 0x80 : 0) | back << 4 | fore);
    }
};

// Screens as a door shows them: runs of glyphs of every length (wrapping at column 80 and
// scrolling at row 25), glyphs below 32 among them, every sequence ANSI.SYS carries out with
// all sorts of parameters, sequences it ignores, broken and overlong ones, and the controls.
std::string random_screen(std::mt19937& rng, std::size_t n) {
    const auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(rng);
    };
    static const std::vector<std::string> finals = {"A", "B", "C", "D", "H", "f", "s", "u",
                                                    "J", "K", "m", "m", "m", "n", "h"};
    std::string out;
    while (out.size() < n) {
        switch (pick(0, 9)) {
            case 0:
            case 1:
            case 2: {
                // One run in four may reach 200 glyphs, enough to wrap more than once; the others
                // stay within 20.
                std::string run(static_cast<std::size_t>(pick(1, pick(0, 3) == 0 ? 200 : 20)), 'x');
                for (char& c : run) {
                    const int kind = pick(0, 20);
                    c = static_cast<char>(kind == 0   ? pick(1, 31)
                                          : kind == 1 ? pick(128, 255)
                                                      : pick(32, 127));
                }
                out += run;
                break;
            }
            case 3:
            case 4:
            case 5: {
                std::string s = "\x1b[";
                // One sequence in five may have up to 20 parameters, more than the parser holds.
                // About one parameter in six is left empty, to try the defaults.
                const int count = pick(0, pick(0, 4) == 0 ? 20 : 3);
                for (int i = 0; i < count; ++i) {
                    if (i > 0) s += ';';
                    if (pick(0, 5) != 0) s += std::to_string(pick(0, pick(0, 3) == 0 ? 99999 : 50));
                }
                // Index 2 is just behind the bracket. The ? makes the sequence private and the
                // space is an intermediate byte, so both readers must ignore it.
                if (pick(0, 15) == 0) s.insert(2, pick(0, 1) ? "?" : " ");
                // The bound 14 must match the fifteen entries in finals, where m stands three
                // times to make colour changes more frequent.
                out += s + finals[static_cast<std::size_t>(pick(0, 14))];
                break;
            }
            case 6:
                out += random_bytes(rng, 1);
                break;
            default: {
                static const char* const controls[] = {"\r", "\n", "\r\n", "\b", "\t", "\a"};
                out += controls[pick(0, 5)];
                break;
            }
        }
    }
    return out;
}

class AnsiConsoleReference : public AnsiConsoleSplits {
  protected:
    bool paused_ = false;  // the teletype stream is paused through every write
    void start_over() {
        restart();
        if (paused_) teletype_pause(true);
    }
    Outcome plain(const std::string& bytes) {
        start_over();
        PlainConsole plain;
        for (char c : bytes) plain.write(static_cast<std::uint8_t>(c));
        Outcome o = outcome();
        // The plain reading goes straight to the BIOS services, so ansi_console() is still in its
        // fresh state here. Its fields are replaced by PlainConsole's, except the rendition, which
        // expect_same() does not compare.
        AnsiConsole& p = o.parser;
        p.state = plain.state_;
        p.params = plain.params_;
        p.param_count = plain.count_;
        p.params_dropped = plain.dropped_;
        p.private_marker = plain.private_;
        p.intermediate = plain.intermediate_;
        p.length = plain.length_;
        p.attribute = plain.attribute_;
        p.saved_row = plain.saved_row_;
        p.saved_column = plain.saved_column_;
        return o;
    }
    // In writes cut at random places; each write that changes the screen moves its count.
    Outcome cut(const std::string& bytes, std::mt19937& rng, const std::string& where) {
        start_over();
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(
                std::uniform_int_distribution<std::size_t>(1, 400)(rng), bytes.size() - at);
            const Outcome before = outcome();
            const std::uint64_t changes = pc_screen().changes;
            ansi_console_write(std::string_view(bytes).substr(at, n));
            const Outcome after = outcome();
            // The check runs one way only: a visible difference must raise the count, but a write
            // that leaves things as they were may raise it or not.
            if (after.cells != before.cells || after.row != before.row ||
                after.column != before.column || after.bells != before.bells) {
                EXPECT_GT(pc_screen().changes, changes) << where << ", write at " << at;
            }
            at += n;
        }
        return outcome();
    }
    static void expect_text_state_same(const Outcome& a, const Outcome& b, const std::string& w) {
        if (a.parser.state == AnsiState::text && b.parser.state == AnsiState::text) {
            // What a finished sequence leaves in the parser is read by nothing.
            Outcome c = a;
            // Taking b's parser whole makes the leftover count and flags equal by design. The
            // attribute and the saved position still matter in text state, so a's own values are
            // put back and do get compared.
            c.parser = b.parser;
            c.parser.attribute = a.parser.attribute;
            c.parser.saved_row = a.parser.saved_row;
            c.parser.saved_column = a.parser.saved_column;
            expect_same(c, b, w);
        } else {
            expect_same(a, b, w);
        }
    }
    void hold_to_the_plain_reading(std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 150; ++round) {
            const std::string bytes = random_screen(rng, 3000);
            const std::string where = "round " + std::to_string(round);
            const Outcome reference = plain(bytes);
            expect_text_state_same(cut(bytes, rng, where), reference, where);
            if (HasFailure()) break;
        }
    }
};

TEST_F(AnsiConsoleReference, WithNoTeletypeTheScreenIsWhatThePlainReadingMakes) {
    // SetUp() has installed the recording sink, so it is taken out again before the rounds start.
    pc_screen().teletype = TeletypeSink{};
    hold_to_the_plain_reading(1);
}

TEST_F(AnsiConsoleReference, WithATeletypeTheScreenAndItsStreamAreWhatThePlainReadingMakes) {
    hold_to_the_plain_reading(2);
    // Two empty streams would also compare equal, so this shows that the sink was in fact called.
    EXPECT_FALSE(streamed.empty());
}

TEST_F(AnsiConsoleReference, WithTheTeletypePausedTheScreenIsWhatThePlainReadingMakes) {
    paused_ = true;
    hold_to_the_plain_reading(3);
    EXPECT_TRUE(streamed.empty());
}

// Skimming bytes leaves the rendition their writing leaves, whenever it says it can tell: on
// random screens, and on their parts without what it cannot tell about.
TEST_F(AnsiConsoleTest, SkimmingLeavesTheRenditionWritingLeaves) {
    std::mt19937 rng(20270105);
    int told = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = random_screen(rng, 1 + rng() % 300);
        if (round % 2 == 1) {
            // The part before the first BEL, cursor save or odd sequence often skims.
            std::erase(bytes, '\a');
            // find() gives npos when the character is absent, and min() then keeps the other
            // position or the whole string.
            bytes = bytes.substr(0, std::min(bytes.find("s"), bytes.find('?')));
        }
        reset_pc_screen();
        reset_ansi_console();
        // A copy taken before the write, so that skimming and writing start from the same state
        // and do not touch each other.
        AnsiConsole skimmed = ansi_console();
        const bool tells = ansi_console_skim(skimmed, bytes);
        ansi_console_write(bytes);
        const AnsiConsole& written = ansi_console();
        if (!tells) continue;
        ++told;
        ASSERT_EQ(skimmed.rendition, written.rendition) << "round " << round;
        ASSERT_EQ(skimmed.attribute, written.attribute) << "round " << round;
        // From here on it is what a yes from the skim implies: the bytes end outside a sequence,
        // save no cursor position and ring no bell.
        ASSERT_EQ(written.state, AnsiState::text) << "round " << round;
        ASSERT_EQ(written.saved_row, 0) << "round " << round;
        ASSERT_EQ(pc_screen().bells, 0u) << "round " << round;
    }
    // Rounds the skim declines are passed over, so without this a skim that always declined would
    // pass the test.
    EXPECT_GT(told, 300);
    AnsiConsole a;
    // One string for each reason to decline: a bell, a cursor save, a private sequence, an escape
    // with an intermediate byte, an unfinished sequence and a string sequence.
    for (const char* cannot : {"x\a", "\x1b[s", "\x1b[?7h", "\x1b(B", "\x1b[1;3", "\x1b]0;t\a"})
        EXPECT_FALSE(ansi_console_skim(a, cannot)) << cannot;
    // A parser that is already inside a sequence must be declined too, even though the m would
    // finish it.
    a.state = AnsiState::csi;
    EXPECT_FALSE(ansi_console_skim(a, "m"));
}
