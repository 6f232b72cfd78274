#include "platform/console/ansi_console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console/pc_screen.h"

using namespace platform;

namespace {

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
    ansi_console_write("ab\bX");
    EXPECT_EQ(row_text(0), "aX");
    ansi_console_write("\r\b\bY");  // BS stops at column 1
    EXPECT_EQ(row_text(0), "YX");
    ansi_console_write("\r\n\tT\r\nabc\tT\r\n" + std::string(9, 'n') + "\tT");
    EXPECT_EQ(row_text(1), "        T");
    EXPECT_EQ(row_text(2), "abc     T");
    EXPECT_EQ(row_text(3), "nnnnnnnnn       T");
    unsigned bells = pc_screen().bells;
    ansi_console_write("\a");
    EXPECT_EQ(pc_screen().bells, bells + 1);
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
        SetUp();
        ansi_console_write(c.bytes);
        EXPECT_EQ(cursor().row, c.row) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cursor().column, c.column) << testing::PrintToString(c.bytes);
    }
}

TEST_F(AnsiConsoleTest, EraseSequences) {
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
        EXPECT_EQ(ansi_console().state, AnsiState::text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(screen_cell(0, 0).attribute, 0x07);
    }
}

TEST_F(AnsiConsoleTest, OverlongSequencesAreDroppedWhole) {
    ansi_console_write("\x1b[" + std::string(100, '1') + ";5Hx");
    EXPECT_EQ(row_text(0), "x");
    ansi_console_write("\x1b[" + std::string(40, ';') + "31my");
    EXPECT_EQ(row_text(0), "xy");
    EXPECT_EQ(screen_cell(0, 1).attribute, 0x07);
    // A string sequence that never ends is given up, and what follows shows again.
    ansi_console_write("\r\n\x1b]0;" + std::string(ANSI_MAX_STRING, 't') + "shown");
    EXPECT_EQ(row_text(1), "tttshown");  // the string's bytes up to the limit are gone
}

TEST_F(AnsiConsoleTest, ParametersPastTheLastHeldAreDroppedMidSequenceToo) {
    // 16 parameters held; a 17th (bold) is read and dropped, also while the sequence is open.
    std::string params;
    for (int i = 0; i < ANSI_MAX_PARAMS; ++i) params += i == ANSI_MAX_PARAMS - 1 ? "31;" : "0;";
    ansi_console_write("\x1b[" + params);
    EXPECT_EQ(ansi_console().param_count, ANSI_MAX_PARAMS);
    ansi_console_write("1");
    EXPECT_EQ(ansi_console().param_count, ANSI_MAX_PARAMS);
    EXPECT_EQ(ansi_console().params[ANSI_MAX_PARAMS - 1], 31);
    ansi_console_write(";5mx");
    EXPECT_LE(ansi_console().param_count, ANSI_MAX_PARAMS);
    EXPECT_EQ(screen_cell(0, 0).attribute, 0x04);  // red, neither bold nor blinking
}

TEST_F(AnsiConsoleTest, SequencesSplitOverWritesStillWork) {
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

std::string streamed;

Outcome outcome() {
    Outcome o;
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
        for (int n = 57; n <= 63; ++n) v.push_back("\x1b[" + std::string(n - 4, '0') + "1;4m");
        return v;
    }();
    std::string out;
    while (out.size() < n) {
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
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
        streamed.clear();
    }
};

TEST_F(AnsiConsoleSplits, WritesCutAnywhereLeaveWhatByteByByteLeaves) {
    std::mt19937 rng(20261226);
    for (int round = 0; round < 200; ++round) {
        const std::string bytes = random_bytes(rng, 2000);
        const Outcome plain = byte_by_byte(bytes);
        expect_same(in_pieces(bytes, rng), plain, "round " + std::to_string(round));
        expect_same(in_pieces(bytes, rng), plain, "again, round " + std::to_string(round));
        if (HasFailure()) break;
    }
}

}  // namespace
